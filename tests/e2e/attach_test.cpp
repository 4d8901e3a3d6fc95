// The console a sysop attaches to a door running headless: the kit driver with
// its caller on standard input and output (as Linux BBSes start native doors)
// and --console=PATH, and `zentar-slots --attach PATH` in a pseudo-terminal of
// its own, both read by libvterm.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>

#include "helpers/pty_session.hpp"
#include "helpers/temp_dir.hpp"
#include "platform/cp437.hpp"

namespace zentar::helpers {
namespace {

using namespace platform::literals;

constexpr const char* kDriver = ZENTAR_TOOLS_DIR "/door_kit_driver";
constexpr const char* kF6 = "\x1b[17~";
constexpr const char* kF7 = "\x1b[18~";
constexpr const char* kF9 = "\x1b[20~";
constexpr const char* kDetach = "\x1d";
constexpr int kWaitMs = 10'000;

// A door whose caller is its standard input and output: the pseudo-terminal of
// `caller` is the caller's terminal, and no console is shown anywhere.
struct HeadlessDoor {
    explicit HeadlessDoor(std::vector<std::string> environment = {}, bool headless = true) {
        dir.write("DOOR.SYS",
                  "COM1:\r\n2400\r\n8\r\n1\r\nN\r\nY\r\nY\r\nY\r\nY\r\nCAL LER\r\nCITY\r\nPHONE\r\n"
                  "PHONE2\r\nPASS\r\n50\r\n16\r\n17\r\n18\r\n44\r\nGR\r\n");
        dir.write("door.cfg",
                  "GAP\r\n" + dir.path().string() + "\r\nThe BBS\r\nThe Sysop\r\n0\r\n");
        socket = dir.file("console.sock").string();
        PtyOptions o;
        o.arguments = {kDriver, dir.file("door.cfg").string(), "--console=" + socket};
        if (headless) {
            o.arguments.insert(o.arguments.end(), {"--line", "stdio"});
        } else {
            o.arguments.insert(o.arguments.end(), {"--line", "{line}"});
            o.callerLine = true;
        }
        o.environment = std::move(environment);
        caller = std::make_unique<PtySession>(o);
        PtySession& c = *caller;
        EXPECT_TRUE(headless ? c.waitForText("ready", kWaitMs)
                             : c.waitForLineText("ready", kWaitMs))
            << c.console().screenText();
    }
    std::unique_ptr<PtySession> attach() const {
        PtyOptions o;
        o.arguments = {ZENTAR_SLOTS_BIN, "--attach", socket};
        return std::make_unique<PtySession>(o);
    }
    bool socketExists() const { return std::filesystem::exists(socket); }

