#include "platform/console_terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace zentar::platform {
namespace {

// A pseudo-terminal whose slave plays the console; the test reads what the
// "screen" got from the master.
class PtyPair : public ::testing::Test {
  protected:
    void SetUp() override {
        winsize ws{};
        ws.ws_col = 100;
        ws.ws_row = 30;
        ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &ws), 0);
        ASSERT_EQ(tcgetattr(slave_, &original_), 0);
    }
    // A test that closes an end itself must set the member to -1, or the same descriptor number
    // would be closed twice.
    void TearDown() override {
        if (master_ >= 0) close(master_);
        if (slave_ >= 0) close(slave_);
    }

    // Everything the master has to read now.
    std::string drainMaster(int waitMs = 0) {
        std::string out;
        char buf[256];
        pollfd p{master_, POLLIN, 0};
        // waitMs covers only the wait for the first bytes; after one read it drops to 0, so the
        // loop ends as soon as the master is empty.
        while (poll(&p, 1, waitMs) > 0 && (p.revents & POLLIN)) {
            const ssize_t n = read(master_, buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, static_cast<std::size_t>(n));
            waitMs = 0;
        }
        return out;
    }

    termios current() const {
        termios t{};
        tcgetattr(slave_, &t);
        return t;
    }

    // Compares the four flag words and every control character, which include VMIN and VTIME. Line
    // speeds are not compared.
    static bool sameMode(const termios& a, const termios& b) {
        return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
               a.c_lflag == b.c_lflag &&
               std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
    }

    int master_ = -1;
    int slave_ = -1;
    termios original_{};
};

TEST_F(PtyPair, RawModeAndExactRestore) {
    ConsoleTerminal console(slave_, slave_);
    ASSERT_TRUE(console.isTerminal());
    ASSERT_TRUE(console.enterRawMode());
    const termios raw = current();
    EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(raw.c_iflag & (ICRNL | IXON), 0u);
    EXPECT_EQ(raw.c_oflag & OPOST, 0u);
    EXPECT_EQ(raw.c_cc[VMIN], 0);
    EXPECT_FALSE(sameMode(raw, original_));

    console.restore(kGiveBackWriteMs);
    EXPECT_TRUE(sameMode(current(), original_));
    EXPECT_EQ(drainMaster(), kTerminalRestoreBytes);

    console.restore(kGiveBackWriteMs);  // a second restore writes nothing and changes nothing
    EXPECT_EQ(drainMaster(), "");
    EXPECT_TRUE(sameMode(current(), original_));
}

TEST_F(PtyPair, DestructorRestoresAndRawModeCanBeEnteredAgain) {
    {
        ConsoleTerminal console(slave_, slave_);
        ASSERT_TRUE(console.enterRawMode());
        console.restore(kGiveBackWriteMs);
        ASSERT_TRUE(console.enterRawMode());
        EXPECT_FALSE(sameMode(current(), original_));
    }
    EXPECT_TRUE(sameMode(current(), original_));
    EXPECT_EQ(drainMaster(),
              std::string(kTerminalRestoreBytes) + std::string(kTerminalRestoreBytes));
}

TEST_F(PtyPair, OnlyOneConsoleInRawMode) {
    ConsoleTerminal first(slave_, slave_);
    ConsoleTerminal second(slave_, slave_);
    ASSERT_TRUE(first.enterRawMode());
    EXPECT_FALSE(second.enterRawMode());
    first.restore(kGiveBackWriteMs);
    EXPECT_TRUE(second.enterRawMode());
}

TEST_F(PtyPair, SizeOfTheTerminal) {
    ConsoleTerminal console(slave_, slave_);
    const auto size = console.size();
    ASSERT_TRUE(size);
    EXPECT_EQ(size->columns, 100);
    EXPECT_EQ(size->rows, 30);
}

TEST_F(PtyPair, ReadsWithoutWaitingAndNoticesTheHangUp) {
    ConsoleTerminal console(slave_, slave_);
    ASSERT_TRUE(console.enterRawMode());
    char buf[64];
    EXPECT_EQ(console.readAvailable(buf, sizeof buf), 0u);  // nothing typed: returns at once
    ASSERT_EQ(write(master_, "a\r\x1b[17~", 7), 7);
    pollfd p{slave_, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 5000), 1);
    const std::size_t n = console.readAvailable(buf, sizeof buf);
    EXPECT_EQ(std::string(buf, n), "a\r\x1b[17~");  // raw: CR stays CR, nothing echoed
    EXPECT_EQ(drainMaster(), "");
    EXPECT_FALSE(console.hungUp());

    close(master_);
    master_ = -1;
    EXPECT_EQ(console.readAvailable(buf, sizeof buf), 0u);
    EXPECT_TRUE(console.hungUp());
    EXPECT_FALSE(console.write("x", kGiveBackWriteMs));
}

TEST_F(PtyPair, WriteSendsEveryByteUntouched) {
    ConsoleTerminal console(slave_, slave_);
    ASSERT_TRUE(console.enterRawMode());
    EXPECT_TRUE(console.write("line\n\xe2\x96\x91", 0));
    EXPECT_EQ(drainMaster(1000), "line\n\xe2\x96\x91");  // no LF to CR LF in raw mode
}

