// The game's own ending work when a caller hangs up while the sysop chats or
// is in the shell, or while the door waits for a file another node holds: the
// call ends with 0, and what the caller won at the machine is saved as at any
// other ending during play.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "game/machine_table.hpp"
#include "helpers/pty_session.hpp"
#include "helpers/system_call_wait.hpp"
#include "helpers/temp_dir.hpp"
#include "records/player_record.hpp"
#include "support/shared_files.hpp"
#include "tools/share_holder_client.hpp"

namespace zentar::helpers {
namespace {

// Plays the real slots program in a pseudo-terminal with a caller on a second one, hangs up on the
// caller at an awkward moment and checks what the program leaves behind. CallerAtTheMachine writes
// the data files, starts the program and brings it to a won pull before a test body begins. Each
// test then opens the chat or the shell, hangs up, waits for the exit and only then reads the
// player file, since the saving belongs to the ending.
constexpr int kWaitMs = 10'000;

// The files of a remote call of Cal Ler in `dir`, 500 points to start, at a
// machine of cherries only; the door's options, on a caller's line.
PtyOptions remoteCallIn(TempDir& dir, std::vector<std::string> environment = {}) {
    dir.write("zentar.cfg",
              "GAP\r\n./\r\nZentar Test BBS\r\nThe Sysop\r\n0\r\n\r\n50\r\n30\r\n"
              "TIME\r\n120\r\nZENTAR\r\n500\r\n");
    dir.write("DOOR.SYS",
              "COM1:\r\n2400\r\n8\r\n1\r\nN\r\nY\r\nY\r\nY\r\nY\r\nCal Ler\r\nCITY\r\n"
              "PHONE\r\nPHONE2\r\nPASS\r\n50\r\n16\r\n17\r\n18\r\n44\r\nGR\r\n");
    game::MachineTable table = game::defaultMachineTable();
    table.weights = {1, 0, 0, 0, 0, 0, 0, 0};
    table.weightTotal = 1;
    dir.write("MACHINE.DAT", game::machineFileText(table));
    PtyOptions o;
    o.arguments = {ZENTAR_SLOTS_BIN, "zentar.cfg", "--line", "{line}"};
    o.workingDirectory = dir.path().string();
    o.callerLine = true;
    o.environment = std::move(environment);
    return o;
}

// The three ways a call ends from outside while the door waits for a file.
struct Ending {
    const char* name;
    std::function<void(PtySession&)> end;
    bool lineThere;  // the line is still there to be given back its modes
};
const Ending kEndings[] = {
    {"a hang-up", [](PtySession& s) { s.hangUpLine(); }, false},
    {"F9", [](PtySession& s) { s.sendKeys("\x1b[20~"); }, true},
    {"SIGTERM", [](PtySession& s) { s.sendSignal(SIGTERM); }, true},
};

// A caller at a machine of cherries only, 500 points to start, one pull won.
struct CallerAtTheMachine {
    explicit CallerAtTheMachine(std::vector<std::string> environment = {}) {
        session = std::make_unique<PtySession>(remoteCallIn(dir, std::move(environment)));
        PtySession& s = *session;
        EXPECT_TRUE(s.waitForLineText("turns left today", kWaitMs)) << s.line().screenText();
        s.sendToLine("p");
        EXPECT_TRUE(s.waitForLineText("POINTS", kWaitMs)) << s.line().screenText();
        s.sendToLine("\r");
        EXPECT_TRUE(s.waitUntil([&] { return s.line().findRow("$650") != 0; }, kWaitMs))
            << s.line().screenText();
    }
    std::int32_t savedMoney() const {
        const std::string saved = dir.read("PLAYERS.DAT");
        records::PlayerRecord record;
        if (saved.size() < records::kPlayerRecordSize ||
            !records::decodePlayerRecord(
                std::span(reinterpret_cast<const std::uint8_t*>(saved.data()),
                          records::kPlayerRecordSize),
                record)) {
            return -1;
        }
        return record.money;
    }
    TempDir dir;
    std::unique_ptr<PtySession> session;
};

TEST(ChatInTheGame, AHangUpDuringAChatEndsTheCallAndKeepsTheWin) {
    CallerAtTheMachine caller;
    PtySession& s = *caller.session;
    s.sendKeys("\x1b[21~");
    ASSERT_TRUE(s.waitForLineText("Chat mode entered..........", kWaitMs));
    s.hangUpLine();
    const auto status = s.waitForExit(1000);
    ASSERT_TRUE(status) << "still running a second after the hang-up";
    EXPECT_EQ(status->exitCode, 0);
    EXPECT_TRUE(s.consoleModeRestored());
    EXPECT_EQ(caller.savedMoney(), 650);
}

// Chat's closing second, while both sides read "Chat mode ended", is a wait
// like any other: a hang-up, F9 or a stop signal in it ends the call at once,
// not after the rest of the second and the repaint.
TEST(ChatInTheGame, AHangUpF9OrAStopSignalInChatsClosingPauseEndsTheCallAtOnce) {
    for (const Ending& c : kEndings) {
        SCOPED_TRACE(c.name);
        CallerAtTheMachine caller;
        PtySession& s = *caller.session;
        s.sendKeys("\x1b[21~");
        ASSERT_TRUE(s.waitForLineText("Chat mode entered..........", kWaitMs));
        s.sendKeys("\x1b");
        ASSERT_TRUE(s.waitForText("Chat mode ended..........", kWaitMs))
            << s.console().screenText();
        const auto acted = std::chrono::steady_clock::now();
        c.end(s);
        const auto status = s.waitForExit(kWaitMs);
        ASSERT_TRUE(status);
        EXPECT_LT(std::chrono::steady_clock::now() - acted, std::chrono::milliseconds(500))
            << "the closing second ran on";
        EXPECT_EQ(status->exitCode, 0);
        EXPECT_TRUE(s.consoleModeRestored());
        EXPECT_EQ(caller.savedMoney(), 650);
    }
}

// The caller at the machine with the sysop in a shell of `body` (after
// "#!/bin/sh\n"), which has said SHELL-RUNNING.
struct CallerWithTheSysopInTheShell {
    explicit CallerWithTheSysopInTheShell(const std::string& body)
        : comspec([&] {
              scripts.write("shell.sh", "#!/bin/sh\n" + body);
              std::filesystem::permissions(scripts.file("shell.sh"),
                                           std::filesystem::perms::owner_all);
              return "COMSPEC=" + scripts.file("shell.sh").string();
          }()),
          caller({comspec}) {
        PtySession& s = *caller.session;
        s.sendKeys(
            "\x1b"
            "d");
        EXPECT_TRUE(s.waitForText("SHELL-RUNNING", kWaitMs)) << s.console().screenText();
    }
    TempDir scripts;
    std::string comspec;
    CallerAtTheMachine caller;
};

TEST(ChatInTheGame, AHangUpDuringTheShellEndsTheCallWhenItReturnsAndKeepsTheWin) {
    CallerWithTheSysopInTheShell inShell("echo SHELL-RUNNING\nread answer\n");
    CallerAtTheMachine& caller = inShell.caller;
    PtySession& s = *caller.session;
    // The door's wait while the shell runs does not watch the line, so nothing
    // can end the call until the shell returns.
    ASSERT_TRUE(
        s.waitUntilWatching([&] { return pollsWithout(s.pid(), s.linePath()); }, kWaitMs, 1))
        << "the door watches the caller's line during the shell";
    s.hangUpLine();
    s.sendKeys("back\r");
    const auto status = s.waitForExit(2000);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->exitCode, 0);
    EXPECT_TRUE(s.consoleModeRestored());
    EXPECT_EQ(caller.savedMoney(), 650);
}

// A BBS freeing the node (TERM, HUP or INT to the door) while the sysop is in
// the shell: the shell's process group is hung up, the console is given back
// cooked, and the win is saved, within a second.
TEST(ChatInTheGame, AStopSignalDuringTheShellHangsItUpAndEndsTheCallAtOnce) {
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(signal);
        // The shell runs a job in its group, as a sysop's command would; the
        // group's hang-up is what ends both.
        CallerWithTheSysopInTheShell inShell(
            "trap 'echo hup > hung-up; exit 1' HUP\necho SHELL-RUNNING\nsleep 60 & wait\n");
        CallerAtTheMachine& caller = inShell.caller;
        PtySession& s = *caller.session;
        s.sendSignal(signal);
        const auto status = s.waitForExit(1000);
        ASSERT_TRUE(status) << "still running a second after the signal";
        EXPECT_EQ(status->exitCode, 0);
        EXPECT_TRUE(s.consoleModeRestored());
        EXPECT_TRUE(s.lineModeRestored());
        EXPECT_EQ(caller.dir.read("hung-up"), "hup\n") << "written in the game's directory";
        EXPECT_EQ(caller.savedMoney(), 650);
    }
}