    TempDir dir;
    std::string socket;
    std::unique_ptr<PtySession> caller;
};

bool statusShows(PtySession& sysop, int row, const std::string& text, int timeoutMs = kWaitMs) {
    return sysop.waitUntil([&] { return sysop.console().findInRow(row, text) != 0; }, timeoutMs);
}

// `--attach socket` on a terminal that showed a line of the sysop's shell
// before ("the sysop shell before"), as one the sysop types it in does.
PtyOptions attachAfterText(const std::string& socket) {
    PtyOptions o;
    o.arguments = {"/bin/sh", "-c",
                   "printf 'the sysop shell before\\n'; exec " + std::string(ZENTAR_SLOTS_BIN) +
                       " --attach " + socket};
    return o;
}

TEST(AttachEndToEnd, TheSysopSeesTheConsoleUsesTheKeysAndDetachesWhileTheCallerPlays) {
    HeadlessDoor door;
    PtySession& caller = *door.caller;
    ASSERT_TRUE(door.socketExists());
    struct stat info {};
    ASSERT_EQ(::stat(door.socket.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    auto sysop = door.attach();
    // The whole console comes in more than one read: wait for its last row.
    ASSERT_TRUE(statusShows(*sysop, 25, "Time Left : 44")) << sysop->console().screenText();
    EXPECT_EQ(sysop->console().findInRow(25, "Time Left : 44"), 66);
    EXPECT_NE(sysop->console().findInRow(24, "CAL LER"), 0);
    EXPECT_EQ(sysop->console().findRow("Hello, CAL"), 2) << "the caller's screen as well";
    EXPECT_EQ(caller.console().findRow("Time Left"), 0) << "the status line is the sysop's alone";

    sysop->sendKeys(kF6);
    ASSERT_TRUE(statusShows(*sysop, 25, "Time Left : 39")) << sysop->console().screenText();
    caller.sendKeys("x");
    ASSERT_TRUE(caller.waitForText("key 120", kWaitMs));
    ASSERT_TRUE(sysop->waitForText("key 120", kWaitMs)) << "kept current";

    sysop->sendKeys(kDetach);
    const auto detached = sysop->waitForExit(kWaitMs);
    ASSERT_TRUE(detached);
    EXPECT_EQ(detached->exitCode, 0);
    EXPECT_NE(sysop->console().findRow("Detached from the door's console."), 0);
    EXPECT_TRUE(sysop->consoleModeRestored());
    caller.sendKeys("y");
    ASSERT_TRUE(caller.waitForText("key 121", kWaitMs)) << "the game goes on headless";

    // A later attach finds the door as it is now, and F9 from it ends the call.
    auto again = door.attach();
    ASSERT_TRUE(statusShows(*again, 25, "Time Left : 39")) << again->console().screenText();
    EXPECT_NE(again->console().findRow("key 121"), 0);
    again->sendKeys(kF9);
    const auto status = caller.waitForExit(kWaitMs);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->exitCode, 0);
    const auto closed = again->waitForExit(kWaitMs);
    ASSERT_TRUE(closed);
    EXPECT_NE(again->console().findRow("The door's console was closed."), 0);
    EXPECT_FALSE(door.socketExists()) << "the socket file goes with the door";
}

TEST(AttachEndToEnd, ASysopWhoLeavesDuringAChatEndsIt) {
    HeadlessDoor door;
    PtySession& caller = *door.caller;
    auto sysop = door.attach();
    ASSERT_TRUE(statusShows(*sysop, 24, "CAL LER"));
    sysop->sendKeys("\x1b[21~");
    ASSERT_TRUE(caller.waitForText("Chat mode entered..........", kWaitMs));
    sysop->sendKeys("hi" + std::string(kDetach));
    ASSERT_TRUE(sysop->waitForExit(kWaitMs));
    ASSERT_TRUE(caller.waitForText("Chat mode ended..........", kWaitMs))
        << caller.console().screenText();
    ASSERT_TRUE(
        caller.waitUntil([&] { return caller.console().findRow("Chat mode") == 0; }, kWaitMs));
    caller.sendKeys("x");
    ASSERT_TRUE(caller.waitForText("key 120", kWaitMs)) << "the game goes on";
}

TEST(AttachEndToEnd, WhatCannotAttach) {
    HeadlessDoor door;
    struct Case {
        const char* name;
        std::string path;
        const char* shown;
    };
    const Case cases[] = {
        {"no door there", door.dir.file("none.sock").string(),
         "Cannot attach to the door's console at"},
        {"a file that is no socket", door.dir.file("door.cfg").string(), "Refused the console at"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PtyOptions o;
        o.arguments = {ZENTAR_SLOTS_BIN, "--attach", c.path};
        PtySession sysop(o);
        const auto status = sysop.waitForExit(kWaitMs);
        ASSERT_TRUE(status);
        EXPECT_EQ(status->exitCode, 1);
        EXPECT_NE(sysop.console().findRow(c.shown), 0) << sysop.console().screenText();
        EXPECT_TRUE(sysop.consoleModeRestored());
    }
    auto sysop = door.attach();
    ASSERT_TRUE(statusShows(*sysop, 24, "CAL LER")) << "the console is still free";
}

// The sysop's terminal resized while attached: the console is drawn again at
// once, centred in a larger terminal, and in a smaller one below a line saying
// the size needed, with nothing written past the edge (an emulator of the
// terminal's size would wrap or scroll it, and the rows would move).
TEST(AttachEndToEnd, TheAttachedConsoleFitsTheSysopsTerminal) {
    HeadlessDoor door;
    auto sysop = door.attach();
    ASSERT_TRUE(statusShows(*sysop, 25, "Time Left : 44")) << sysop->console().screenText();
    const VtScreen& screen = sysop->console();
    struct Case {
        int columns, rows;
        int left, top;  // where the door's screen stands
        const char* notice;
    };
    const Case cases[] = {
        {100, 30, 11, 3, nullptr},
        {70, 20, 1, 2, "Please make this terminal at least 80 x 25 (it is 70 x 20)."},
        {100, 30, 11, 3, nullptr},
        {80, 25, 1, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows));
        sysop->resizeConsole(c.columns, c.rows);
        ASSERT_TRUE(sysop->waitUntil(
            [&] { return screen.findInRow(c.top + 1, "Hello, CAL") == c.left; }, kWaitMs))
            << screen.screenText();
        if (c.notice != nullptr) {
            EXPECT_EQ(screen.writtenRow(1), c.notice);
            EXPECT_EQ(screen.findRow("Time Left"), 0) << "the status line does not fit";
        } else {
            ASSERT_TRUE(sysop->waitUntil(
                [&] { return screen.findInRow(c.top + 24, "Time Left : 44") == c.left + 65; },
                kWaitMs))
                << screen.screenText();
            EXPECT_EQ(screen.findRow("Please make this terminal"), 0);
        }
        EXPECT_EQ(screen.findRow("Door kit driver"), c.top) << screen.screenText();
    }
    // The door goes on drawing into the placed screen.
    door.caller->sendKeys("x");
    ASSERT_TRUE(sysop->waitForText("key 120", kWaitMs));
    EXPECT_EQ(screen.findInRow(screen.findRow("key 120"), "key 120"), 1);
}

// A local call with its console on a socket waits for a sysop to attach and
// type the name, instead of ending for want of a keyboard.
TEST(AttachEndToEnd, ALocalLogonIsTypedOnTheAttachedConsole) {
    HeadlessDoor files;  // the configuration, for a door of its own below
    const std::string socket = files.dir / "local.sock";
    PtyOptions o;
    o.arguments = {kDriver, files.dir.file("door.cfg").string(), "LOCAL", "--console=" + socket};
    PtySession door(o);
    // Its console lines go to standard error meanwhile, its terminal here.
    ASSERT_TRUE(door.waitForText("Local Logon", kWaitMs)) << door.console().screenText();
    PtyOptions a;
    a.arguments = {ZENTAR_SLOTS_BIN, "--attach", socket};
    auto sysop = std::make_unique<PtySession>(a);
    ASSERT_TRUE(sysop->waitForText("Please enter your name:", kWaitMs))
        << sysop->console().screenText();
    sysop->sendKeys("Zed Local\r");
    ASSERT_TRUE(sysop->waitForText("ready", kWaitMs)) << sysop->console().screenText();
    EXPECT_TRUE(statusShows(*sysop, 24, "Zed Local")) << sysop->console().screenText();
    EXPECT_FALSE(door.exited());
    EXPECT_EQ(door.console().findRow("Please enter your name:"), 0)
        << "the prompt is the console's alone";
    EXPECT_TRUE(door.consoleModeRestored()) << "the terminal left as it was";
}

// An attach client ended by a signal it does not handle still leaves the
// alternate screen and the raw mode: the sysop's terminal is as it was.
TEST(AttachEndToEnd, AnAttachClientEndedByASignalGivesTheTerminalBack) {
    HeadlessDoor door;
    PtySession sysop(attachAfterText(door.socket));
    ASSERT_TRUE(statusShows(sysop, 25, "Time Left : 44")) << sysop.console().screenText();
    sysop.sendSignal(SIGUSR1);
    const auto status = sysop.waitForExit(kWaitMs);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->signal, SIGUSR1);
    EXPECT_TRUE(sysop.consoleModeRestored());
    EXPECT_EQ(sysop.console().findRow("the sysop shell before"), 1) << sysop.console().screenText();
    EXPECT_EQ(sysop.console().findRow("Time Left"), 0) << sysop.console().screenText();
    auto again = door.attach();
    ASSERT_TRUE(statusShows(*again, 25, "Time Left : 44")) << "the door let go of it";
}

TEST(AttachEndToEnd, OneSysopAtATime) {
    HeadlessDoor door;
    auto first = door.attach();
    ASSERT_TRUE(statusShows(*first, 24, "CAL LER"));
    auto second = door.attach();
    const auto refused = second->waitForExit(kWaitMs);
    ASSERT_TRUE(refused);
    EXPECT_NE(second->console().findRow("The door's console is taken: another sysop is attached."),
              0)
        << second->console().screenText();
    first->sendKeys(kF7);
    ASSERT_TRUE(statusShows(*first, 25, "Time Left : 49")) << "the first is still the console";
}

// Connects to `path` as user id `uid` from a child process and returns what
// the door sent before it closed the connection.
std::string connectAs(uid_t uid, const std::string& path) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return "pipe failed";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        if (::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(2);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            const std::string failed = "connect failed: " + std::string(std::strerror(errno));
            [[maybe_unused]] auto n = ::write(pipeFds[1], failed.data(), failed.size());
            ::_exit(1);
        }
        char buffer[512];
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0) break;
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) break;
            [[maybe_unused]] auto w = ::write(pipeFds[1], buffer, static_cast<std::size_t>(n));
        }
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string received;
    char buffer[512];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        received.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    ::waitpid(pid, nullptr, 0);
    return received;
}

