// The end-to-end harness proven on programs whose behaviour is known (the
// system shell), before the door's own tests rely on it.

#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>

#include "helpers/pty_session.hpp"
#include "helpers/temp_dir.hpp"
#include "helpers/vt_screen.hpp"

namespace zentar::helpers {
namespace {

// Runs small shell scripts with predictable output in a pseudo-terminal session and checks what
// the session reports about them. Constructing a PtySession starts the program; a test then waits
// for a text or for the exit before it reads cells, files or the status, because the program runs
// as its own process and its output arrives at its own pace. The VtScreen tests feed bytes
// straight to an emulator with no program behind it. Screen columns and rows count from 1, and a
// search that finds nothing gives 0.
PtyOptions shell(std::string script) {
    PtyOptions o;
    // With -c, the argument after the script becomes $0, so the closing "sh" fills that place and
    // anything a test appends arrives as $1.
    o.arguments = {"/bin/sh", "-c", std::move(script), "sh"};
    return o;
}

// A program's output reaches the emulator in whatever pieces the terminal reads
// it in; a box-drawing character split between two pieces shows as itself.
TEST(VtScreen, CharactersSplitBetweenWritesShowAsWhenWrittenWhole) {
    std::string rows;
    for (int r = 0; r < 4; ++r) {
        // Column 1 is a space, the bar is in column 2, the 76 dashes fill 3 to 78 and the corner
        // lands in 79, which the assertions on row 4 rely on.
        rows += "\x1b[1;37m │";
        for (int i = 0; i < 76; ++i)
            rows += "─";
        rows += "┘\x1b[0m \r\n";
    }
    VtScreen whole(80, 25);
    whole.feed(rows);
    ASSERT_EQ(whole.findInRow(4, "│───"), 2);
    ASSERT_EQ(whole.findInRow(4, "┘"), 79);
    // The box characters take three bytes each in UTF-8, so pieces of 1 or 2 bytes are sure to cut
    // them. The four rows come to 996 bytes, so 1000 sends everything in one write.
    for (std::size_t piece : {1, 2, 5, 7, 64, 1000}) {
        VtScreen pieces(80, 25);
        for (std::size_t at = 0; at < rows.size(); at += piece)
            pieces.feed(std::string_view(rows).substr(at, piece));
        EXPECT_EQ(pieces.screenText(), whole.screenText()) << piece;
    }
}

TEST(PtySession, TextColourKeysAndExitCode) {
    PtySession s(shell(
        R"(printf '\033[31mhello\033[0m \033[1;44;93mbold\033[5mblink\033[0m'; read x; echo "got:$x"; exit 3)"));
    ASSERT_TRUE(s.waitForText("hello boldblink")) << s.console().screenText();
    EXPECT_EQ(s.console().findInRow(1, "hello"), 1);
    EXPECT_EQ(s.console().cell(1, 1).text, "h");
    EXPECT_EQ(s.console().cell(1, 1).foreground, 1);   // red
    EXPECT_EQ(s.console().cell(6, 1).foreground, -1);  // reset to the default
    const VtCell bold = s.console().cell(7, 1);
    EXPECT_EQ(bold.text, "b");
    EXPECT_TRUE(bold.bold);
    EXPECT_EQ(bold.foreground, 11);  // bright yellow
    EXPECT_EQ(bold.background, 4);   // blue
    EXPECT_FALSE(bold.blink);
    // "hello " fills columns 1 to 6 and "bold" 7 to 10, so "blink" starts at 11 and ends at 15,
    // leaving the cursor in 16.
    EXPECT_TRUE(s.console().cell(11, 1).blink);
    EXPECT_EQ(s.console().cursorRow(), 1);
    EXPECT_EQ(s.console().cursorColumn(), 16);

    // The shell's read needs a newline; the terminal's input processing makes one from the
    // carriage return.
    s.sendKeys("ok\r");
    ASSERT_TRUE(s.waitForText("got:ok")) << s.console().screenText();
    const auto status = s.waitForExit();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->exitCode, 3);
    EXPECT_EQ(status->signal, 0);
}

TEST(PtySession, ProgramSeesAControllingTerminalOfTheGivenSize) {
    PtySession s(shell("stty size; tty; exit 0"));
    ASSERT_TRUE(s.waitForExit());
    // stty prints rows before columns, the reverse of the order VtScreen's constructor takes.
    EXPECT_EQ(s.console().findRow("25 80"), 1) << s.console().screenText();
    EXPECT_EQ(s.console().findRow("/dev/pts/"), 2) << s.console().screenText();

    PtyOptions small = shell("stty size; exit 0");
    small.columns = 60;
    small.rows = 20;
    PtySession t(small);
    ASSERT_TRUE(t.waitForExit());
    EXPECT_EQ(t.console().findRow("20 60"), 1) << t.console().screenText();
    EXPECT_EQ(t.console().columns(), 60);
}

TEST(PtySession, WorkingDirectoryAndEnvironment) {
    TempDir dir;
    // The relative file name shows which directory the program started in, and printf '%s' adds no
    // newline, so the file holds the bare value.
    PtyOptions o = shell(R"(printf '%s' "$ZENTAR_X" > out.txt; exit 0)");
    o.workingDirectory = dir.path().string();
    o.environment = {"ZENTAR_X=node 2"};
    PtySession s(o);
    ASSERT_TRUE(s.waitForExit());
    EXPECT_EQ(dir.read("out.txt"), "node 2");
}

TEST(PtySession, CallerLineIsASecondTerminalReadAsCp437) {
    // The program writes CP437 box characters and a colour to the line, reads
    // the caller's answer from it, and reports on its console.
    PtyOptions o = shell(
        R"(printf '\033[32m\263\315\315\263\033[0m' > "$1"; read x < "$1"; echo "caller:$x"; exit 0)");
    // The session replaces this placeholder with the second terminal's path, which the script
    // opens as $1.
    o.arguments.push_back("{line}");
    o.callerLine = true;
    PtySession s(o);
    EXPECT_NE(s.linePath().find("/dev/pts/"), std::string::npos);
    ASSERT_TRUE(s.waitForLineText("│══│")) << s.line().screenText();
    EXPECT_EQ(s.line().cell(1, 1).foreground, 2);
    // The raw bytes stay available beside the decoded screen: octal 263 and 315 in the script are
    // B3h and CDh here.
    EXPECT_EQ(s.lineBytes(), "\x1b[32m\xb3\xcd\xcd\xb3\x1b[0m");
    s.sendToLine("hi\n");
    ASSERT_TRUE(s.waitForText("caller:hi")) << s.console().screenText();
    ASSERT_TRUE(s.waitForExit());
}

TEST(PtySession, ClosingTheConsoleHangsTheProgramUp) {
    TempDir dir;
    PtyOptions o =
        shell(R"(trap 'echo hup > ended.txt; exit 5' HUP; echo ready; while :; do read x; done)");
    o.workingDirectory = dir.path().string();
    PtySession s(o);
    // The script prints "ready" after setting its trap, so a hang-up sent from here on cannot
    // arrive before the handler exists.
    ASSERT_TRUE(s.waitForText("ready"));
    s.hangUp();
    const auto status = s.waitForExit();
    ASSERT_TRUE(status);
    // Exit code 5 comes from the trap; a shell killed by the signal would report a signal instead.
    EXPECT_EQ(status->exitCode, 5);
    EXPECT_EQ(dir.read("ended.txt"), "hup\n");
    EXPECT_EQ(s.console().findRow("ready"), 1);  // the last screen is still there to read
}

TEST(PtySession, TellsWhetherTheProgramLeftTheTerminalAsItFoundIt) {
    PtySession polite(shell(R"(saved=$(stty -g); stty raw -echo; stty "$saved"; exit 0)"));
    ASSERT_TRUE(polite.waitForExit());
    EXPECT_TRUE(polite.consoleModeRestored());

    PtySession rude(shell("stty raw -echo; exit 0"));
    ASSERT_TRUE(rude.waitForExit());
    ASSERT_TRUE(rude.consoleMode());
    // stty raw clears ICANON, and this script exits without putting it back.
    EXPECT_EQ(rude.consoleMode()->c_lflag & ICANON, 0u);
    EXPECT_FALSE(rude.consoleModeRestored());
}

TEST(PtySession, SignalsAndKillsAreReported) {
    PtySession s(shell("echo ready; while :; do read x; done"));
    ASSERT_TRUE(s.waitForText("ready"));
    s.sendSignal(SIGTERM);
    const auto status = s.waitForExit();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->signal, SIGTERM);
}

