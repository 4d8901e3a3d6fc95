// The door kit as the sysop sees it: the kit driver in a pseudo-terminal of
// 80 x 25, its screen read by libvterm. The status line, the sysop keys, and the
// console left behind by every kind of ending.

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "helpers/pty_session.hpp"
#include "helpers/temp_dir.hpp"

namespace zentar::helpers {
namespace {

// Runs a small door program on the kit in a pseudo-terminal and checks the sysop's screen and the
// exit code. LocalDoor brings a local call up to "ready", while the start-up error and caller line
// tests build their own session. The door draws in its own process, so a test sends keys, a signal
// or a new window size and waits for the result before it reads the screen. Columns and rows count
// from 1, and a find that returns 0 means the text is not there. expectConsoleGivenBack belongs
// after waitForExit, when the last drawing is done.
const std::string kBlankRow(80, ' ');
constexpr const char* kDriver = ZENTAR_TOOLS_DIR "/door_kit_driver";

// Members are destroyed in reverse order, so the session goes before the directory that holds its
// configuration file. Keep dir declared first.
struct LocalDoor {
    TempDir dir;
    std::unique_ptr<PtySession> session;

    // Uses EXPECT because ASSERT returns from the function and does not compile in a constructor.
    // A failed start is therefore recorded, but the test body still runs.
    LocalDoor() {
        dir.write("door.cfg", "GAP\r\n.\r\nThe BBS\r\nThe Sysop\r\n0\r\n");
        PtyOptions o;
        o.arguments = {kDriver, dir.file("door.cfg").string(), "local"};
        session = std::make_unique<PtySession>(o);
        PtySession& s = *session;
        EXPECT_TRUE(s.waitForText("Please enter your name:")) << s.console().screenText();
        s.sendKeys("Ann Lee\r");
        EXPECT_TRUE(s.waitForText("ready")) << s.console().screenText();
    }
    PtySession& s() { return *session; }
};

// What every ending leaves: the last screen, rows 24 and 25 blank, the cursor at
// row 24, column 1, and the terminal as it was found.
void expectConsoleGivenBack(PtySession& s) {
    const VtScreen& screen = s.console();
    EXPECT_EQ(screen.rowText(24), kBlankRow) << screen.screenText();
    EXPECT_EQ(screen.rowText(25), kBlankRow);
    EXPECT_EQ(screen.cursorRow(), 24);
    EXPECT_EQ(screen.cursorColumn(), 1);
    EXPECT_TRUE(screen.cursorVisible());
    EXPECT_FALSE(screen.altScreen());
    EXPECT_TRUE(s.consoleModeRestored());
}

TEST(DoorKit, TheStatusLineShowsTheCallerPageAndHomeTogglesTheHelpPage) {
    LocalDoor door;
    PtySession& s = door.s();
    // A reference to the session's live screen, not a copy: the waits below poll it and see what
    // the door has drawn since.
    const VtScreen& screen = s.console();
    ASSERT_TRUE(s.waitUntil([&] { return screen.findInRow(25, "(LOCAL)") != 0; }));
    EXPECT_EQ(screen.findInRow(25, "(LOCAL)"), 52);
    EXPECT_EQ(screen.findInRow(24, "Ann Lee"), 2);
    EXPECT_EQ(screen.findInRow(24, "Door Kit Driver"), 33);
    EXPECT_EQ(screen.findInRow(25, "Time Left : 60"), 66);
    EXPECT_EQ(screen.cell(52, 25).background, 7) << "black on light grey";
    EXPECT_EQ(screen.findRow("Hello, Ann"), 2);

    s.sendKeys("\x1b[H");
    ASSERT_TRUE(s.waitUntil([&] { return screen.findInRow(24, "[F6] Take 5 Minutes") == 2; }))
        << screen.screenText();
    EXPECT_EQ(screen.findInRow(25, "[F10] Chat Mode"), 30);
    EXPECT_EQ(screen.findInRow(25, "(LOCAL)"), 0) << "cleared first";
    s.sendKeys("\x1bOH");  // Home as the other spelling
    ASSERT_TRUE(s.waitUntil([&] { return screen.findInRow(25, "(LOCAL)") == 52; }));
    EXPECT_EQ(screen.findInRow(24, "[F6]"), 0);
    // The driver prints "key" and the code for a key that reaches the game, so no such text means
    // both spellings of Home were consumed by the kit.
    EXPECT_EQ(screen.findRow("key"), 0) << "the sysop's keys never reach the game";
}

TEST(DoorKit, F6TwiceTakesTenMinutesAndF9EndsTheCall) {
    LocalDoor door;
    PtySession& s = door.s();
    const VtScreen& screen = s.console();
    // F6 twice in one write: two separate keys must be read from it, each taking five minutes, so
    // 60 becomes 50.
    s.sendKeys("\x1b[17~\x1b[17~");
    ASSERT_TRUE(s.waitUntil([&] { return screen.findInRow(25, "Time Left : 50") == 66; }))
        << screen.screenText();
    // An ordinary key still reaches the game after the sysop keys; 120 is the character code of
    // 'x'.
    s.sendKeys("x");
    ASSERT_TRUE(s.waitForText("key 120"));
    s.sendKeys("\x1b[20~");
    const auto status = s.waitForExit();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->exitCode, 0);
    expectConsoleGivenBack(s);
    EXPECT_NE(screen.findRow("key 120"), 0) << "the last screen stays";
}

TEST(DoorKit, StopSignalsEndTheCallTheSameWay) {
    // A fresh door for each signal, since the first one ends its call. Exit code 0 with signal 0
    // means that the door caught the signal and left by itself instead of being killed by it.
    for (const int signal : {SIGHUP, SIGTERM}) {
        LocalDoor door;
        PtySession& s = door.s();
        s.sendSignal(signal);
        const auto status = s.waitForExit();
        ASSERT_TRUE(status) << signal;
        EXPECT_EQ(status->exitCode, 0) << signal;
        EXPECT_EQ(status->signal, 0) << signal;
        expectConsoleGivenBack(s);
    }
}

TEST(DoorKit, AHungUpConsoleEndsTheCall) {
    LocalDoor door;
    PtySession& s = door.s();
    // The terminal itself goes away here, so only the exit status is checked and not the screen
    // left behind.
    s.hangUp();
    const auto status = s.waitForExit();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->exitCode, 0);
    EXPECT_EQ(status->signal, 0);
}