TEST(AttachEndToEnd, AnotherUserIsRefusedEvenWhenTheSocketIsOpenToAll) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
    HeadlessDoor door;
    // The 0600 mode keeps others out...
    EXPECT_NE(connectAs(65534, door.socket).find("connect failed"), std::string::npos);
    // ...and with the file opened up, the door's own check still does.
    std::filesystem::permissions(door.dir.path(), std::filesystem::perms::all);
    std::filesystem::permissions(door.socket, std::filesystem::perms::all);
    EXPECT_EQ(connectAs(65534, door.socket),
              "Refused: the door's console is for the door's own user only.\r\n");
    // Nobody is attached afterwards: the door's own user may still attach, once
    // the directory is its own again (in one open to all it trusts nothing).
    std::filesystem::permissions(door.dir.path(), std::filesystem::perms::owner_all);
    auto sysop = door.attach();
    ASSERT_TRUE(statusShows(*sysop, 24, "CAL LER")) << sysop->console().screenText();
}

// Another user listening at `path` from a child process: it binds the socket
// (as root first when `bindAsRoot`, so that the file is root's), becomes `uid`
// and listens, and counts the bytes of the first connection it gets.
class ListenerAs {
  public:
    ListenerAs(uid_t uid, const std::string& path, bool bindAsRoot) {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(received_) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
            const auto bindIt = [&] {
                return ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            };
            if (bindAsRoot && !bindIt()) ::_exit(2);
            if (::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(2);
            if (!bindAsRoot && !bindIt()) ::_exit(2);
            if (::listen(fd, 4) != 0) ::_exit(2);
            [[maybe_unused]] auto w = ::write(ready[1], "r", 1);
            const int peer = ::accept(fd, nullptr, nullptr);
            std::size_t total = 0;
            char buffer[256];
            ssize_t n;
            while (peer >= 0 && (n = ::read(peer, buffer, sizeof buffer)) > 0)
                total += static_cast<std::size_t>(n);
            const std::string count = std::to_string(total);
            w = ::write(received_[1], count.data(), count.size());
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(received_[1]);
        char c;
        listening_ = ::read(ready[0], &c, 1) == 1;
        ::close(ready[0]);
    }
    ~ListenerAs() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(received_[0]);
    }
    bool listening() const { return listening_; }
    // What its first connection sent, once that connection closed.
    std::string bytesReceived() {
        std::string count;
        char buffer[32];
        ssize_t n;
        while ((n = ::read(received_[0], buffer, sizeof buffer)) > 0)
            count.append(buffer, static_cast<std::size_t>(n));
        return count;
    }