TEST(PtySession, WaitsGiveUpAtTheirTimeLimit) {
    PtySession s(shell("echo ready; read x; exit 0"));
    EXPECT_FALSE(s.waitForText("never shown", 100));
    EXPECT_FALSE(s.waitForExit(100));
    // Running out of time leaves the program alive, still blocked in its read.
    EXPECT_FALSE(s.exited());
}

TEST(PtySession, AProgramThatCannotStartThrows) {
    PtyOptions o;
    o.arguments = {"/nonexistent/program"};
    // A failed start surfaces from the constructor, so no session exists to ask for a status.
    EXPECT_THROW(PtySession{o}, std::runtime_error);
    PtyOptions d = shell("exit 0");
    d.workingDirectory = "/nonexistent/dir";
    EXPECT_THROW(PtySession{d}, std::runtime_error);
}

TEST(PtySession, QueriesAreAnsweredLikeARealTerminal) {
    // A program that asks for the cursor position gets the emulator's answer.
    PtySession s(shell(
        R"(stty raw -echo; printf '\033[5;7H\033[6n'; dd bs=1 count=6 2>/dev/null | od -c | head -1; stty sane; exit 0)"));
    // This wait must also read output and send the reply back, as no other call serves the session
    // while dd blocks for its six bytes: ESC [ 5 ; 7 R. Raw mode lets them through without a
    // newline.
    ASSERT_TRUE(s.waitForExit());
    EXPECT_NE(s.console().screenText().find("[   5   ;   7   R"), std::string::npos)
        << s.console().screenText();
}