// The sysop's terminal window made smaller than 80 x 25 and then larger: the
// door says the size it needs and draws what fits below, then draws its whole
// screen again centred, and the call goes on.
TEST(DoorKit, AResizedConsoleIsToldTheSizeNeededAndThenDrawnAgain) {
    LocalDoor door;
    PtySession& s = door.s();
    const VtScreen& screen = s.console();
    ASSERT_TRUE(s.waitUntil([&] { return screen.findInRow(25, "(LOCAL)") != 0; }));
    s.resizeConsole(60, 20);
    EXPECT_TRUE(s.waitForText("Please make this terminal at least 80 x 25 (it is 60 x 20)."))
        << screen.screenText();
    // The greeting is on row 2 of the full screen; the notice above pushes it down to row 3.
    EXPECT_TRUE(s.waitUntil([&] { return screen.findRow("Hello, Ann") == 3; }))
        << "what fits, below the notice: " << screen.screenText();
    s.resizeConsole(100, 30);
    // Centring 80 x 25 in 100 x 30 leaves 10 columns at the left and 2 rows at the top, so
    // "(LOCAL)" moves from column 52, row 25 to column 62, row 27. The greeting and the name below
    // shift by the same amounts.
    EXPECT_TRUE(s.waitUntil([&] { return screen.findInRow(27, "(LOCAL)") == 62; }))
        << screen.screenText();
    EXPECT_EQ(screen.findRow("Please make this terminal"), 0) << screen.screenText();
    EXPECT_EQ(screen.findRow("Hello, Ann"), 4);
    EXPECT_EQ(screen.findInRow(26, "Ann Lee"), 12);
    s.sendKeys("q");
    const auto status = s.waitForExit();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->exitCode, 0);
    EXPECT_NE(screen.findRow("bye"), 0) << screen.screenText();
}