  private:
    pid_t pid_ = -1;
    int received_[2] = {-1, -1};
    bool listening_ = false;
};

// The rows of the screen that hold anything.
int rowsWritten(const VtScreen& screen) {
    int rows = 0;
    for (int row = 1; row <= screen.rows(); ++row)
        rows += screen.writtenRow(row).empty() ? 0 : 1;
    return rows;
}

// Another user's socket where the sysop expects the door's: swapped in through
// a directory others can write, or listened on by another user behind a file
// that looks right. --attach refuses each with one line and sends it nothing.
TEST(AttachEndToEnd, AnotherUsersSocketAtThePathIsRefusedWithOneLine) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    constexpr uid_t kNobody = 65534;
    struct Case {
        const char* name;
        std::filesystem::perms directoryMode;
        bool bindAsRoot;
        const char* refusal;
    };
    using std::filesystem::perms;
    const Case cases[] = {
        {"a directory open to all", perms::all, false, "others can write in the directory"},
        {"a sticky directory open to all", perms::all | perms::sticky_bit, false,
         "the socket there belongs to another user"},
        {"a root-owned file, another user listening", perms::owner_all, true,
         "another user listens there (user id 65534)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::filesystem::permissions(dir.path(), c.directoryMode);
        const std::string path = dir.file("console.sock").string();
        ListenerAs fake(kNobody, path, c.bindAsRoot);
        ASSERT_TRUE(fake.listening());
        PtyOptions o;
        o.arguments = {ZENTAR_SLOTS_BIN, "--attach", path};
        o.columns = 250;  // the line with its paths on one row
        PtySession sysop(o);
        const auto status = sysop.waitForExit(kWaitMs);
        ASSERT_TRUE(status);
        EXPECT_EQ(status->exitCode, 1);
        const VtScreen& screen = sysop.console();
        EXPECT_EQ(screen.findRow("Refused the console at " + path + ": "), 1)
            << screen.screenText();
        EXPECT_NE(screen.findRow(c.refusal), 0) << screen.screenText();
        EXPECT_EQ(rowsWritten(screen), 1) << screen.screenText();
        EXPECT_TRUE(sysop.consoleModeRestored());
        if (c.bindAsRoot) {
            EXPECT_EQ(fake.bytesReceived(), "0") << "not a key sent to it";
        }
    }
}

