#include "game/error_line.hpp"

#include "game/screen_helpers.hpp"

namespace zentar::game {

namespace {
constexpr int kErrorRow = 20;
}  // namespace

void showErrorLine(door::Output& out, std::string_view text) {
    door::setColor(out, 15, 12);
    writeCentered(out, kErrorRow, text);
    door::setColor(out, 15, 0);
}

}  // namespace zentar::game
