// The caller on every kind of line a Linux BBS hands over, with the real program
// and its console in a pseudo-terminal: a second pseudo-terminal given with
// --com1, a socket pair given as descriptor 3, a TCP listener and a Unix socket
// the door connects to, and a raw telnet connection from Debian's telnet
// client. The caller reads the machine in CP437 through a terminal emulator,
// pulls the handle and hangs up; the door must be gone within a second, with
// the console given back and the pull saved. Then what a BBS can get wrong: a
// line that cannot be opened, a host that refuses, a socket closed before the
// call, a call with no port at all; each a line on the console, exit code 0 and
// no data file touched.

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "helpers/deflate_bomb.hpp"
#include "helpers/door_sys.hpp"
#include "helpers/file_bytes.hpp"
#include "helpers/pty_session.hpp"
#include "helpers/sockets.hpp"
#include "helpers/temp_dir.hpp"
#include "records/player_record.hpp"

extern char** environ;

namespace zentar::helpers {
namespace {

constexpr int kWaitMs = 10'000;

// A DOOR.SYS for a caller on COM1 at 2400 bps with an ANSI terminal.
std::string doorSys() {
    return helpers::doorSys("COM1:", "2400", "GR");
}

// A CHAIN.TXT for a caller at `speed` on COM `port` (DOOR.SYS cannot say
// "remote, no port": its COM0 is a local call).
std::string chainTxt(const std::string& port, const std::string& speed) {
    std::vector<std::string> lines(21, "0");
    lines[2] = "John Doe";
    lines[10] = "50";
    lines[13] = "1";
    lines[15] = "2640";
    lines[19] = speed;
    lines[20] = port;
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

struct DropFile {
    std::string type;  // configuration line 1
    std::string name;
    std::string text;
};

// A data directory with a door configuration for a BBS whose drop file is in
// the same directory.
struct CallDir {
    explicit CallDir(const DropFile& dropFile = {"GAP", "DOOR.SYS", doorSys()})
        : dropFileName(dropFile.name) {
        dir.write("zentar.cfg", dropFile.type +
                                    "\r\n./\r\nZentar Test BBS\r\nSysop\r\n0\r\n\r\n50\r\n30\r\n"
                                    "\r\n120\r\nZENTAR\r\n500\r\n");
        dir.write(dropFile.name, dropFile.text);
    }
    PtyOptions options(std::vector<std::string> lineOptions) const {
        PtyOptions o;
        o.arguments = {ZENTAR_SLOTS_BIN, "zentar.cfg"};
        o.arguments.insert(o.arguments.end(), lineOptions.begin(), lineOptions.end());
        o.workingDirectory = dir.path().string();
        return o;
    }
    // The names in the data directory, apart from the two the test wrote.
    std::vector<std::string> dataFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            const std::string name = entry.path().filename().string();
            if (name != "zentar.cfg" && name != dropFileName) names.push_back(name);
        }
        return names;
    }
    std::string dropFileName;
    TempDir dir;
};

std::string both(const PtySession& s) {
    return "caller:\n" + s.line().screenText() + "\nconsole:\n" + s.console().screenText();
}

std::string field(const VtScreen& screen, int column, int row, int width) {
    std::string value = screen.textAt(column, row, width);
    value.erase(value.find_last_not_of(' ') + 1);
    return value;
}

// The caller sees the menu and the machine in CP437, pulls once and hangs up;
// the door ends within a second and leaves the pull saved.
void playAPullAndHangUp(PtySession& s, const CallDir& call) {
    const VtScreen& screen = s.line();
    ASSERT_TRUE(s.waitForLineText("turns left today", kWaitMs)) << both(s);
    EXPECT_NE(screen.findRow("Zentar Slot Machine v3.0"), 0) << both(s);
    EXPECT_NE(screen.findInRow(10, "────────────────────────────"), 0)
        << "box drawing in CP437: " << screen.rowText(10);
    s.sendToLine("p");
    ASSERT_TRUE(s.waitUntil([&] { return screen.textAt(60, 17, 6) == "POINTS"; }, kWaitMs))
        << both(s);
    ASSERT_TRUE(s.waitUntil([&] { return field(screen, 33, 18, 9) == "$500"; }, kWaitMs))
        << both(s);
    s.sendToLine("\r");
    ASSERT_TRUE(s.waitUntil(
        [&] { return field(screen, 33, 18, 9) != "$500" || field(screen, 61, 18, 5) != "50"; },
        kWaitMs))
        << "the pull moves the money or the turns: " << both(s);
    // The panel is drawn after the reels stop: wait until the door waits for the
    // next key with all of it sent.
    ASSERT_TRUE(s.waitUntilIdle(kWaitMs)) << both(s);
    const std::string money = field(screen, 33, 18, 9);
    const std::string turns = field(screen, 61, 18, 5);

    const auto hungUp = std::chrono::steady_clock::now();
    s.hangUpLine();
    const std::optional<ExitStatus> status = s.waitForExit(kWaitMs);
    const auto took = std::chrono::steady_clock::now() - hungUp;
    ASSERT_TRUE(status) << "still running after the hang-up: " << s.console().screenText();
    EXPECT_EQ(status->exitCode, 0);
    EXPECT_EQ(status->signal, 0);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 1000)
        << "the node is free within a second of the hang-up";
    EXPECT_TRUE(s.consoleModeRestored());
    EXPECT_EQ(s.console().cursorRow(), 24) << "the exit routine ran";

