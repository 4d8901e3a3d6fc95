// --utf8: the caller's terminal reads UTF-8 and shows the glyphs the CP437
// console shows; the console itself and its keys are unchanged.

#include <gtest/gtest.h>

#include <string>

#include "helpers/call_ending.hpp"
#include "helpers/pty_session.hpp"
#include "helpers/temp_dir.hpp"

namespace zentar::helpers {
namespace {

// Runs the slots door in a pseudo-terminal with --utf8 and reads the screens it draws. The first
// test gives it a caller's line, decoded as UTF-8, and compares that screen with the local
// console's row by row. The second has no line, and checks that a name with accented letters typed
// at the console shows there intact. Both wait for the menu's text before sending further keys,
// and end by leaving with Escape.
constexpr int kWaitMs = 10'000;

// A caller on COM1 at 38400 with an ANSI terminal.
const std::string kDoorSys =
    "COM1:\r\n38400\r\n8\r\n1\r\n38400\r\nY\r\nY\r\nY\r\nY\r\nJohn Doe\r\nSpringfield\r\n"
    "555-1234\r\n555-1234\r\nsecret\r\n50\r\n3\r\n01/01/26\r\n2640\r\n44\r\nGR\r\n25\r\n";

std::string config() {
    return "GAP\r\n.\r\nThe BBS\r\nThe "
           "Sysop\r\n0\r\n\r\n50\r\n30\r\nTIME\r\n120\r\nZENTAR\r\n500\r\n";
}

TEST(Utf8Caller, TheMachineScreenShowsTheConsolesGlyphs) {
    TempDir dir;
    dir.write("zentar.cfg", config());
    dir.write("DOOR.SYS", kDoorSys);
    PtyOptions o;
    o.arguments = {ZENTAR_SLOTS_BIN, "zentar.cfg", "--line", "{line}", "--utf8"};
    o.workingDirectory = dir.path().string();
    o.callerLine = true;
    o.lineEncoding = VtEncoding::utf8;
    PtySession s(o);
    ASSERT_TRUE(s.waitForLineText("turns left today", kWaitMs)) << s.line().screenText();
    s.sendToLine("p");
    ASSERT_TRUE(s.waitUntil(
        [&] {
            return s.line().textAt(60, 17, 6) == "POINTS" &&
                   s.console().textAt(60, 17, 6) == "POINTS";
        },
        kWaitMs))
        << s.line().screenText();
    // The machine is drawn on both in turn: wait until the caller's screen has
    // caught up with the console's.
    const auto sameMachine = [&] {
        for (int row = 1; row <= 23; ++row)
            if (s.line().rowText(row) != s.console().rowText(row)) return false;
        return true;
    };
    EXPECT_TRUE(s.waitUntil(sameMachine, kWaitMs));
    int boxRows = 0;
    for (int row = 1; row <= 23; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(s.line().rowText(row), s.console().rowText(row));
        if (s.line().rowText(row).find("═") != std::string::npos) ++boxRows;
    }
    EXPECT_GT(boxRows, 0) << "the machine's frame is drawn in box characters";
    s.sendToLine("\x1b");
    ASSERT_TRUE(s.waitForLineText("turns left today", kWaitMs));
    expectEscapeEndsTheCall(s, true);
}

TEST(Utf8Caller, ANameTypedAtTheLocalConsoleIsNotTheCallers) {
    TempDir dir;
    dir.write("zentar.cfg", config());
    PtyOptions o;
    o.arguments = {ZENTAR_SLOTS_BIN, "zentar.cfg", "LOCAL", "--utf8"};
    o.workingDirectory = dir.path().string();
    PtySession s(o);
    ASSERT_TRUE(s.waitForText("Please enter your name", kWaitMs)) << s.console().screenText();
    // Six characters but eight bytes in UTF-8, as ë and Ç take two each; read byte by byte, the
    // name would not match in row 24.
    s.sendKeys("Zoë Ça\r");
    ASSERT_TRUE(s.waitForText("turns left today", kWaitMs)) << s.console().screenText();
    EXPECT_TRUE(s.waitUntil([&] { return s.console().findInRow(24, "Zoë Ça") == 2; }, kWaitMs))
        << s.console().screenText();
    expectEscapeEndsTheCall(s);
}

}  // namespace
}  // namespace zentar::helpers