TEST(DoorKit, TheGamesEndingsGiveTheirExitCodes) {
    struct Case {
        const char* key;
        int exitCode;
        // Text that must still be on the screen after the program has ended. For 'e' it is the
        // echo of the key itself, code 101.
        const char* shown;
    };
    const Case cases[] = {
        {"q", 0, "bye"},
        {"e", 3, "key 101"},
        {"r", 5, "Runtime error 5: access denied (PLAYERS.DAT)"},
        {"#", 1, "Internal error: the driver's deliberate fault"},
    };
    for (const Case& c : cases) {
        LocalDoor door;
        PtySession& s = door.s();
        s.sendKeys(c.key);
        const auto status = s.waitForExit();
        ASSERT_TRUE(status) << c.key;
        EXPECT_EQ(status->exitCode, c.exitCode) << c.key;
        EXPECT_NE(s.console().findRow(c.shown), 0) << s.console().screenText();
        // The console is given back after the runtime error and the internal error too, not just
        // after a normal goodbye.
        expectConsoleGivenBack(s);
    }
}

TEST(DoorKit, AStartUpErrorShowsItsMessageAndEndsWithZero) {
    TempDir dir;
    dir.write("bad.cfg", "WILDCAT\r\n.\r\n");
    struct Case {
        // The command line after the program's name; empty for the case without a configuration
        // file.
        std::vector<std::string> words;
        std::string message;
    };
    const Case cases[] = {
        {{}, "■ ERROR: Config file name not specified on command line!"},
        {{"missing.cfg"}, "■ ERROR: Unable to open file 'missing.cfg'!"},
        {{dir.file("bad.cfg").string()}, "■ Error in configuration--invalid BBS type 'WILDCAT'!"},
    };
    for (const Case& c : cases) {
        PtyOptions o;
        o.arguments = {kDriver};
        o.arguments.insert(o.arguments.end(), c.words.begin(), c.words.end());
        PtySession s(o);
        const auto status = s.waitForExit();
        ASSERT_TRUE(status) << c.message;
        EXPECT_EQ(status->exitCode, 0);
        // The message must start at the top row, so nothing may be drawn above it before the
        // error.
        EXPECT_EQ(s.console().findRow(c.message), 1) << s.console().screenText();
        EXPECT_EQ(s.console().bells(), 2);
        expectConsoleGivenBack(s);
    }
}

TEST(DoorKit, ACallerOnTheLineGetsTheTextAndTypesKeys) {
    TempDir dir;
    // The second line, 2400, is what the status line shows in place of "(LOCAL)", and the greeting
    // takes the first word of the name "CAL LER".
    dir.write("DOOR.SYS",
              "COM1:\r\n2400\r\n8\r\n1\r\nN\r\nY\r\nY\r\nY\r\nY\r\nCAL LER\r\nCITY\r\nPHONE\r\n"
              "PHONE2\r\nPASS\r\n50\r\n16\r\n17\r\n18\r\n44\r\nGR\r\n");
    // The second line names the directory where DOOR.SYS was just written; the local calls above
    // put "." there.
    dir.write("door.cfg", "GAP\r\n" + dir.path().string() + "\r\nThe BBS\r\nThe Sysop\r\n0\r\n");
    PtyOptions o;
    o.arguments = {kDriver, dir.file("door.cfg").string(), "--line", "{line}"};
    o.callerLine = true;
    PtySession s(o);
    ASSERT_TRUE(s.waitForLineText("ready")) << s.line().screenText() << s.console().screenText();
    EXPECT_NE(s.line().findRow("Hello, CAL"), 0);
    // The console is brought up to date when the door waits, after the caller's
    // bytes went out.
    EXPECT_TRUE(s.waitUntil([&] { return s.console().findInRow(25, "(2400)") == 52; }))
        << s.console().screenText();
    // Checked only once the console has its status line, as before that the text could be missing
    // from the line merely because it was not drawn yet.
    EXPECT_EQ(s.line().findRow("Time Left"), 0) << "the status line is the sysop's alone";
    s.sendToLine("x");
    ASSERT_TRUE(s.waitForLineText("key 120"));
    // F9 comes from the sysop's console while the caller is on the line, so the door has to listen
    // to both.
    s.sendKeys("\x1b[20~");
    const auto status = s.waitForExit();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->exitCode, 0);
    expectConsoleGivenBack(s);
}

}  // namespace
}  // namespace zentar::helpers
