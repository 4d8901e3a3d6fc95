// Spins per second of the whole pull as the play loop makes it (draw, the reels and
// the message drawn into video memory through the console interpreter, the win
// meter, settlement and turns; no terminal), of the pure spin without any screen,
// and the net result per unit bet it comes to, for comparison with the exact
// figure of bench_odds_table.
//
//     bench_spin_rate [spins]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "door/console.hpp"
#include "door/door_call.hpp"
#include "door/output.hpp"
#include "game/machine_screen.hpp"
#include "game/machine_table.hpp"
#include "game/spin.hpp"
#include "game/spin_outcome.hpp"
#include "platform/random.hpp"

using namespace zentar;

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const long spins = argc > 1 ? std::atol(argv[1]) : 10'000'000;
    const game::MachineTable table = game::defaultMachineTable();
    platform::SeededRandom random(20240501);

    // The whole pull with its drawing, on the machine screen in a local call.
    const long drawnSpins = spins / 10;
    door::DoorCall call;
    door::Console console;
    console.window.setWindow(platform::kDoorWindow);
    door::Output out{call, console};
    game::drawMachineScreen(out);
    std::int64_t drawnNet = 0;
    std::uint16_t drawnTurns = 50;
    const auto drawnStart = std::chrono::steady_clock::now();
    for (long i = 0; i < drawnSpins; ++i) {
        drawnNet += game::spin(out, table, random, false, drawnTurns, 1);
        if (drawnTurns == 0) drawnTurns = 50;
    }
    const double drawnSeconds = secondsSince(drawnStart);

    // The pure pull, without the screen.
    std::int64_t net = 0;
    std::uint16_t turns = 50;
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < spins; ++i) {
        const game::SpinOutcome outcome = game::drawAndSettle(table, random, 1);
        net += outcome.result;
        turns = game::turnsAfterSpin(turns, outcome);
        if (turns == 0) turns = 50;
    }
    const double pullSeconds = secondsSince(start);

    // The draw alone.
    int drawSink = 0;
    const auto drawStart = std::chrono::steady_clock::now();
    for (long i = 0; i < spins; ++i)
        drawSink += static_cast<int>(game::drawReels(table, random)[2]);
    const double drawSeconds = secondsSince(drawStart);

    // The reading of the line alone, over reels drawn beforehand.
    std::vector<game::Reels> drawn(1 << 16);
    for (game::Reels& reels : drawn)
        reels = game::drawReels(table, random);
    long readings = 0;
    int sink = 0;
    const auto readStart = std::chrono::steady_clock::now();
    for (long i = 0; i < spins; ++i) {
        sink += game::lineCombination(drawn[static_cast<std::size_t>(i) & 0xFFFF]);
        ++readings;
    }
    const double readSeconds = secondsSince(readStart);

    std::printf(
        "spin with drawing to video memory: %ld spins in %.3f s = %.3f million/s, "
        "%.1f ns each (net %+.4f per unit)\n",
        drawnSpins, drawnSeconds, drawnSpins / drawnSeconds / 1e6, drawnSeconds * 1e9 / drawnSpins,
        static_cast<double>(drawnNet) / drawnSpins);
    std::printf(
        "pure spin (draw + settle + turns): %ld spins in %.3f s = %.2f million/s, "
        "%.1f ns each\n",
        spins, pullSeconds, spins / pullSeconds / 1e6, pullSeconds * 1e9 / spins);
    std::printf(
        "draw of five reels alone:          %ld draws in %.3f s = %.2f million/s "
        "(checksum %d)\n",
        spins, drawSeconds, spins / drawSeconds / 1e6, drawSink);
    std::printf(
        "line reading alone:                %ld lines in %.3f s = %.2f million/s "
        "(checksum %d)\n",
        readings, readSeconds, readings / readSeconds / 1e6, sink);
    std::printf("net result per unit bet over these spins: %+.5f (turns left %u)\n",
                static_cast<double>(net) / static_cast<double>(spins), turns);
    return 0;
}
