// Prints the exact odds of a machine table: for the default table, or for the
// MACHINE.DAT named on the command line, each paying combination's probability
// over all 8^5 = 32 768 reel outcomes, the hit rate, the expected free turns and
// the expected net result per unit bet (a win keeps the bet and adds bet x pays,
// a loss takes the bet).
//
//     bench_odds_table [MACHINE.DAT]

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "game/machine_table.hpp"
#include "game/spin_outcome.hpp"
#include "platform/cp437.hpp"

using namespace zentar;
using Wide = __int128;

namespace {

std::string wideText(Wide v) {
    if (v == 0) return "0";
    const bool negative = v < 0;
    unsigned __int128 u =
        negative ? static_cast<unsigned __int128>(-v) : static_cast<unsigned __int128>(v);
    std::string digits;
    while (u != 0) {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(u % 10)));
        u /= 10;
    }
    return negative ? "-" + digits : digits;
}

long double ratio(Wide num, Wide den) {
    return static_cast<long double>(num) / static_cast<long double>(den);
}

}  // namespace

int main(int argc, char** argv) {
    game::MachineTable table = game::defaultMachineTable();
    std::string source = "the default table";
    if (argc > 1) {
        std::ifstream in(argv[1], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", argv[1]);
            return 1;
        }
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        table = game::parseMachineText(bytes);
        source = argv[1];
    }

    const game::DrawRange range = game::drawRange(table);
    const auto counts = game::drawCounts(range);
    std::printf("Odds of %s\n", source.c_str());
    std::printf("weightTotal %u as stored, %u drawn over; draw values per symbol",
                table.weightTotal, range.total);
    for (std::size_t s = 0; s < counts.size(); ++s)
        std::printf(" %u", counts[s]);
    std::printf("\n\n");

    std::array<Wide, game::kComboCount + 1> ways{};  // [0] = losing lines
    Wide all = 0;
    game::Reels reels{};
    for (int n = 0; n < 32768; ++n) {
        Wide w = 1;
        for (int i = 0; i < game::kReelCount; ++i) {
            const int s = (n >> (3 * (game::kReelCount - 1 - i))) & 7;
            reels[static_cast<std::size_t>(i)] = static_cast<game::ReelSymbol>(s);
            w *= counts[static_cast<std::size_t>(s)];
        }
        ways[static_cast<std::size_t>(game::lineCombination(reels))] += w;
        all += w;
    }

    std::printf("%-3s %-15s %6s %6s %26s %12s %14s %12s\n", "#", "combination", "pays", "turns",
                "ways", "probability", "one in", "pays x p");
    Wide payNumerator = 0;
    Wide turnNumerator = 0;
    Wide hits = 0;
    for (int k = 1; k <= game::kComboCount; ++k) {
        const game::PayCombo& combo = table.combo(k);
        const Wide w = ways[static_cast<std::size_t>(k)];
        hits += w;
        payNumerator += w * combo.pays;
        turnNumerator += w * combo.turns;
        const long double p = ratio(w, all);
        std::printf("%-3d %-15s %6d %6d %26s %11.6Lf%% %14.1Lf %12.6Lf\n", k,
                    std::string(game::comboName(k)).c_str(), combo.pays, combo.turns,
                    wideText(w).c_str(), 100 * p, w == 0 ? 0.0L : 1 / p, p * combo.pays);
    }
    const Wide losses = ways[0];
    const Wide net = payNumerator - losses;
    std::printf("%-3s %-15s %6s %6s %26s %11.6Lf%%\n\n", "-", "losing line", "-1", "-1",
                wideText(losses).c_str(), 100 * ratio(losses, all));

    std::printf("outcomes weighed:        %s (all 32768 reel lines over %u^5)\n",
                wideText(all).c_str(), range.total);
    std::printf("hit rate:                %.6Lf%%  (%s / %s)\n", 100 * ratio(hits, all),
                wideText(hits).c_str(), wideText(all).c_str());
    std::printf("expected net per unit bet: %+.6Lf  (%s / %s)\n", ratio(net, all),
                wideText(net).c_str(), wideText(all).c_str());
    std::printf("return to player:        %.4Lf%%  (bet kept on a win, plus bet x pays)\n",
                100 * (1 + ratio(net, all)));
    std::printf("turns per spin, net:     %+.6Lf  (free turns %.6Lf less one per loss)\n",
                ratio(turnNumerator - losses, all), ratio(turnNumerator, all));
    return 0;
}
