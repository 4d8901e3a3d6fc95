// Starting the command processor: which one, what it inherits of the door
// (signals, descriptors), and the pseudo-terminal relay to a faraway terminal.

#include "platform/process.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "helpers/temp_dir.hpp"
#include "platform/clock.hpp"
#include "platform/wait.hpp"

namespace zentar::platform {
namespace {

using helpers::TempDir;

// Sets or unsets an environment variable for one scope.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedVariable() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(CommandProcessor, ComspecThenShellThenBinSh) {
    struct Case {
        const char* comspec;
        const char* shell;
        const char* expected;
    };
    const Case cases[] = {
        {"/usr/bin/dash", "/bin/bash", "/usr/bin/dash"},
        {"", "/bin/bash", "/bin/bash"},
        {nullptr, "/bin/bash", "/bin/bash"},
        {nullptr, "", "/bin/sh"},
        {nullptr, nullptr, "/bin/sh"},
    };
    for (const Case& c : cases) {
        ScopedVariable comspec("COMSPEC", c.comspec);
        ScopedVariable shell("SHELL", c.shell);
        EXPECT_EQ(commandProcessor(), c.expected);
    }
}

struct Terminal {
    Terminal() { EXPECT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0); }
    ~Terminal() {
        ::close(master);
        ::close(slave);
    }
    int master = -1;
    int slave = -1;
};

// Waits for `child` as the door's loop does, on its pidfd; false when it has
// not ended within 20 seconds.
bool waitToEnd(ChildProcess& child) {
    const auto start = std::chrono::steady_clock::now();
    while (!child.ended()) {
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(20)) return false;
        pollfd p{child.exitDescriptor(), POLLIN, 0};
        ::poll(&p, 1, 1000);
    }
    return true;
}

// Runs `program` on the terminal `fd` until it ends; true when it ran.
bool runOnTerminal(const std::string& program, int fd) {
    TerminalJob job(program, fd);
    EXPECT_TRUE(waitToEnd(job));
    return job.ranProgram();
}

// Relays `child` to `peerFd` as the door's loop does, until the child ends or
// the peer goes (at most 20 seconds).
PseudoTerminalChild::Relay relayToEnd(PseudoTerminalChild& child, int peerFd) {
    SystemClock clock;
    PollWaiter waiter(clock);
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        WaitSources sources;
        sources.more = child.watches(peerFd);
        const int limit = child.waitLimitMs(clock.steadyMilliseconds());
        const WaitResult ready = waiter.wait(sources, limit < 0 ? 1000 : limit);
        const auto relayed = child.relay(peerFd, ready.more, clock.steadyMilliseconds());
        if (relayed != PseudoTerminalChild::Relay::running) return relayed;
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(20)) {
            ADD_FAILURE() << "the relay never ended";
            return relayed;
        }
    }
}

std::string script(const TempDir& dir, const std::string& body) {
    dir.write("run.sh", "#!/bin/sh\n" + body);
    std::filesystem::permissions(dir.file("run.sh"), std::filesystem::perms::owner_all);
    return dir.file("run.sh").string();
}

TEST(RunOnTerminal, TheChildGetsDefaultSignalsAndNoneOfTheDoorsDescriptors) {
    TempDir dir;
    Terminal terminal;
    // The door ignores SIGPIPE, catches SIGTERM, blocks SIGUSR1, and holds a
    // descriptor open without close-on-exec.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previousPipe {};
    ::sigaction(SIGPIPE, &ignore, &previousPipe);
    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    sigset_t previousMask;
    ::sigprocmask(SIG_BLOCK, &usr1, &previousMask);
    const int extra = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(extra, 0);

    const std::string program =
        script(dir, "grep -E '^Sig(Ign|Blk)' /proc/self/status > '" + dir.file("signals").string() +
                        "'\n"
                        "if [ -e /proc/$$/fd/" +
                        std::to_string(extra) + " ]; then echo open; else echo closed; fi > '" +
                        dir.file("extra").string() + "'\n[ -t 0 ] && [ -t 1 ] && echo tty > '" +
                        dir.file("tty").string() + "'\n");
    EXPECT_TRUE(runOnTerminal(program, terminal.slave));

    ::close(extra);
    ::sigprocmask(SIG_SETMASK, &previousMask, nullptr);
    ::sigaction(SIGPIPE, &previousPipe, nullptr);
    // The masks as the kernel shows them: bit n-1 for signal n. The C library
    // keeps two real-time signals of its own (32 and 33) as they were, so only the
    // standard signals count.
    const std::string signals = dir.read("signals");
    const auto mask = [&](const std::string& name) {
        const std::size_t at = signals.find(name + ":\t");
        return at == std::string::npos
                   ? ~0ull
                   : std::stoull(signals.substr(at + name.size() + 2, 16), nullptr, 16);
    };
    EXPECT_EQ(mask("SigBlk"), 0u) << signals;
    EXPECT_EQ(mask("SigIgn") & 0x7FFFFFFFull, 0u) << signals;
    EXPECT_EQ(dir.read("extra"), "closed\n");
    EXPECT_EQ(dir.read("tty"), "tty\n");
}

