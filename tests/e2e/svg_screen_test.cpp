// The README pictures' drawing: terminal colours to the PC's, and the SVG cells.

#include "helpers/svg_screen.hpp"

#include <gtest/gtest.h>

#include <string>

#include "helpers/vt_screen.hpp"

namespace zentar::helpers {
namespace {

// Feeds escape sequences to a VtScreen and checks what is derived from its cells. The first test
// reads one cell's PC colour numbers; the second searches a small screen's SVG for exact
// fragments, so attribute order and spacing matter too.
TEST(SvgScreen, TerminalColoursBecomeThePcColours) {
    // Red and blue swap numbers between ANSI and the PC, and bold adds 8 to the foreground: "1;33"
    // goes from 3 to 6 to 14. Reverse video swaps the pair, giving 0 on 2 for "7;32".
    const struct {
        const char* sgr;
        int foreground;
        int background;
    } cases[] = {
        {"", 7, 0},         {"31", 4, 0},      {"34;41", 1, 4}, {"1;33", 14, 0},
        {"1;36;44", 11, 1}, {"0;30;47", 0, 7}, {"7;32", 0, 2},  {"1;37;46", 15, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sgr);
        // A new screen per case keeps earlier attributes out and puts the X at row 1, column 1.
        VtScreen screen(80, 25);
        screen.feed(std::string("\x1b[") + c.sgr + "mX");
        const VtCell cell = screen.cell(1, 1);
        EXPECT_EQ(pcForeground(cell), c.foreground);
        EXPECT_EQ(pcBackground(cell), c.background);
    }
}

TEST(SvgScreen, CellsBecomeBackgroundRunsAndGlyphRuns) {
    VtScreen screen(10, 2);
    // Row 1: "ab" bright yellow on blue, a blank, then "─┐" in red on black.
    screen.feed("\x1b[1;33;44mab\x1b[0m \x1b[31m\xe2\x94\x80\xe2\x94\x90");
    const std::string svg = screenSvg(screen, "a <test>");
    // Each cell is 9 by 16 units: 10 columns give 90, 2 rows give 32.
    EXPECT_NE(svg.find("width=\"90\" height=\"32\""), std::string::npos) << svg;
    EXPECT_NE(svg.find("<title>a &lt;test&gt;</title>"), std::string::npos);
    EXPECT_NE(svg.find("<rect x=\"0\" y=\"0\" width=\"18\" height=\"16\" fill=\"#0000aa\"/>"),
              std::string::npos)
        << svg;
    EXPECT_NE(svg.find("<text x=\"0\" y=\"12\" fill=\"#ffff55\" textLength=\"18\" "
                       "lengthAdjust=\"spacingAndGlyphs\">ab</text>"),
              std::string::npos)
        << svg;
    // Three cells precede this run, so x is 3 * 9 = 27. Its length counts two cells, not the six
    // UTF-8 bytes.
    EXPECT_NE(svg.find("<text x=\"27\" y=\"12\" fill=\"#aa0000\" textLength=\"18\" "
                       "lengthAdjust=\"spacingAndGlyphs\">─┐</text>"),
              std::string::npos)
        << svg;
}

}  // namespace
}  // namespace zentar::helpers
