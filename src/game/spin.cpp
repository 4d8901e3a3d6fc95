#include "game/spin.hpp"

#include <algorithm>

#include "game/machine_screen.hpp"
#include "platform/cp437.hpp"
#include "platform/pc_colors.hpp"

namespace zentar::game {

using namespace platform::literals;

namespace {
constexpr std::string_view kLitSegment = "\x1b[0;31m▓\x1b[1;5m█"_cp437;
constexpr std::string_view kRestingSegment = "\x1b[0;34m║╩"_cp437;
// Where the bell is written: the blank row above the cabinet, in black on black.
constexpr int kBellColumn = 1;
constexpr int kBellRow = 6;
}  // namespace

void showReels(door::Output& out, const Reels& reels) {
    for (std::size_t i = 0; i < kReelCount; ++i) {
        door::gotoXY(out, kReelColumns[i], kReelRow);
        door::writeText(out, symbolText(reels[i]));
    }
    door::setColor(out, pc::kWhite, pc::kBlack);
}

void runWinMeter(door::Output& out, std::uint8_t level, bool soundOn) {
    const int segments = std::min<int>(level, kWinMeterSegments);
    for (int n = 1; n <= segments; ++n) {
        door::gotoXY(out, 2 * n + 10, kWinMeterRow);
        door::writeText(out, kLitSegment);
        if (soundOn) {
            door::setColor(out, pc::kBlack, pc::kBlack);
            door::gotoXY(out, kBellColumn, kBellRow);
            door::writeText(out, "\a");
            door::setColor(out, pc::kWhite, pc::kBlack);
        }
    }
    for (int n = 1; n <= segments; ++n) {
        door::gotoXY(out, 2 * segments - 2 * n + 12, kWinMeterRow);
        door::writeText(out, kRestingSegment);
    }
    door::gotoXY(out, kRestColumn, kRestRow);
}

void showSpin(door::Output& out, const SpinOutcome& outcome, bool soundOn) {
    showReels(out, outcome.reels);
    if (outcome.won()) {
        showMessage(out, outcome.message);
        runWinMeter(out, outcome.meterLevel, soundOn);
    }
    door::gotoXY(out, kRestColumn, kRestRow);
}

std::int32_t spin(door::Output& out, const MachineTable& table, platform::Random& random,
                  bool soundOn, std::uint16_t& turnsLeft, std::int32_t bet) {
    const SpinOutcome outcome = drawAndSettle(table, random, bet);
    turnsLeft = turnsAfterSpin(turnsLeft, outcome);
    showSpin(out, outcome, soundOn);
    return outcome.result;
}

}  // namespace zentar::game