TEST(RunOnTerminal, AProgramThatCannotRunReturnsAtOnce) {
    TempDir dir;
    Terminal terminal;
    dir.write("plain", "not a program");
    EXPECT_FALSE(runOnTerminal("/nonexistent/shell", terminal.slave));
    EXPECT_FALSE(runOnTerminal(dir.file("plain").string(), terminal.slave));
    EXPECT_TRUE(runOnTerminal("/bin/true", terminal.slave));
}

// A job that stops itself (as Ctrl-Z stops one) is continued, and one that is
// hung up (a stop signal ended the door's call) goes at once: it is not waited
// for to the end of what it runs.
TEST(RunOnTerminal, AStoppedJobIsContinuedAndAHungUpOneEnds) {
    TempDir dir;
    Terminal terminal;
    const std::string done = dir.file("done").string();
    EXPECT_TRUE(
        runOnTerminal(script(dir, "kill -STOP $$\ntouch '" + done + "'\n"), terminal.slave));
    EXPECT_TRUE(std::filesystem::exists(done));

    const std::string ready = dir.file("ready").string();
    TerminalJob job(script(dir, "touch '" + ready + "'\nsleep 30\n"), terminal.slave);
    ASSERT_TRUE(job.started());
    const auto started = std::chrono::steady_clock::now();
    while (!std::filesystem::exists(ready) &&
           std::chrono::steady_clock::now() - started < std::chrono::seconds(20)) {
        pollfd p{job.exitDescriptor(), POLLIN, 0};
        ::poll(&p, 1, 5);
    }
    ASSERT_TRUE(std::filesystem::exists(ready)) << "the job never ran";
    EXPECT_FALSE(job.ended());
    job.hangUp();
    const auto hungUp = std::chrono::steady_clock::now();
    EXPECT_TRUE(waitToEnd(job));
    EXPECT_LT(std::chrono::steady_clock::now() - hungUp, std::chrono::seconds(10));
}

// Reads from `fd` until `text` came or two seconds passed.
std::string readUntil(int fd, const std::string& text) {
    std::string got;
    char buffer[256];
    while (got.find(text) == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 2000) <= 0) break;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

TEST(PseudoTerminalChild, RelaysBothWaysUntilTheChildEnds) {
    TempDir dir;
    const std::string program =
        script(dir, "[ -t 0 ] && echo on-a-terminal\nstty size\nread line\necho \"got $line\"\n");
    int peers[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, peers), 0);
    ASSERT_EQ(::write(peers[0], "typed\r", 6), 6);
    PseudoTerminalChild child(program, TerminalSize{80, 25});
    ASSERT_TRUE(child.started());
    EXPECT_EQ(relayToEnd(child, peers[1]), PseudoTerminalChild::Relay::childEnded);
    const std::string shown = readUntil(peers[0], "got typed");
    EXPECT_NE(shown.find("on-a-terminal"), std::string::npos) << shown;
    EXPECT_NE(shown.find("25 80"), std::string::npos) << shown;
    EXPECT_NE(shown.find("got typed"), std::string::npos) << shown;
    ::close(peers[0]);
    ::close(peers[1]);
}

// The faraway terminal is gone before the relay starts, both with nothing to
// pass on and with the child's output already waiting to be written to it. The
// test process keeps SIGPIPE at its default action: a write to the gone peer
// must fail, not kill the process.
TEST(PseudoTerminalChild, APeerThatGoesAwayHangsTheChildUp) {
    struct Case {
        const char* name;
        const char* firstWords;  // what the child writes before it says it is ready
    };
    const Case cases[] = {{"nothing written", ""}, {"output waiting", "echo waiting\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string ready = dir.file("ready").string();
        const std::string program =
            script(dir, std::string(c.firstWords) + "touch '" + ready + "'\nsleep 30\n");
        int peers[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, peers), 0);
        ::close(peers[0]);
        PseudoTerminalChild child(program, TerminalSize{80, 25});
        ASSERT_TRUE(child.started());
        const auto started = std::chrono::steady_clock::now();
        while (!std::filesystem::exists(ready) &&
               std::chrono::steady_clock::now() - started < std::chrono::seconds(30)) {
            ::poll(nullptr, 0, 5);
        }
        ASSERT_TRUE(std::filesystem::exists(ready)) << "the child never ran";
        const auto relayed = std::chrono::steady_clock::now();
        EXPECT_EQ(relayToEnd(child, peers[1]), PseudoTerminalChild::Relay::peerGone);
        EXPECT_LT(std::chrono::steady_clock::now() - relayed, std::chrono::seconds(20))
            << "the child was hung up, not waited for";
        ::close(peers[1]);
    }
}

TEST(WorkingDirectory, ReadAndEnteredAgain) {
    TempDir dir;
    const std::string before = currentDirectory();
    ASSERT_FALSE(before.empty());
    EXPECT_TRUE(changeDirectory(dir.path().string()));
    EXPECT_EQ(currentDirectory(), std::filesystem::canonical(dir.path()).string());
    EXPECT_FALSE(changeDirectory(dir.file("missing").string()));
    EXPECT_FALSE(changeDirectory(""));
    EXPECT_TRUE(changeDirectory(before));
    EXPECT_EQ(currentDirectory(), before);
}

}  // namespace
}  // namespace zentar::platform