    // The pull survived the hang-up.
    const std::string bytes = call.dir.read("PLAYERS.DAT");
    records::PlayerRecord saved;
    ASSERT_TRUE(records::decodePlayerRecord(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), saved));
    EXPECT_EQ("$" + std::to_string(saved.money), money);
    EXPECT_EQ(std::to_string(saved.turnsLeft), turns);
}

TEST(CallerLine, OnASecondPseudoTerminalGivenAsCom1) {
    CallDir call;
    PtyOptions o = call.options({"--com1={line}"});
    o.callerLine = true;
    PtySession s(o);
    playAPullAndHangUp(s, call);
}

// The door with `doorEnd` of a socket pair as its descriptor 3, as a BBS hands
// over a caller's socket; the test keeps only the caller's end.
std::unique_ptr<PtySession> startOnDescriptor3(const CallDir& call, int doorEnd) {
    PtyOptions o = call.options({"--line=fd:3"});
    o.inherited = {doorEnd};
    auto session = std::make_unique<PtySession>(o);
    ::close(doorEnd);
    return session;
}

TEST(CallerLine, OnASocketPairHandedOverAsDescriptor3) {
    CallDir call;
    auto [doorEnd, callerEnd] = socketPair();
    const std::unique_ptr<PtySession> session = startOnDescriptor3(call, doorEnd);
    PtySession& s = *session;
    s.attachLine(callerEnd);
    playAPullAndHangUp(s, call);
}