TEST(VtScreen, Cp437FormFeedClearsAndHighBytesAreGlyphs) {
    VtScreen screen(80, 25, VtEncoding::cp437);
    // The form feed also returns the cursor to the top left, so the two glyphs land in columns 1
    // and 2 of row 1; the final 07h rings the bell.
    screen.feed("junk\r\n\x0c\x9b\xdb\x07");
    EXPECT_EQ(screen.textAt(1, 1, 2), "¢█");  // 9Bh is a glyph, not a control sequence introducer
    EXPECT_EQ(screen.findRow("junk"), 0);
    EXPECT_EQ(screen.bells(), 1);
}

TEST(VtScreen, CursorVisibilityAndAlternateScreen) {
    VtScreen screen(80, 25);
    EXPECT_TRUE(screen.cursorVisible());
    screen.feed("\x1b[?25l");
    EXPECT_FALSE(screen.cursorVisible());
    // Mode 1049 switches to a separate blank screen, so "main" disappears here and comes back when
    // the mode is reset.
    screen.feed("main\x1b[?1049h");
    EXPECT_TRUE(screen.altScreen());
    EXPECT_EQ(screen.findRow("main"), 0);
    screen.feed("\x1b[?1049l\x1b[?25h");
    EXPECT_FALSE(screen.altScreen());
    EXPECT_TRUE(screen.cursorVisible());
    EXPECT_EQ(screen.findRow("main"), 1);
}

TEST(TempDir, MadeFreshAndRemovedWithItsContents) {
    std::filesystem::path where;
    {
        TempDir dir;
        where = dir.path();
        EXPECT_TRUE(std::filesystem::is_directory(where));
        EXPECT_TRUE(std::filesystem::is_empty(where));
        // The explicit length keeps the zero byte and what follows it; the write also has to
        // create the NWORK directory.
        dir.write("NWORK/DOORS.TMP", std::string("a\0b", 3));
        EXPECT_TRUE(dir.exists("NWORK/DOORS.TMP"));
        EXPECT_EQ(dir.read("NWORK/DOORS.TMP"), std::string("a\0b", 3));
        EXPECT_THROW(dir.read("missing"), std::runtime_error);
    }
    // The path was copied out of the inner scope, whose end destroyed the TempDir.
    EXPECT_FALSE(std::filesystem::exists(where));
}

}  // namespace
}  // namespace zentar::helpers