// A shell that ignores its hang-up (nohup, a trap) is killed half a second on:
// it cannot keep the node either.
TEST(ChatInTheGame, AShellThatIgnoresItsHangUpIsKilled) {
    CallerWithTheSysopInTheShell inShell("trap '' HUP\necho SHELL-RUNNING\nsleep 60\n");
    CallerAtTheMachine& caller = inShell.caller;
    PtySession& s = *caller.session;
    s.sendSignal(SIGTERM);
    const auto status = s.waitForExit(1000);
    ASSERT_TRUE(status) << "still running a second after the signal";
    EXPECT_EQ(status->exitCode, 0);
    EXPECT_TRUE(s.consoleModeRestored());
    EXPECT_EQ(caller.savedMoney(), 650);
}

// The caller leaves the machine while another node holds the standings bulletin
// (opened denying all), so the door waits between attempts to update it: a
// hang-up or the sysop's F9 ends the call at once rather than after the minute
// of attempts, with the win already saved and both terminals given back.
TEST(ChatInTheGame, AHangUpOrF9DuringTheWaitForABusyFileEndsTheCallAtOnce) {
    for (const Ending& c : kEndings) {
        SCOPED_TRACE(c.name);
        CallerAtTheMachine caller;
        PtySession& s = *caller.session;
        test_tools::ShareHolder other;
        caller.dir.write("ZENTAR.BBS", "");
        ASSERT_EQ(other.send("open 0 10 " + caller.dir.file("ZENTAR.BBS").string()), "ok");
        s.sendToLine("\x1b");  // leaving the machine saves the record, then the standings
        ASSERT_TRUE(s.waitUntilWatching([&] { return caller.savedMoney() == 650; }, kWaitMs));
        ASSERT_TRUE(s.waitUntilWatching([&] { return inFileRetryPause(s.pid()); }, kWaitMs, 1))
            << "the door never paused for the file: " << s.console().screenText();
        c.end(s);
        const auto status = s.waitForExit(1000);
        ASSERT_TRUE(status) << "still waiting for the file a second after " << c.name;
        EXPECT_EQ(status->exitCode, 0);
        EXPECT_TRUE(s.consoleModeRestored());
        if (c.lineThere) {
            EXPECT_TRUE(s.lineModeRestored());
        }
        EXPECT_EQ(caller.savedMoney(), 650);
    }
}