// A caller who stops reading for a moment and types on: the keys that arrive
// while the door waits for room to send are answered as soon as the caller
// reads again, not at the next minute of the status line. (What the caller is
// sent is the screen the keys end on: the screens they passed through and the
// caller never saw need not be sent.)
TEST(CallerLine, KeysTypedWhileASendWaitsAreAnsweredAtOnce) {
    CallDir call;
    // Plain variables, not a structured binding: clang 14 cannot capture one in
    // a lambda.
    // Small buffers, so that one screen fills the line.
    const std::pair<int, int> ends = socketPair(4096);
    int doorEnd = ends.first;
    int callerEnd = ends.second;
    const std::unique_ptr<PtySession> session = startOnDescriptor3(call, doorEnd);
    PtySession& s = *session;
    std::string received;
    auto shown = [&](std::string_view text) {
        int count = 0;
        for (std::size_t at = received.find(text); at != std::string::npos;
             at = received.find(text, at + 1))
            ++count;
        return count;
    };
    // Reads the caller's end (and keeps the console drained) until `text` has come
    // `times` times or `timeoutMs` passes.
    auto readUntil = [&](std::string_view text, int times, int timeoutMs) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (shown(text) < times && std::chrono::steady_clock::now() < end) {
            s.pump(0);
            pollfd p{callerEnd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            char buffer[4096];
            const ssize_t n = ::read(callerEnd, buffer, sizeof buffer);
            if (n <= 0) break;
            received.append(buffer, static_cast<std::size_t>(n));
        }
        return shown(text) >= times;
    };
    ASSERT_TRUE(readUntil("Make a selection", 1, kWaitMs)) << s.console().screenText();

    // Three trips to the odds screen and back, typed while nothing is read.
    const auto taken = [&, fd = callerEnd] { return peerHasReadAll(fd); };
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(::write(callerEnd, "o", 1), 1);
        ASSERT_TRUE(s.waitUntilWatching(taken, kWaitMs)) << "the door took the key";
        ASSERT_EQ(::write(callerEnd, "\r", 1), 1);
        ASSERT_TRUE(s.waitUntilWatching(taken, kWaitMs)) << "the door took the key";
    }
    // The keys typed are answered, the menu shown again, and the next key too.
    EXPECT_TRUE(readUntil("Make a selection", 2, 5000))
        << "menus shown: " << shown("Make a selection") << "\n"
        << s.console().screenText();
    ASSERT_EQ(::write(callerEnd, "i", 1), 1);
    EXPECT_TRUE(readUntil("Welcome to", 1, 5000)) << s.console().screenText();
    ASSERT_EQ(::write(callerEnd, " ", 1), 1);
    EXPECT_TRUE(readUntil("Make a selection", 3, 5000)) << s.console().screenText();

    ASSERT_EQ(::write(callerEnd, "\x1b", 1), 1);
    const std::optional<ExitStatus> status = s.waitForExit(kWaitMs);
    ASSERT_TRUE(status) << s.console().screenText();
    EXPECT_EQ(status->exitCode, 0);
    ::close(callerEnd);
}

// A caller whose terminal sent XOFF and never XON must not hold the node when
// the call ends: the sysop's F9 frees it at once, the last bytes left to the
// line.
TEST(CallerLine, TheSysopsQuitEndsACallHeldByTheCallersXoff) {
    CallDir call;
    auto [doorEnd, callerEnd] = socketPair();
    const std::unique_ptr<PtySession> session = startOnDescriptor3(call, doorEnd);
    PtySession& s = *session;
    s.attachLine(callerEnd);
    ASSERT_TRUE(s.waitForLineText("Make a selection", kWaitMs)) << both(s);
    s.sendToLine("\x13");
    ASSERT_TRUE(s.waitForText("Make a selection", kWaitMs)) << both(s);
    // The XOFF is read while the door waits for a key.
    ASSERT_TRUE(s.waitUntilWatching([&, fd = callerEnd] { return peerHasReadAll(fd); }, kWaitMs));
    const auto quit = std::chrono::steady_clock::now();
    s.sendKeys("\x1b[20~");  // F9
    const std::optional<ExitStatus> status = s.waitForExit(kWaitMs);
    const auto took = std::chrono::steady_clock::now() - quit;
    ASSERT_TRUE(status) << "still held by the XOFF: " << s.console().screenText();
    EXPECT_EQ(status->exitCode, 0);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 1000);
    EXPECT_TRUE(s.consoleModeRestored());
}

