/*
 * Writes an emulated screen out as SVG text, keeping nothing between calls. screenSvg() goes row
 * by row, first laying down background rectangles and then text elements, so that glyphs end up on
 * top. For each cell it asks pcBackground() and pcForeground(), which swap the two colours for
 * reverse video after the terminal's numbers have been turned into PC ones.
 */
#include "helpers/svg_screen.hpp"

#include <array>

namespace zentar::helpers {

namespace {

constexpr int kCellWidth = 9;
constexpr int kCellHeight = 16;
constexpr int kLightGrey = 7;

// The PC's text-mode palette, by PC colour number.
constexpr std::array<const char*, 16> kPalette = {
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff",
};

// Going byte by byte does not harm UTF-8, since these three ASCII characters never occur inside a
// longer sequence. Quotes stay as they are, so the result belongs in element content, not in an
// attribute.
std::string escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace

namespace {
// The terminal numbers its colours in ANSI order (1 red, 4 blue), the PC the
// other way round (1 blue, 4 red); the bright forms are 8 higher in both.
int pcColourOf(int ansi) {
    constexpr std::array<int, 8> kAnsiToPc = {0, 4, 2, 6, 1, 5, 3, 7};
    // Bit 3 (bright) is carried over and the low three bits are looked up: ANSI 12, bright blue,
    // gives 8 | 1 = 9.
    return (ansi & 8) | kAnsiToPc[static_cast<std::size_t>(ansi & 7)];
}
int plainForeground(const VtCell& cell) {
    // Default (-1), RGB (-2) and palette indexes above 15 all fall back to light grey, or to 15
    // when bold.
    if (cell.foreground < 0 || cell.foreground > 15) return cell.bold ? kLightGrey + 8 : kLightGrey;
    const int colour = pcColourOf(cell.foreground);
    // OR rather than adding 8, so a colour that is bright already stays in range: ANSI 1 in bold
    // becomes 4 | 8 = 12, and ANSI 9 in bold is 12 as well.
    return cell.bold ? colour | 8 : colour;
}
int plainBackground(const VtCell& cell) {
    return cell.background < 0 || cell.background > 15 ? 0 : pcColourOf(cell.background);
}
}  // namespace

int pcForeground(const VtCell& cell) {
    // Bold is applied before the swap, so a bold reversed cell in default colours is black on
    // bright white.
    return cell.reverse ? plainBackground(cell) : plainForeground(cell);
}

int pcBackground(const VtCell& cell) {
    return cell.reverse ? plainForeground(cell) : plainBackground(cell);
}

std::string pcColourHex(int colour) {
    // at() throws std::out_of_range for a colour outside 0 to 15; a negative one becomes a huge
    // index and throws too.
    return kPalette.at(static_cast<std::size_t>(colour));
}

std::string screenSvg(const VtScreen& screen, const std::string& title) {
    const int width = screen.columns() * kCellWidth;
    const int height = screen.rows() * kCellHeight;
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) +
                      "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " +
                      std::to_string(width) + " " + std::to_string(height) + "\">\n";
    svg += "<title>" + escaped(title) + "</title>\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"" + pcColourHex(0) + "\"/>\n";
    svg +=
        "<g font-family=\"'DejaVu Sans Mono', 'Liberation Mono', monospace\" font-size=\"15\" "
        "xml:space=\"preserve\">\n";
    for (int row = 1; row <= screen.rows(); ++row) {
        const int y = (row - 1) * kCellHeight;
        // Backgrounds first, in runs of one colour.
        for (int column = 1; column <= screen.columns();) {
            const int colour = pcBackground(screen.cell(column, row));
            int end = column;
            // The column test also ends the loop: past the edge cell() returns a default blank,
            // whose black background would prolong a black run for ever.
            while (end <= screen.columns() && pcBackground(screen.cell(end, row)) == colour)
                ++end;
            // Black needs no rectangle, as the one over the whole picture already shows there.
            if (colour != 0) {
                svg += "<rect x=\"" + std::to_string((column - 1) * kCellWidth) + "\" y=\"" +
                       std::to_string(y) + "\" width=\"" +
                       std::to_string((end - column) * kCellWidth) + "\" height=\"" +
                       std::to_string(kCellHeight) + "\" fill=\"" + pcColourHex(colour) + "\"/>\n";
            }
            column = end;
        }
        // Then the glyphs, in runs of one colour without blanks at either end.
        for (int column = 1; column <= screen.columns();) {
            const VtCell first = screen.cell(column, row);
            if (first.text == " ") {
                ++column;
                continue;
            }
            const int colour = pcForeground(first);
            std::string run;
            int end = column;
            int lastGlyph = column;
            std::string pendingBlanks;
            while (end <= screen.columns()) {
                const VtCell cell = screen.cell(end, row);
                if (cell.text == " ") {
                    // Blanks are held until a glyph of the same colour follows, whatever their own
                    // colour. Cells "A B " give the run "A B", with lastGlyph on the B.
                    pendingBlanks += ' ';
                } else if (pcForeground(cell) == colour) {
                    run += pendingBlanks + cell.text;
                    pendingBlanks.clear();
                    lastGlyph = end;
                } else {
                    break;
                }
                ++end;
            }
            const int cells = lastGlyph - column + 1;
            // The baseline lies 4 pixels above the cell's bottom. A run from column 3 to 5 starts
            // at x 18 and is stretched to 3 * 9 = 27 pixels.
            svg += "<text x=\"" + std::to_string((column - 1) * kCellWidth) + "\" y=\"" +
                   std::to_string(y + kCellHeight - 4) + "\" fill=\"" + pcColourHex(colour) +
                   "\" textLength=\"" + std::to_string(cells * kCellWidth) +
                   "\" lengthAdjust=\"spacingAndGlyphs\">" + escaped(run) + "</text>\n";
            // Continues after the last glyph, not at `end`; the first cell is always part of its
            // own run, so each round moves forward.
            column = lastGlyph + 1;
        }
    }
    svg += "</g>\n</svg>\n";
    return svg;
}

}  // namespace zentar::helpers
