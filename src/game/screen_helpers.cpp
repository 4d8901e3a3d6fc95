/*
 * Draws through door::Output and keeps no state of its own. writeCentered and drawTitleBanner
 * branch on ansiEnabled, because without cursor positioning the layout must come from blanks and
 * line ends.
 */
#include "game/screen_helpers.hpp"
#include "platform/pc_colors.hpp"

#include <algorithm>
#include <string>

namespace zentar::game {

namespace {
constexpr int kLongestBlankRun = 77;
constexpr int kBannerEndRow = 6;
}  // namespace

void writeCentered(door::Output& out, int row, std::string_view text) {
    const int half = static_cast<int>(text.size() / 2);
    if (out.call.ansiEnabled) {
        // A text of 27 bytes has half = 13 and starts at column 28; the ANSI-off branch writes 27
        // blanks, which leads to the same column.
        door::gotoXY(out, std::max(1, 41 - half), row);
        door::writeText(out, text);
    } else {
        door::writeText(out, std::string(static_cast<std::size_t>(std::max(0, 40 - half)), ' '));
        door::writeLine(out, text);
    }
}

void blankBox(door::Output& out, int left, int top, int right, int bottom) {
    // The clamp turns reversed columns into width 0 and cuts a long run: columns 1 to 80 blank
    // only 1 to 77.
    const int width = std::clamp(right - left + 1, 0, kLongestBlankRun);
    if (width == 0) return;
    const std::string blanks(static_cast<std::size_t>(width), ' ');
    for (int row = top; row <= bottom; ++row) {
        door::gotoXY(out, left, row);
        door::writeText(out, blanks);
    }
}

void drawTitleBanner(door::Output& out) {
    door::setColor(out, pc::kBlack, pc::kBlack);
    door::clearScreen(out);
    door::setColor(out, pc::kLightCyan, pc::kBlack);
    writeCentered(out, 1, out.call.programTitle);
    if (out.call.ansiEnabled) {
        door::gotoXY(out, 1, kBannerEndRow);
    } else {
        // writeCentered has ended row 1 already; four more line ends reach row 6.
        for (int row = 2; row < kBannerEndRow; ++row)
            door::writeLine(out, "");
    }
    door::setColor(out, pc::kLightGrey, pc::kBlack);
}

}  // namespace zentar::game