// A caller who stopped reading in the middle of play holds the door's send:
// the sysop's F7 still shows at once, and F9 frees the node at once, not when
// the send times out.
TEST(CallerLine, TheSysopsQuitEndsACallWhoseCallerStoppedReading) {
    CallDir call;
    auto [doorEnd, callerEnd] = socketPair(4096);
    const std::unique_ptr<PtySession> session = startOnDescriptor3(call, doorEnd);
    PtySession& s = *session;
    ASSERT_TRUE(s.waitForText("Make a selection", kWaitMs)) << s.console().screenText();
    // Trips to the odds screen and back, never read, until the line is full.
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(::write(callerEnd, "o\r", 2), 2);
        ASSERT_TRUE(
            s.waitUntilWatching([&, fd = callerEnd] { return peerHasReadAll(fd); }, kWaitMs))
            << "the door took the keys";
    }
    // F7 gives the caller five minutes, shown on the status line at once.
    const VtScreen& screen = s.console();
    const int left = std::stoi(field(screen, 77, 25, 3));
    s.sendKeys("\x1b[18~");  // F7
    EXPECT_TRUE(s.waitUntil([&] { return std::stoi(field(screen, 77, 25, 3)) == left + 5; }, 3000))
        << screen.screenText();
    const auto quit = std::chrono::steady_clock::now();
    s.sendKeys("\x1b[20~");  // F9
    const std::optional<ExitStatus> status = s.waitForExit(kWaitMs);
    const auto took = std::chrono::steady_clock::now() - quit;
    ASSERT_TRUE(status) << "still held by the send: " << s.console().screenText();
    EXPECT_EQ(status->exitCode, 0);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 3000);
    EXPECT_TRUE(s.consoleModeRestored());
    ::close(callerEnd);
}

// A Linux BBS of type PCB writes PCBOARD.SYS (lower-case) and no USERS: the
// call starts with the caller's name from PCBOARD.SYS and security level 0.
TEST(CallerLine, APcbCallWithoutUsersStarts) {
    const CallDir call(
        {"PCB", "pcboard.sys", readBytes(ZENTAR_FIXTURES_DIR "/drop-files/PCBOARD-LOCAL.SYS")});
    PtySession s(call.options({}));
    const VtScreen& screen = s.console();
    ASSERT_TRUE(s.waitForText("Make a selection", kWaitMs)) << screen.screenText();
    // The status line is drawn at the menu's key wait, which may come a moment
    // after the menu's text.
    EXPECT_TRUE(s.waitUntil([&] { return screen.findInRow(24, "JOHN DOE") == 2; }, kWaitMs))
        << screen.screenText();
    EXPECT_NE(screen.findInRow(25, "Security Level: 0"), 0) << screen.screenText();
    EXPECT_NE(screen.findInRow(25, "(LOCAL)"), 0) << screen.screenText();
    s.sendKeys("\x1b");
    const std::optional<ExitStatus> status = s.waitForExit(kWaitMs);
    ASSERT_TRUE(status) << screen.screenText();
    EXPECT_EQ(status->exitCode, 0);
}

// The sysop's F10 pressed while the caller's XOFF holds the menu opens the
// chat as soon as the caller lets go (XON), not at the next minute.
TEST(CallerLine, AChatAskedForWhileTheCallersXoffHoldsOpensOnXon) {
    CallDir call;
    auto [doorEnd, callerEnd] = socketPair();
    const std::unique_ptr<PtySession> session = startOnDescriptor3(call, doorEnd);
    PtySession& s = *session;
    s.attachLine(callerEnd);
    ASSERT_TRUE(s.waitForLineText("Make a selection", kWaitMs)) << both(s);
    s.sendToLine("o");
    ASSERT_TRUE(s.waitForLineText("return to Main Menu", kWaitMs)) << both(s);
    s.sendToLine("\r\x13");  // back to the menu, which the XOFF holds
    ASSERT_TRUE(s.waitUntilWatching([&, fd = callerEnd] { return peerHasReadAll(fd); }, kWaitMs));
    // F10 is read, and waits behind the menu the XOFF holds.
    ASSERT_TRUE(s.sendKeysAndWaitRead("\x1b[21~", kWaitMs)) << both(s);
    EXPECT_EQ(s.line().findRow("Chat mode entered"), 0) << both(s);
    const auto xon = std::chrono::steady_clock::now();
    s.sendToLine("\x11");
    EXPECT_TRUE(s.waitForLineText("Chat mode entered", 5000)) << both(s);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - xon)
                  .count(),
              3000);
    s.sendKeys("\x1b");  // the chat ends
    ASSERT_TRUE(s.waitForText("Chat mode ended", kWaitMs)) << both(s);
    s.sendKeys("\x1b[20~");
    ASSERT_TRUE(s.waitForExit(kWaitMs)) << both(s);
}