// A terminal that stops taking bytes (its window frozen, a sysop's ssh link
// gone quiet) holds a write for the caller's time-out at most, although its
// descriptor blocks; giving it back then sets its mode all the same, and once
// it reads again everything goes.
TEST_F(PtyPair, AWriteToATerminalThatTakesNothingEndsAtTheCallersTimeOut) {
    ConsoleTerminal console(slave_, slave_);
    ASSERT_TRUE(console.enterRawMode());
    // Filled through an open of its own that does not block, the console's
    // descriptor left as it is.
    const int filler = ::open(ptsname(master_), O_WRONLY | O_NONBLOCK | O_NOCTTY);
    ASSERT_GE(filler, 0);
    const std::string chunk(1024, 'x');
    while (::write(filler, chunk.data(), chunk.size()) > 0) {
    }
    ::close(filler);
    const std::string big(4096, 'y');
    const auto elapsedMs = [](auto since) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now() - since)
            .count();
    };
    auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(console.write(big, 300));
    EXPECT_GE(elapsedMs(started), 300);
    EXPECT_LT(elapsedMs(started), 2000);
    started = std::chrono::steady_clock::now();
    EXPECT_FALSE(console.write("z", 0));
    console.restore(0);
    EXPECT_LT(elapsedMs(started), 100) << "0 waits for nothing";
    EXPECT_TRUE(sameMode(current(), original_));

    while (!drainMaster().empty()) {
    }
    EXPECT_TRUE(console.write(big, 1000));
    EXPECT_EQ(drainMaster(1000).substr(0, 10), std::string(10, 'y'));
}

TEST(ConsoleTerminal, HeadlessWithoutATerminal) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    {
        // The inner block ends the console before its descriptors are closed below.
        ConsoleTerminal console(fds[0], fds[1]);
        EXPECT_FALSE(console.isTerminal());
        EXPECT_FALSE(console.size());
        EXPECT_FALSE(console.enterRawMode());
        EXPECT_FALSE(console.inRawMode());
    }
    close(fds[0]);
    close(fds[1]);
}

// In a child on the pty: raw mode, then `end`. The parent sees how it died and
// whether the terminal was given back.
struct Ending {
    // Becomes the suffix of the test's name, so it must be unique in the list and hold only
    // letters, digits or underscores.
    const char* name;
    int signal;          // 0: the child calls exit(7) without running destructors
    bool fault = false;  // a real memory fault rather than raise()
};

class CrashRestore : public PtyPair, public ::testing::WithParamInterface<Ending> {};

TEST_P(CrashRestore, TerminalIsGivenBackBeforeTheProcessEnds) {
    const Ending ending = GetParam();
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Several of these signals dump core by default; a limit of 0 keeps the child from leaving
        // core files.
        rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        // A static pointer has no destructor to run at exit, so the object stays alive and its own
        // destructor cannot be what gives the terminal back.
        static ConsoleTerminal* console;  // never destroyed
        console = new ConsoleTerminal(slave_, slave_);
        // _exit() skips exit handlers. The codes 99 (no raw mode) and 98 (the signal did not end
        // the child) show up in the parent's failure message.
        if (!console->enterRawMode()) _exit(99);
        if (ending.signal == 0) std::exit(7);
        if (ending.fault) {
            // Volatile keeps the compiler from seeing a constant bad address and dropping or
            // replacing the store.
            volatile std::uintptr_t address = 16;  // unmapped
            *reinterpret_cast<volatile int*>(address) = 1;
        }
        raise(ending.signal);
        _exit(98);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (ending.signal == 0) {
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 7);
    } else {
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), ending.signal);  // the default action still ran
    }
    EXPECT_TRUE(sameMode(current(), original_));
    // Exactly one sequence: a restore that ran twice on the way out would fail here.
    EXPECT_EQ(drainMaster(), kTerminalRestoreBytes);
}

// SIGSEGV is listed twice, once raised and once from a real bad store, since the kernel delivers
// the two differently.
INSTANTIATE_TEST_SUITE_P(Endings, CrashRestore,
                         ::testing::Values(Ending{"segv", SIGSEGV}, Ending{"fault", SIGSEGV, true},
                                           Ending{"abrt", SIGABRT}, Ending{"bus", SIGBUS},
                                           Ending{"fpe", SIGFPE}, Ending{"ill", SIGILL},
                                           Ending{"quit", SIGQUIT}, Ending{"exit", 0},
                                           Ending{"trap", SIGTRAP}, Ending{"usr1", SIGUSR1},
                                           Ending{"usr2", SIGUSR2}, Ending{"alrm", SIGALRM},
                                           Ending{"prof", SIGPROF}, Ending{"io", SIGIO},
                                           Ending{"realtime", SIGRTMIN + 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// A signal the program was started with ignored stays ignored in raw mode: it
// ends nothing, so the terminal stays raw and the program goes on.
TEST_F(PtyPair, AnIgnoredSignalStaysIgnored) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Set before the console exists, as if inherited from the parent process; entering raw
        // mode must respect it.
        signal(SIGUSR1, SIG_IGN);
        static ConsoleTerminal* console;  // never destroyed
        console = new ConsoleTerminal(slave_, slave_);
        if (!console->enterRawMode()) _exit(99);
        raise(SIGUSR1);
        termios mode{};
        tcgetattr(slave_, &mode);
        // ICANON set again means the terminal was given back, reported as 5; 0 means it is still
        // raw.
        _exit((mode.c_lflag & ICANON) != 0 ? 5 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the terminal was given back with nothing ending";
}

}  // namespace
}  // namespace zentar::platform