// A lock another node holds (the gate of PLAYERS.DAT a new caller's record is
// appended under) is waited for in the kernel, in slices: a hang-up, F9 or a
// stop signal during a slice ends the call at the slice's end
// (kKernelWaitSliceMs), not after the minute of retries.
TEST(ChatInTheGame, AHangUpF9OrAStopSignalDuringAWaitInTheKernelEndsTheCallWithinASlice) {
    for (const Ending& c : kEndings) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const PtyOptions o = remoteCallIn(dir);
        dir.write("PLAYERS.DAT", "");
        test_tools::ShareHolder other;
        ASSERT_EQ(other.send("open 0 42 " + dir.file("PLAYERS.DAT").string()), "ok");
        ASSERT_EQ(other.send("lock 0 4294967295 1"), "ok");
        PtySession s(o);
        ASSERT_TRUE(waitForSystemCall(s.pid(), SYS_fcntl, F_OFD_SETLKW, kWaitMs))
            << "the door never waited in the kernel\n"
            << s.console().screenText();
        const auto acted = std::chrono::steady_clock::now();
        c.end(s);
        const auto status = s.waitForExit(1000);
        ASSERT_TRUE(status) << "still waiting for the lock a second after " << c.name;
        EXPECT_LT(std::chrono::steady_clock::now() - acted,
                  std::chrono::milliseconds(support::kKernelWaitSliceMs + 400));
        EXPECT_EQ(status->exitCode, 0);
        EXPECT_EQ(status->signal, 0);
        EXPECT_TRUE(s.consoleModeRestored());
        if (c.lineThere) {
            EXPECT_TRUE(s.lineModeRestored());
        }
        EXPECT_EQ(dir.read("PLAYERS.DAT"), "") << "no record appended past the lock";
    }
}

}  // namespace
}  // namespace zentar::helpers
