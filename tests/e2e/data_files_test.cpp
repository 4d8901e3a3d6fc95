// The data directory as a sysop and the machine can spoil it, with the real
// program: a MACHINE.DAT made read-only, a data file replaced by a link, a file
// another node holds while the door is told to end, and the console messages of
// a door that runs without a terminal.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "helpers/local_game_dir.hpp"
#include "helpers/pty_session.hpp"
#include "helpers/system_call_wait.hpp"
#include "tools/share_holder_client.hpp"

namespace zentar::helpers {
namespace {

constexpr int kWaitMs = 10'000;

using DataDir = LocalGameDir;

void typeName(PtySession& s, const std::string& name) {
    ASSERT_TRUE(s.waitForText("Please enter your name", kWaitMs)) << s.console().screenText();
    s.sendKeys(name + "\r");
}

// A MACHINE.DAT the sysop made read-only so that nobody edits it: the game starts,
// plays on it and leaves it as it was.
TEST(DataFiles, AReadOnlyMachineFileIsPlayedOn) {
    DataDir data;
    {
        PtySession first(data.options());
        typeName(first, "Ann");
        ASSERT_TRUE(first.waitForText("turns left today", kWaitMs)) << first.console().screenText();
        first.sendKeys("\x1b");
        ASSERT_TRUE(first.waitForExit(kWaitMs));
    }
    const std::string machine = data.dir.read("MACHINE.DAT");
    ASSERT_EQ(chmod(data.path("MACHINE.DAT").c_str(), 0444), 0);
    PtySession s(data.options());
    typeName(s, "Ann");
    ASSERT_TRUE(s.waitForText("turns left today", kWaitMs)) << s.console().screenText();
    s.sendKeys("\x1b");
    const auto status = s.waitForExit(kWaitMs);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->exitCode, 0);
    EXPECT_EQ(data.dir.read("MACHINE.DAT"), machine);
}

// A data file replaced by a link to some other file: the call ends with the link
// named on the console and the file's own error; the file linked to is untouched.
TEST(DataFiles, ALinkInPlaceOfADataFileEndsTheCallAndWritesNothingThroughIt) {
    const struct {
        const char* file;
        const char* error;
    } cases[] = {
        {"PLAYERS.DAT", "error reading PLAYERS.DAT"},
        {"CYCLE.DAT", "Error reading CYCLE.DAT"},
        {"MACHINE.DAT", "Error opening file: MACHINE.DAT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        DataDir data;
        data.dir.write("precious", "not a data file");
        ASSERT_EQ(symlink(data.path("precious").c_str(), data.path(c.file).c_str()), 0);
        PtySession s(data.options());
        typeName(s, "Ann");
        const auto status = s.waitForExit(kWaitMs);
        ASSERT_TRUE(status) << s.console().screenText();
        EXPECT_EQ(status->exitCode, 0);
        EXPECT_NE(s.console().findRow(std::string(c.file) + " is a symbolic link"), 0)
            << s.console().screenText();
        EXPECT_NE(s.console().findRow(c.error), 0) << s.console().screenText();
        EXPECT_EQ(data.dir.read("precious"), "not a data file");
        EXPECT_TRUE(s.consoleModeRestored());
    }
}

// The bulletins, their temporaries and the standings lock replaced by links: a
// call whose play updates the standings writes nothing through the link. A
// bulletin or a temporary ends the call with the link named on the console; the
// lock file, which holds no data, is passed over (with its own console line) and
// the update goes on.
TEST(DataFiles, NoBulletinTemporaryOrLockIsWrittenThroughALink) {
    // A linked lock file ends the call as well: no update goes ahead unlocked.
    for (const char* file :
         {"ZENTAR.BBS", "ZENTAR.ANS", "ZENTAR.TMP", "ZENTAR.TMA", "ZENTAR.LCK"}) {
        SCOPED_TRACE(file);
        DataDir data;
        {
            // A first call plays and so makes the bulletins.
            PtySession first(data.options());
            typeName(first, "Ann");
            ASSERT_TRUE(first.waitForText("turns left today", kWaitMs));
            first.sendKeys("p");
            ASSERT_TRUE(first.waitForText("POINTS", kWaitMs)) << first.console().screenText();
            first.sendKeys("\x1b");
            ASSERT_TRUE(first.waitForText("turns left today", kWaitMs));
            first.sendKeys("\x1b");
            ASSERT_TRUE(first.waitForExit(kWaitMs));
        }
        ASSERT_TRUE(data.dir.exists("ZENTAR.BBS"));
        std::filesystem::remove(data.dir.file(file));
        data.dir.write("precious", "not a bulletin");
        ASSERT_EQ(symlink(data.path("precious").c_str(), data.path(file).c_str()), 0);
        PtySession s(data.options());
        typeName(s, "Bob");
        ASSERT_TRUE(s.waitForText("turns left today", kWaitMs)) << s.console().screenText();
        s.sendKeys("p");
        ASSERT_TRUE(s.waitForText("POINTS", kWaitMs)) << s.console().screenText();
        s.sendKeys("\x1b");  // leaving the machine updates the standings
        ASSERT_TRUE(s.waitForText(std::string(file) + " is a symbolic link", kWaitMs))
            << s.console().screenText();
        s.sendKeys("\x1b");
        const auto status = s.waitForExit(kWaitMs);
        ASSERT_TRUE(status) << s.console().screenText();
        EXPECT_EQ(status->exitCode, 0);
        EXPECT_EQ(data.dir.read("precious"), "not a bulletin");
        EXPECT_TRUE(std::filesystem::is_symlink(data.dir.file(file)));
    }
}

// SIGTERM or SIGHUP while the door waits for a file another node holds ends the
// call at once, as in any other wait, not after the minute of retries: a file
// another node opened denying all, and the gate of PLAYERS.DAT a new caller's
// record is appended under, which the door waits for in the kernel.
TEST(DataFiles, AStopSignalEndsTheWaitForABusyFileAtOnce) {
    struct Busy {
        const char* file;
        const char* open;  // the holder's open, then its lock (none: "")
        const char* lock;
        // The door's wait, as /proc shows it: the pause between two tries of the
        // open; the kernel's wait for the gate's lock.
        bool (*waiting)(pid_t);
    } const busyFiles[] = {{"MACHINE.DAT", "open 0 10 ", "", inFileRetryPause},
                           {"PLAYERS.DAT", "open 0 42 ", "lock 0 4294967295 1", inLockWait}};
    for (const Busy& busy : busyFiles) {
        for (const int signal : {SIGTERM, SIGHUP}) {
            SCOPED_TRACE(testing::Message() << busy.file << " " << signal);
            DataDir data;
            data.dir.write(busy.file, "");
            test_tools::ShareHolder other;
            ASSERT_EQ(other.send(busy.open + data.path(busy.file)), "ok");
            if (*busy.lock != 0) {
                ASSERT_EQ(other.send(busy.lock), "ok");
            }
            PtySession s(data.options());
            typeName(s, "Ann");
            ASSERT_TRUE(s.waitUntilWatching([&] { return busy.waiting(s.pid()); }, kWaitMs, 1))
                << "the door never waited for the file: " << s.console().screenText();
            // Still held up: the caller's record is not written.
            EXPECT_EQ(data.dir.read(busy.file), "");
            const auto sent = std::chrono::steady_clock::now();
            s.sendSignal(signal);
            const auto status = s.waitForExit(5000);
            ASSERT_TRUE(status) << "still waiting for the file";
            EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(3));
            EXPECT_EQ(status->exitCode, 0);
            EXPECT_EQ(status->signal, 0);
            EXPECT_TRUE(s.consoleModeRestored());
            EXPECT_TRUE(s.console().cursorVisible());
        }
    }
}

// Runs the program without a terminal (standard input and output on /dev/null)
// and returns what it wrote to standard error.
std::string standardErrorOf(const std::vector<std::string>& arguments,
                            const std::string& directory) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(pipeFds[1], 2);
        setsid();
        if (chdir(directory.c_str()) != 0) _exit(126);
        std::vector<char*> argv;
        for (const std::string& a : arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(pipeFds[1]);
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
        if (got <= 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return text;
}

// A headless door's console lines go to standard error; text from outside in
// them (here a configuration file's name) shows its control characters as '?',
// so that nothing reaches the sysop's terminal or log as an escape sequence or a
// line break.
TEST(DataFiles, ConsoleLinesOnStandardErrorShowControlCharactersHarmlessly) {
    DataDir data;
    const std::string error =
        standardErrorOf({ZENTAR_SLOTS_BIN, "no\x1b[2J\rsuch\x07.cfg"}, data.dir.path().string());
    EXPECT_NE(error.find("Unable to open file 'no?[2J?such?.cfg'!"), std::string::npos) << error;
    EXPECT_EQ(error.find('\x1b'), std::string::npos);
    EXPECT_EQ(error.find('\r'), std::string::npos);
    EXPECT_EQ(error.find('\x07'), std::string::npos);
}

}  // namespace
}  // namespace zentar::helpers