TEST(CallerLine, OnATcpOrUnixListenerTheDoorConnectsTo) {
    for (const bool tcp : {true, false}) {
        SCOPED_TRACE(tcp ? "TCP" : "Unix");
        CallDir call;
        Listener listener =
            tcp ? Listener::tcp() : Listener::unixSocket(call.dir.file("node1.sock").string());
        PtySession s(call.options({"--line=" + listener.where()}));
        const int accepted = listener.accept(kWaitMs);
        ASSERT_GE(accepted, 0) << s.console().screenText();
        s.attachLine(accepted);
        playAPullAndHangUp(s, call);
    }
}

// A door started by a BBS without a terminal at all: standard input is
// /dev/null, standard output and error go to a log, the caller is descriptor 3.
// The end of file on standard input is not a key and not a hang-up.
TEST(CallerLine, HeadlessWithStandardInputOnDevNullTheCallerOnASocket) {
    CallDir call;
    // Plain variables, not a structured binding: clang 14 cannot capture one in
    // a lambda.
    const std::pair<int, int> ends = socketPair();
    int doorEnd = ends.first;
    int callerEnd = ends.second;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const std::string log = call.dir.file("door.log").string();
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_adddup2(&actions, doorEnd, 3);
    posix_spawn_file_actions_addchdir_np(&actions, call.dir.path().c_str());
    std::vector<std::string> args = {ZENTAR_SLOTS_BIN, "zentar.cfg", "--line=fd:3"};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // Without a session of its own the door would share the test's terminal.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = -1;
    ASSERT_EQ(::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(doorEnd);

    VtScreen screen(80, 25, VtEncoding::cp437);
    auto readFor = [&](int ms, const std::function<bool()>& until) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!until() && std::chrono::steady_clock::now() < end) {
            pollfd p{callerEnd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            char buffer[4096];
            const ssize_t n = ::read(callerEnd, buffer, sizeof buffer);
            if (n <= 0) break;
            screen.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
        }
        return until();
    };
    EXPECT_TRUE(readFor(kWaitMs, [&] { return screen.findRow("turns left today") != 0; }))
        << screen.screenText() << call.dir.read("door.log");
    int status = 0;
    readFor(300, [] { return false; });
    EXPECT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "still in the call";

    const auto hungUp = std::chrono::steady_clock::now();
    ::close(callerEnd);
    pid_t ended = 0;
    while (ended == 0 && std::chrono::steady_clock::now() - hungUp < std::chrono::seconds(10)) {
        ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == 0) ::poll(nullptr, 0, 5);
    }
    ASSERT_EQ(ended, pid);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - hungUp)
                  .count(),
              1000);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Debian's telnet client as the caller, in a terminal of its own, connected to
// a listener of the test that negotiates as a BBS does (unless `bbsNegotiates`
// is false: a bare listener, as socat is) and hands the accepted socket to the
// door.
struct TelnetCall {
    explicit TelnetCall(std::vector<std::string> door, const CallDir& call,
                        bool bbsNegotiates = true) {
        PtyOptions client;
        client.arguments = {
            "/usr/bin/telnet", "-8", "-E", "-c", "127.0.0.1", std::to_string(listener.port())};
        caller = std::make_unique<PtySession>(client);
        const int accepted = listener.accept(kWaitMs);
        EXPECT_GE(accepted, 0) << caller->console().screenText();
        // The BBS's own negotiation, as it opens a call: it will echo and
        // suppress go-ahead, and asks for the window size and the terminal type.
        // The client's answers arrive after the door has the socket.
        const std::string opening = "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x1f\xff\xfd\x18";
        if (bbsNegotiates) {
            EXPECT_EQ(::write(accepted, opening.data(), opening.size()),
                      static_cast<ssize_t>(opening.size()));
        }
        PtyOptions o = call.options({});
        o.arguments.front() = door.front();
        o.arguments.insert(o.arguments.end(), door.begin() + 1, door.end());
        o.inherited = {accepted};
        session = std::make_unique<PtySession>(o);
        ::close(accepted);
    }
    Listener listener = Listener::tcp();
    std::unique_ptr<PtySession> caller;   // the client's terminal
    std::unique_ptr<PtySession> session;  // the door and its console
    // Pumps both sides until `condition` holds.
    bool waitUntil(const std::function<bool()>& condition) {
        for (int i = 0; i < kWaitMs / 50; ++i) {
            session->pump(0);
            if (caller->waitUntil(condition, 50)) return true;
        }
        return false;
    }
    // Pumps both sides until the client's terminal shows `text`.
    bool callerSees(std::string_view text) {
        return waitUntil([&] { return caller->console().findRow(text) != 0; });
    }
    // Both screens, for a failure's message.
    std::string screens() const {
        return "client:\n" + caller->console().screenText() + "\ndoor's console:\n" +
               session->console().screenText();
    }
    // The client's window closes, and with it the connection: the door ends the call.
    void expectHangUpEndsTheCall() {
        caller->hangUp();
        const std::optional<ExitStatus> status = session->waitForExit(kWaitMs);
        ASSERT_TRUE(status) << screens();
        EXPECT_EQ(status->exitCode, 0);
    }
};

