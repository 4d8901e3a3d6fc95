#include "door/changed_cells.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "door/output.hpp"
#include "door/remote_output_fixture.hpp"
#include "door/text_attribute.hpp"

namespace zentar::door {
namespace {

class ChangedCells : public RemoteOutput {
  protected:
    // The console's cells from column `from` to `to` of `row`.
    std::string cells(int from, int to, int row) const {
        std::string text;
        for (int column = from; column <= to; ++column)
            text += static_cast<char>(console.video.character(column, row));
        return text;
    }
};

// Only the cells that differ from what the caller's screen shows are sent, close
// runs as one; the cells hold the text afterwards, as the console shows.
TEST_F(ChangedCells, WriteChangesSendsWhatDiffers) {
    const struct {
        const char* what;
        const char* shown;
        int shownColour;
        const char* text;
        const char* sent;
    } cases[] = {
        {"nothing differs", "$100  ", 7, "$100  ", ""},
        // The cells before it written again are fewer bytes than the move.
        {"one cell", "$100  ", 7, "$101  ", "$101"},
        {"three same cells between are written again", "abcdefgh", 7, "XbcdXfgh", "XbcdX"},
        {"four are stepped over", "abcdefgh", 7, "XbcdeXgh", "X\x1b[4CX"},
        {"past the end of what is known", "$99", 7, "$100", "$100"},
        {"a shorter text leaves the rest", "$1000", 7, "$999", "$999"},
        {"nothing known", "", 7, "ab", "ab"},
        {"the same characters in another colour", "ab", 3, "ab", "ab"},
        {"an escape byte: all of it", "ab", 7, "a\x1b[31mb", "a\x1b[31mb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clearScreen(out);
        setColor(out, c.shownColour, 0);
        gotoXY(out, 10, 5);
        writeText(out, c.shown);
        setColor(out, 7, 0);
        gotoXY(out, 10, 5);
        writeText(out, "");
        clearSent();
        writeChanges(out, 10, 5, c.text);
        EXPECT_EQ(sent(), c.sent);
        const std::string text = c.text, shown = c.shown;
        if (text.find('\x1b') != std::string::npos) continue;
        const std::string expected = text + shown.substr(std::min(shown.size(), text.size()));
        EXPECT_EQ(cells(10, 9 + static_cast<int>(expected.size()), 5), expected);
    }
}

TEST_F(ChangedCells, OnlyWhereTheCallersColourAndCursorAreFollowed) {
    EXPECT_TRUE(changesOnly(out));
    out.caller.setTracking(true, false);
    EXPECT_FALSE(changesOnly(out));
    out.caller.setTracking(false, true);
    EXPECT_FALSE(changesOnly(out));
    out.caller.setTracking(true, true);
    call.ansiEnabled = false;
    EXPECT_FALSE(changesOnly(out));
    call.ansiEnabled = true;
    call.baudRate = 0;
    EXPECT_FALSE(changesOnly(out));
}

// Colours with one of the terminal's own defaults go as the reset and what is set
// on top of it; both set, as setColor's attribute.
TEST_F(ChangedCells, SetColoursGivesTheAttributeOrTheResetForm) {
    setColours(out, TerminalColours{1, 0, true, false});
    writeText(out, "x");
    EXPECT_EQ(sent(), "\x1b[0;1;31;40mx");
    EXPECT_EQ(textAttribute(console), 0x0C);
    clearSent();
    setColours(out, TerminalColours{-1, -1, true, false});
    writeText(out, "y");
    EXPECT_EQ(sent(), "\x1b[0;1my");
    EXPECT_EQ(textAttribute(console), 0x0F);
    clearSent();
    setColours(out, TerminalColours{6, -1, false, true});
    EXPECT_EQ(sent(), "\x1b[0;5;36m");
    EXPECT_EQ(textAttribute(console), 0x83);
}

}  // namespace
}  // namespace zentar::door
