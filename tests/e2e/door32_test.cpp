// DOOR32.SYS calls of the real program: the caller on a socket the BBS hands
// over by number, a number that is no socket, and the line named by the sysop.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "helpers/call_ending.hpp"
#include "helpers/pty_session.hpp"
#include "helpers/sockets.hpp"
#include "helpers/temp_dir.hpp"

namespace zentar::helpers {
namespace {

constexpr int kWaitMs = 10'000;

// The door configuration for BBS type DOOR32 with the drop file in `node`.
std::string door32Config(const std::string& node) {
    return "DOOR32\n" + node + "\nThe BBS\nThe Sysop\n0\n\n50\n30\nTIME\n120\nZENTAR\n500\n";
}

std::string door32Sys(int commType, int handle) {
    return std::to_string(commType) + "\n" + std::to_string(handle) +
           "\n38400\nSynchronet BBS 3.20\n12\nJohn Doe\nJD\n50\n44\n1\n3\n";
}

TEST(Door32Call, TheCallerIsOnTheSocketTheBbsHandsOver) {
    TempDir dir;
    auto [doorEnd, callerEnd] = socketPair();
    dir.write("zentar.cfg", door32Config(dir.file("node1").string()));
    dir.write("node1/door32.sys", door32Sys(2, 3));  // the socket is the door's descriptor 3
    PtyOptions o;
    o.arguments = {ZENTAR_SLOTS_BIN, "zentar.cfg"};
    o.workingDirectory = dir.path().string();
    o.inherited = {doorEnd};
    PtySession s(o);
    ::close(doorEnd);
    s.attachLine(callerEnd);
    ASSERT_TRUE(s.waitForLineText("turns left today", kWaitMs)) << s.line().screenText();
    EXPECT_TRUE(s.waitForText("JD", kWaitMs))
        << "the caller by handle: " << s.console().screenText();
    expectEscapeEndsTheCall(s, true);
}

TEST(Door32Call, AHandleThatIsNoSocketIsRefusedWithTheOptionToGive) {
    TempDir dir;
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    dir.write("zentar.cfg", door32Config(dir.file("node1").string()));
    dir.write("node1/DOOR32.SYS", door32Sys(2, 3));  // the pipe is the door's descriptor 3
    PtyOptions o;
    o.arguments = {ZENTAR_SLOTS_BIN, "zentar.cfg"};
    o.workingDirectory = dir.path().string();
    o.inherited = {pipeEnds[0]};
    PtySession s(o);
    const auto status = s.waitForExit(kWaitMs);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    ASSERT_TRUE(status) << s.console().screenText();
    EXPECT_EQ(status->exitCode, 0);
    EXPECT_NE(
        s.console().findRow("DOOR32.SYS handle 3 is no socket: give --line=stdio or --line=fd:N!"),
        0)
        << s.console().screenText();
}

TEST(Door32Call, StandardIoWithCommTypeZeroIsACallerWhenTheLineIsNamed) {
    // Synchronet's standard I/O: the caller on the door's pseudo-terminal, 0 and -1 in
    // the drop file.
    TempDir dir;
    dir.write("zentar.cfg", door32Config(dir.file("node1").string()));
    dir.write("node1/DOOR32.SYS", door32Sys(0, -1));
    PtyOptions o;
    o.arguments = {ZENTAR_SLOTS_BIN, "zentar.cfg", "--line=stdio"};
    o.workingDirectory = dir.path().string();
    PtySession s(o);
    ASSERT_TRUE(s.waitForText("turns left today", kWaitMs)) << s.console().screenText();
    expectEscapeEndsTheCall(s);
}

}  // namespace
}  // namespace zentar::helpers

namespace zentar::helpers {
namespace {

// A board that shows callers by handle: the game does too, unless the sysop
// asks for real names, and the sysop is known by the name in use.
TEST(Door32Call, TheCallerIsKnownByHandleUnlessRealNamesAreAskedFor) {
    const struct {
        const char* names;      // the option given, or empty
        const char* sysopLine;  // configuration line 4
        const char* shown;      // the caller's name in the game
        bool sysop;
    } cases[] = {
        {"", "Zorro", "Zorro", true},
        {"", "Zorro Sysop", "Zorro", false},
        {"--names=real", "Zorro Sysop", "Zorro Sysop", true},
        {"--names=real", "Zorro", "Zorro Sysop", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.names) + " with line 4 " + c.sysopLine);
        TempDir dir;
        dir.write("zentar.cfg", "DOOR32\n" + dir.file("node1").string() + "\nThe BBS\n" +
                                    c.sysopLine + "\n0\n\n50\n30\nTIME\n120\nZENTAR\n500\n");
        dir.write("node1/door32.sys",
                  "0\n0\n38400\nSynchronet\n1\nZorro Sysop\nZorro\n255\n44\n1\n1\n");
        PtyOptions o;
        o.arguments = {ZENTAR_SLOTS_BIN, "zentar.cfg"};
        if (*c.names != '\0') o.arguments.emplace_back(c.names);
        o.workingDirectory = dir.path().string();
        PtySession s(o);
        ASSERT_TRUE(s.waitForText("turns left today", kWaitMs)) << s.console().screenText();
        // The status line is drawn at the menu's first key wait, which may come
        // a moment after the menu's text.
        const std::string named = std::string(c.shown) + " ";
        EXPECT_TRUE(s.waitUntil(
            [&] { return s.console().textAt(2, 24, 12).substr(0, named.size()) == named; },
            kWaitMs))
            << "the status line names the caller: " << s.console().screenText();
        EXPECT_EQ(s.console().findRow("Configure machine") != 0, c.sysop)
            << s.console().screenText();
        expectEscapeEndsTheCall(s);
        const std::string players = dir.read("PLAYERS.DAT");
        EXPECT_NE(
            players.find(std::string(1, static_cast<char>(std::string(c.shown).size())) + c.shown),
            std::string::npos)
            << "the record is the caller's by that name (its length byte, then the name)";
    }
}

}  // namespace
}  // namespace zentar::helpers