// What the door refuses at start-up, with one line, touching nothing: a link
// at the console path (never followed, nothing it points at changed), and a
// directory others can write.
TEST(AttachEndToEnd, TheDoorRefusesALinkOrAnOpenDirectoryAndChangesNothing) {
    HeadlessDoor files;  // its door.cfg and drop file, for the doors below
    TempDir elsewhere;
    elsewhere.write("precious", "root's file");
    std::filesystem::permissions(elsewhere.file("precious"), std::filesystem::perms(0644));
    TempDir linked;
    std::filesystem::create_symlink(elsewhere.file("precious"), linked.file("console.sock"));
    TempDir open;
    std::filesystem::permissions(open.path(), std::filesystem::perms::all);
    struct Case {
        const char* name;
        std::string path;
        std::string line;
    };
    const Case cases[] = {
        // Standard error is the caller's line here, so the line comes in CP437.
        {"a link at the path", linked / "console.sock",
         std::string("■ No console at "_cp437) + linked / "console.sock" +
             ": a link is at the path; the door runs without one."},
        {"a directory others can write", open / "console.sock",
         std::string("■ No console at "_cp437) + open / "console.sock" +
             ": others can write in the directory " + open.path().string() +
             "; the door runs without one."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PtyOptions o;
        o.arguments = {kDriver, files.dir.file("door.cfg").string(), "--line", "stdio",
                       "--console=" + c.path};
        PtySession door(o);
        ASSERT_TRUE(door.waitForText("ready", kWaitMs));
        EXPECT_NE(door.consoleBytes().find(c.line), std::string::npos) << door.consoleBytes();
        door.sendKeys("q");
        ASSERT_TRUE(door.waitForExit(kWaitMs));
    }
    EXPECT_TRUE(std::filesystem::is_symlink(linked.file("console.sock")));
    EXPECT_EQ(std::filesystem::status(elsewhere.file("precious")).permissions(),
              std::filesystem::perms(0644));
    EXPECT_EQ(elsewhere.read("precious"), "root's file");
    EXPECT_FALSE(std::filesystem::exists(open.file("console.sock")));
}

TEST(AttachEndToEnd, AStaleSocketIsReplacedALiveOneIsReportedAndATerminalDoorIgnoresIt) {
    TempDir other;
    HeadlessDoor stale;
    stale.caller.reset();  // ended by a kill: the socket file may stay behind
    {
        // A socket file nobody listens on, as a killed door leaves it.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, stale.socket.c_str(), sizeof address.sun_path - 1);
        ::unlink(stale.socket.c_str());
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    ASSERT_TRUE(stale.socketExists());

    // A door at a path where a stale socket is: it takes the path over.
    PtyOptions o;
    o.arguments = {kDriver, stale.dir.file("door.cfg").string(), "--line", "stdio",
                   "--console=" + stale.socket};
    PtySession first(o);
    ASSERT_TRUE(first.waitForText("ready", kWaitMs)) << first.console().screenText();
    auto sysop = stale.attach();
    ASSERT_TRUE(statusShows(*sysop, 24, "CAL LER")) << sysop->console().screenText();

    // A second door at the same path says so and plays without a console.
    PtySession second(o);
    ASSERT_TRUE(second.waitForText("ready", kWaitMs));
    // Said on standard error, which is the caller's terminal here too, so in the
    // caller's CP437 ("■" is byte 254); the game's first screen clears it away.
    EXPECT_NE(
        second.consoleBytes().find("\xfe No console at " + stale.socket +
                                   ": another door listens there; the door runs without one."),
        std::string::npos)
        << second.consoleBytes();
    second.sendKeys("q");
    ASSERT_TRUE(second.waitForExit(kWaitMs));
    EXPECT_TRUE(stale.socketExists()) << "the live door's socket stays";
}

// A door started on a terminal (some boards start socket-mode doors on a hidden
// one) with --console=PATH serves its console on the socket and leaves that
// terminal as it was; a sysop who detaches gets their own terminal back as they
// had it, with nothing of the door's screen on it.
TEST(AttachEndToEnd, ADoorOnATerminalServesItsConsoleOnTheSocketAndLeavesTheTerminalAlone) {
    HeadlessDoor door({}, false);
    PtySession& started = *door.caller;
    ASSERT_TRUE(door.socketExists());
    EXPECT_TRUE(started.consoleModeRestored()) << "the terminal was not put in raw mode";
    EXPECT_EQ(started.console().findRow("Time Left"), 0) << started.console().screenText();

    PtySession sysop(attachAfterText(door.socket));
    ASSERT_TRUE(statusShows(sysop, 25, "Time Left : 44")) << sysop.console().screenText();
    EXPECT_EQ(sysop.console().findRow("the sysop shell before"), 0) << "the door's screen instead";
    started.sendToLine("x");
    ASSERT_TRUE(sysop.waitForText("key 120", kWaitMs)) << sysop.console().screenText();
    sysop.sendKeys(kDetach);
    ASSERT_TRUE(sysop.waitForExit(kWaitMs));
    EXPECT_TRUE(sysop.consoleModeRestored());
    const VtScreen& back = sysop.console();
    EXPECT_EQ(back.findRow("the sysop shell before"), 1) << back.screenText();
    EXPECT_EQ(back.findRow("Detached from the door's console."), 2) << back.screenText();
    EXPECT_EQ(back.findRow("Time Left"), 0) << back.screenText();
    EXPECT_EQ(back.findRow("key 120"), 0) << back.screenText();
    EXPECT_TRUE(started.consoleModeRestored());
}

// A shell script the door runs as COMSPEC, in `scripts`.
std::string shellScript(TempDir& scripts, const std::string& text) {
    scripts.write("shell.sh", text);
    std::filesystem::permissions(scripts.file("shell.sh"), std::filesystem::perms::owner_all);
    return "COMSPEC=" + scripts.file("shell.sh").string();
}

// The sysop's Alt-D on the attached terminal, once the caller's status line
// shows; true when the shell has started.
bool dropToShell(PtySession& sysop) {
    if (!statusShows(sysop, 24, "CAL LER")) return false;
    sysop.sendKeys(
        "\x1b"
        "d");
    return sysop.waitForText("SHELL-RUNNING", kWaitMs);
}

TEST(AttachEndToEnd, TheShellRunsOnTheAttachedTerminal) {
    TempDir scripts;
    HeadlessDoor door({shellScript(scripts,
                                   "#!/bin/sh\n"
                                   "[ -t 0 ] && echo ON-A-TERMINAL\n"
                                   "echo SHELL-RUNNING\n"
                                   "read answer\n"
                                   "echo \"got $answer\"\n")});
    PtySession& caller = *door.caller;
    auto sysop = door.attach();
    ASSERT_TRUE(dropToShell(*sysop)) << sysop->console().screenText();
    EXPECT_NE(sysop->console().findRow("ON-A-TERMINAL"), 0);
    EXPECT_NE(sysop->console().findRow("Type EXIT to return to the door....."), 0);
    ASSERT_TRUE(caller.waitForText("Your sysop has dropped to DOS.....", kWaitMs));
    caller.sendKeys("k");  // kept for the game
    sysop->sendKeys("fine\r");
    // The shell's last words reach the terminal before the door's screen comes back.
    ASSERT_TRUE(sysop->waitUntil(
        [&] { return sysop->consoleBytes().find("got fine") != std::string::npos; }, kWaitMs))
        << sysop->console().screenText();
    ASSERT_TRUE(caller.waitForText("key 107", kWaitMs)) << caller.console().screenText();
    ASSERT_TRUE(statusShows(*sysop, 24, "CAL LER")) << sysop->console().screenText();
    ASSERT_TRUE(sysop->waitUntil([&] { return sysop->console().findRow("SHELL-RUNNING") == 0; }));
    EXPECT_EQ(sysop->console().findRow("Door kit driver"), 1);

    // Leaving during the shell ends the shell and leaves the door running.
    sysop->sendKeys(
        "\x1b"
        "d");
    ASSERT_TRUE(sysop->waitForText("SHELL-RUNNING", kWaitMs));
    ASSERT_TRUE(caller.waitForText("Your sysop has dropped to DOS.....", kWaitMs))
        << caller.console().screenText();
    sysop->sendKeys(kDetach);
    ASSERT_TRUE(sysop->waitForExit(kWaitMs));
    ASSERT_TRUE(
        caller.waitUntil([&] { return caller.console().findRow("Your sysop") == 0; }, kWaitMs))
        << "the door's screen is back: " << caller.console().screenText();
    caller.sendKeys("m");
    ASSERT_TRUE(caller.waitForText("key 109", kWaitMs)) << caller.console().screenText();
}

// A stop signal while the shell runs on the attached terminal: the shell's
// session is hung up and the door ends within a second; the sysop's terminal is
// told the door has gone and given back.
TEST(AttachEndToEnd, AStopSignalDuringTheShellOnTheAttachedTerminalEndsTheDoorAtOnce) {
    TempDir scripts;
    const std::string hungUp = scripts.file("hung-up").string();
    HeadlessDoor door({shellScript(scripts, "#!/bin/sh\ntrap 'echo hup > \"" + hungUp +
                                                "\"; exit 1' HUP\necho SHELL-RUNNING\n"
                                                "sleep 60 & wait\n")});
    PtySession& caller = *door.caller;
    auto sysop = door.attach();
    ASSERT_TRUE(dropToShell(*sysop)) << sysop->console().screenText();
    caller.sendSignal(SIGTERM);
    const auto status = caller.waitForExit(1000);
    ASSERT_TRUE(status) << "still running a second after the signal";
    EXPECT_EQ(status->exitCode, 0);
    EXPECT_EQ(scripts.read("hung-up"), "hup\n");
    const auto sysopStatus = sysop->waitForExit(kWaitMs);
    ASSERT_TRUE(sysopStatus) << "the attached terminal was let go";
    EXPECT_TRUE(sysop->consoleModeRestored());
}

}  // namespace
}  // namespace zentar::helpers
