/*
 * Shows one centred message in colours that stand out, then resets them so that later output does
 * not inherit them.
 */
#include "game/error_line.hpp"

#include "game/screen_helpers.hpp"
#include "platform/pc_colors.hpp"

namespace zentar::game {

namespace {
constexpr int kErrorRow = 20;
}  // namespace

void showErrorLine(door::Output& out, std::string_view text) {
    door::setColor(out, pc::kWhite, pc::kLightRed);
    writeCentered(out, kErrorRow, text);
    door::setColor(out, pc::kWhite, pc::kBlack);
}

}  // namespace zentar::game