// The rows of the kit driver's "key N" lines on `screen`, each as it shows, with
// whatever stands before it in its row.
std::vector<std::string> driverKeys(const VtScreen& screen) {
    std::vector<std::string> keys;
    for (int row = 1; row <= screen.rows(); ++row) {
        std::string text = screen.rowText(row);
        text.erase(text.find_last_not_of(' ') + 1);
        if (text.find("key ") != std::string::npos) keys.push_back(text);
    }
    return keys;
}

TEST(CallerLine, ATelnetClientsNegotiationNeverShowsAsKeys) {
    CallDir call({"GAP", "DOOR.SYS", doorSys()});
    call.dir.write("door.cfg",
                   "GAP\r\n" + call.dir.path().string() + "\r\nThe BBS\r\nThe Sysop\r\n0\r\n");
    TelnetCall t({ZENTAR_TOOLS_DIR "/door_kit_driver", "door.cfg", "--telnet", "--line=fd:3"},
                 call);
    const VtScreen& screen = t.caller->console();
    ASSERT_TRUE(t.callerSees("ready")) << t.screens();
    t.caller->sendKeys("x\r");
    ASSERT_TRUE(t.callerSees("key 13")) << screen.screenText();
    // Every key the door read, in order: only what was typed, ENTER as one CR.
    EXPECT_EQ(driverKeys(screen), (std::vector<std::string>{"key 120", "key 13"}))
        << screen.screenText();

    const auto hungUp = std::chrono::steady_clock::now();
    t.caller->hangUp();  // the client's window closes, and with it the connection
    const std::optional<ExitStatus> status = t.session->waitForExit(kWaitMs);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->exitCode, 0);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - hungUp)
                  .count(),
              1000);
    EXPECT_TRUE(t.session->consoleModeRestored());
}

TEST(CallerLine, TheGameMenuReachesATelnetClient) {
    CallDir call;
    TelnetCall t({ZENTAR_SLOTS_BIN, "zentar.cfg", "--telnet", "--line=fd:3"}, call);
    const VtScreen& screen = t.caller->console();
    ASSERT_TRUE(t.callerSees("turns left today")) << t.screens();
    EXPECT_NE(screen.findRow("Make a selection:"), 0) << screen.screenText();
    t.expectHangUpEndsTheCall();
}

