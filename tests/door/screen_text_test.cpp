#include "door/screen_text.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "door/output.hpp"
#include "door/remote_output_fixture.hpp"
#include "helpers/vt_screen.hpp"
#include "platform/cp437.hpp"
#include "platform/pc_colors.hpp"

namespace zentar::door {
namespace {

using namespace platform::literals;

// A table's bytes are made when it is compiled, in full.
constexpr auto kSign = std::to_array<TextStep>(
    {right(3), kReset | foreground(pc::kYellow), "╔═"_cp437, left(1), background(pc::kBlue)});
static_assert(fixedText<kSign>() == "\x1b[3C\x1b[0;1;33m\xc9\xcd\x1b[D\x1b[44m");

TEST(ColourBytes, NameOnlyWhatTheChangeSets) {
    const struct {
        ColourChange change;
        const char* bytes;
    } cases[] = {
        {{}, ""},
        {kReset, "\x1b[0m"},
        {foreground(pc::kCyan), "\x1b[36m"},
        {foreground(pc::kLightCyan), "\x1b[1;36m"},
        {kReset | kBright, "\x1b[0;1m"},
        {kBlink | foreground(pc::kMagenta), "\x1b[5;35m"},
        {kBright | kBlink, "\x1b[1;5m"},
        {kReset | foreground(pc::kBlue) | background(pc::kBlue), "\x1b[0;34;44m"},
        {foreground(pc::kLightGrey) | background(pc::kBlack), "\x1b[37;40m"},
        {foreground(pc::kRed) | foreground(pc::kGreen), "\x1b[32m"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(colourBytes(c.change), c.bytes) << c.bytes;
}

// A remote call with ANSI on, on a memory line; what the caller received is read
// through an independent terminal emulator.
class ScreenText : public RemoteOutput {
  protected:
    // The caller's screen after what was sent.
    helpers::VtScreen& callerScreen() {
        caller.feed(sent());
        line.clearSent();
        return caller;
    }

    helpers::VtScreen caller{80, 24, helpers::VtEncoding::cp437};
};

// Each colour step keeps what it does not name, on both screens: the caller's
// terminal keeps its own default colours after a reset, which the console shows
// as light grey on black.
TEST_F(ScreenText, AColourStepKeepsWhatItDoesNotName) {
    constexpr auto kSteps = std::to_array<TextStep>({
        kReset | foreground(pc::kLightGreen), "a"_cp437,  // bright green
        foreground(pc::kCyan), "b"_cp437,                 // still bright
        background(pc::kBlue), "c"_cp437,                 // on blue
        kReset, "d"_cp437,                                // the defaults
        kBlink | foreground(pc::kRed), "e"_cp437,         // red, blinking
    });
    drawText(out, kSteps);
    const struct {
        std::uint8_t console;
        int foreground, background;
        bool bold, blink;
    } expected[] = {
        {0x0A, 2, -1, true, false},   {0x0B, 6, -1, true, false}, {0x1B, 6, 4, true, false},
        {0x07, -1, -1, false, false}, {0x84, 1, -1, false, true},
    };
    const helpers::VtScreen& screen = callerScreen();
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const auto& e = expected[i];
        EXPECT_EQ(console.video.character(1 + i, 1), 'a' + i);
        EXPECT_EQ(console.video.attribute(1 + i, 1), e.console);
        const helpers::VtCell cell = screen.cell(1 + i, 1);
        EXPECT_EQ(cell.text, std::string(1, static_cast<char>('a' + i)));
        EXPECT_EQ(cell.foreground, e.foreground);
        EXPECT_EQ(cell.background, e.background);
        EXPECT_EQ(cell.bold, e.bold);
        EXPECT_EQ(cell.blink, e.blink);
    }
}

// Every line ends as writeLine ends it; what follows the last line end stays on
// its row with the cursor after it. A step of the cursor passes over the cells.
TEST_F(ScreenText, LinesEndWhereTheTableEndsThem) {
    constexpr auto kSteps = std::to_array<TextStep>({
        "one"_cp437,
        kLineEnd,
        right(4),
        "two"_cp437,
        left(2),
        "W"_cp437,
        kLineEnd,
        " "_cp437,
        kLineEnd,
        right(1),
        "end"_cp437,
    });
    drawText(out, kSteps);
    const helpers::VtScreen& screen = callerScreen();
    for (const auto& [row, text] :
         {std::pair{1, "one    "}, {2, "    tWo"}, {3, "       "}, {4, " end   "}}) {
        EXPECT_EQ(screen.textAt(1, row, 7), text) << row;
        std::string shown;
        for (int column = 1; column <= 7; ++column)
            shown += static_cast<char>(console.video.character(column, row));
        EXPECT_EQ(shown, text) << row;
    }
    EXPECT_EQ(screen.cursorColumn(), 5);
    EXPECT_EQ(screen.cursorRow(), 4);
    EXPECT_EQ(console.window.column(), 5);
    EXPECT_EQ(console.window.row(), 4);
}

// Without ANSI the caller gets the texts and the line ends alone.
TEST_F(ScreenText, WithoutAnsiOnlyTheTextsAndLineEndsGo) {
    call.ansiEnabled = false;
    constexpr auto kSteps = std::to_array<TextStep>({
        right(9),
        kReset | foreground(pc::kWhite),
        "Main"_cp437,
        background(pc::kBlue),
        kLineEnd,
        left(1),
        "Menu"_cp437,
    });
    drawText(out, kSteps);
    EXPECT_EQ(sent(), "Main\r\nMenu");
}

}  // namespace
}  // namespace zentar::door