// A telnet client on a bare listener, nothing negotiated but what the door
// offers: the client goes into character mode, so each key reaches the door as
// it is typed, shows only as the door draws it (the client echoes nothing
// itself), and ENTER is one CR.
TEST(CallerLine, ATelnetClientTheDoorNegotiatesWithSendsEachKeyAtOnce) {
    CallDir call({"GAP", "DOOR.SYS", doorSys()});
    call.dir.write("door.cfg",
                   "GAP\r\n" + call.dir.path().string() + "\r\nThe BBS\r\nThe Sysop\r\n0\r\n");
    TelnetCall t(
        {ZENTAR_TOOLS_DIR "/door_kit_driver", "door.cfg", "--telnet=negotiate", "--line=fd:3"},
        call, false);
    const VtScreen& screen = t.caller->console();
    ASSERT_TRUE(t.callerSees("ready")) << t.screens();
    const int readyRow = screen.findRow("ready");
    t.caller->sendKeys("x");
    ASSERT_TRUE(t.callerSees("key 120")) << "the key is sent without ENTER:\n"
                                         << screen.screenText();
    t.caller->sendKeys("y\r");
    ASSERT_TRUE(t.callerSees("key 13")) << screen.screenText();
    // Nothing but the door's own lines: a key the client echoed would stand in
    // front of the door's line for it.
    EXPECT_EQ(driverKeys(screen), (std::vector<std::string>{"key 120", "key 121", "key 13"}))
        << screen.screenText();
    EXPECT_EQ(screen.findRow("key 120"), readyRow + 1) << screen.screenText();

    t.expectHangUpEndsTheCall();
}

// The game on a bare listener: a menu key acts without ENTER, and so does the
// key that ends the instructions.
TEST(CallerLine, TheGameActsOnATelnetClientsKeyAtOnceWhenTheDoorNegotiates) {
    CallDir call;
    TelnetCall t({ZENTAR_SLOTS_BIN, "zentar.cfg", "--telnet=negotiate", "--line=fd:3"}, call,
                 false);
    const VtScreen& screen = t.caller->console();
    ASSERT_TRUE(t.callerSees("Make a selection:")) << t.screens();
    t.caller->sendKeys("i");
    ASSERT_TRUE(t.callerSees("The instructions for this game")) << screen.screenText();
    t.caller->sendKeys("x");
    ASSERT_TRUE(t.callerSees("Make a selection:")) << screen.screenText();
    t.expectHangUpEndsTheCall();
}

// A telnet caller who says that what follows is compressed, and sends a
// megabyte of a deflate stream: the door refuses, reads the bytes as the keys
// they are (the menu has no use for them) without inflating anything, and the
// next keys play. Inflated, the megabyte would be 150 million keys, which the
// door would still be reading long after the wait for the next screen ended.
// (The CPU the line spends on it: bench/telnet_compression.cpp.)
TEST(CallerLine, ATelnetCallerCannotSwitchOnCompression) {
    CallDir call;
    auto [doorEnd, callerEnd] = socketPair();
    PtyOptions o = call.options({"--telnet", "--line=fd:3"});
    o.inherited = {doorEnd};
    PtySession s(o);
    ::close(doorEnd);
    s.attachLine(callerEnd);
    ASSERT_TRUE(s.waitForLineText("Make a selection", kWaitMs)) << both(s);

    // A million keys for the menu take a second or two of the door's time, more
    // on a busy machine or in a sanitizer's build: the door is given two minutes
    // to read them (inflated, they would take it far longer).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    const std::string sent = "\xff\xfa\x56\xff\xf0" + deflateBomb(1 << 20) + "i";
    std::string_view left = sent;
    while (!left.empty() && std::chrono::steady_clock::now() < deadline) {
        const ssize_t n = ::write(callerEnd, left.data(), left.size());
        if (n > 0) left.remove_prefix(static_cast<std::size_t>(n));
        pollfd room{callerEnd, POLLOUT, 0};
        ::poll(&room, 1, 50);
        s.pump(0);  // the console and the caller's screen are read meanwhile
    }
    ASSERT_TRUE(left.empty()) << "the door stopped reading; " << left.size() << " bytes left";
    ASSERT_TRUE(s.waitForLineText("The instructions for this game", 120'000)) << both(s);
    EXPECT_NE(s.lineBytes().find("\xff\xfc\x56\xff\xfe\x56"), std::string::npos)
        << "WONT and DONT COMPRESS2";

    s.sendToLine(" ");
    ASSERT_TRUE(s.waitForLineText("Make a selection", kWaitMs)) << both(s);
    s.sendToLine("\x1b");
    const std::optional<ExitStatus> status = s.waitForExit(kWaitMs);
    ASSERT_TRUE(status) << both(s);
    EXPECT_EQ(status->exitCode, 0);
}

TEST(CallerLine, BadLinesAreRefusedAtStartUpWithoutTouchingTheData) {
    auto [closedEnd, gone] = socketPair();
    ::close(gone);
    struct Case {
        const char* name;
        DropFile dropFile;
        std::vector<std::string> options;
        std::vector<int> inherited;
        std::string message;  // on the console
    };
    const auto [bound, refused] = refusingPort();
    // A file named or handed over as the line by mistake must come through
    // unread and unwritten; it is longer than one read of the line, so that the
    // door would write the menu into it before it came to the end.
    TempDir elsewhere;
    std::string notes;
    for (int i = 0; i < 200; ++i)
        notes += "user" + std::to_string(i) + ":x:1000:1000::/home/user:/bin/sh\n";
    elsewhere.write("notes.txt", notes);
    const std::string notesPath = (elsewhere.path() / "notes.txt").string();
    const int notesFd = ::open(notesPath.c_str(), O_RDWR);
    ASSERT_GE(notesFd, 0);
    const DropFile com1 = {"GAP", "DOOR.SYS", doorSys()};
    const std::vector<Case> cases = {
        {"a --line of an unknown form",
         com1,
         {"--line=serial:/dev/ttyS0"},
         {},
         "■ ERROR: Unable to open the caller's line 'serial:/dev/ttyS0'!"},
        {"a port that cannot be opened",
         com1,
         {"--com1=/dev/no-such-tty"},
         {},
         "cannot open /dev/no-such-tty: No such file or directory"},
        {"a host that refuses the connection",
         com1,
         {"--line=" + refused},
         {},
         "cannot connect to " + refused + ": Connection refused"},
        {"a file named as the line",
         com1,
         {"--line=" + notesPath},
         {},
         notesPath + " is not a terminal device"},
        {"a device that is not a terminal",
         com1,
         {"--com1=/dev/null"},
         {},
         "/dev/null is not a terminal device"},
        {"a file handed over as descriptor 3",
         com1,
         {"--line=fd:3"},
         {notesFd},
         "descriptor 3 is not a socket, pipe or terminal"},
        {"a socket that closed before the first byte",
         com1,
         {"--line=fd:3"},
         {closedEnd},
         "■ ERROR: The caller's line 'fd:3' has hung up before the call began!"},
        {"a remote call on port 0 without --line",
         {"WWIV", "CHAIN.TXT", chainTxt("0", "2400")},
         {},
         {},
         "■ ERROR: No line to the caller: the drop file names no port (COM0); give --line!"},
        {"a remote call on port 7 without --line",
         {"WWIV", "CHAIN.TXT", chainTxt("7", "2400")},
         {},
         {},
         "(COM7); give --line!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CallDir call(c.dropFile);
        PtyOptions o = call.options(c.options);
        o.inherited = c.inherited;
        PtySession s(o);
        const std::optional<ExitStatus> status = s.waitForExit(kWaitMs);
        ASSERT_TRUE(status) << s.console().screenText();
        EXPECT_EQ(status->exitCode, 0);
        // Long lines wrap at column 80 (a blank at the end of a row is cut): the
        // rows are read as one text, blanks left out on both sides.
        auto squeezed = [](std::string text) {
            std::erase_if(text, [](char ch) { return ch == ' ' || ch == '\n'; });
            return text;
        };
        const std::string shown = s.console().screenText();
        EXPECT_NE(squeezed(shown).find(squeezed(c.message)), std::string::npos) << shown;
        EXPECT_EQ(s.console().bells(), 2);
        EXPECT_TRUE(s.consoleModeRestored());
        EXPECT_EQ(call.dataFiles(), std::vector<std::string>{}) << "no data file created";
        EXPECT_EQ(elsewhere.read("notes.txt"), notes);
    }
    ::close(notesFd);
    ::close(closedEnd);
    ::close(bound);
}

}  // namespace
}  // namespace zentar::helpers
