/*
 * Works out a pull as plain values, with the random generator as the only thing that changes.
 * drawAndSettle runs the chain: drawRange settles the weights, symbolForDraw maps each random
 * number to a symbol, lineCombination reads the five reels, and settleSpin turns that reading into
 * money, turns and message. drawCounts reports the same mapping as symbolForDraw in the form of
 * counts, so the two must be changed together.
 */
#include "game/spin_outcome.hpp"

#include <algorithm>
#include <limits>

namespace zentar::game {

namespace {

// The line is read on a working copy of the codes, which may also hold this
// pseudo-symbol for a run of bars of mixed kinds.
constexpr std::uint8_t kAnyBar = 8;

constexpr std::uint8_t code(ReelSymbol s) {
    return static_cast<std::uint8_t>(s);
}

bool isCherryOrLemon(std::uint8_t c) {
    return c == code(ReelSymbol::cherry) || c == code(ReelSymbol::lemon);
}

std::int32_t saturate(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

DrawRange drawRange(const MachineTable& table) {
    DrawRange range;
    range.weights = table.weights;
    std::uint32_t sum = 0;
    for (const std::uint16_t w : range.weights)
        sum += w;
    if (sum == 0) {
        range.weights = defaultMachineTable().weights;
        for (const std::uint16_t w : range.weights)
            sum += w;
    }
    const std::uint32_t total = table.weightTotal;
    // With weights summing to 100, a weightTotal of 0 or 120 gives 100, and 80 stays 80. The
    // table's own weightTotal is still applied after the fallback to default weights.
    range.total = (total == 0 || total > sum) ? sum : total;
    return range;
}

// With weights 3, 0, 5, r = 3 gives symbol 0; r = 4 becomes 1, passes the zero weight and gives
// symbol 2. r stays at least 1 through the walk, so a symbol of weight 0 is not picked.
ReelSymbol symbolForDraw(const DrawRange& range, std::uint32_t r) {
    int last = 0;
    for (int s = 0; s < kSymbolCount; ++s) {
        const std::uint32_t w = range.weights[static_cast<std::size_t>(s)];
        if (w >= r) return static_cast<ReelSymbol>(s);
        r -= w;
        if (w != 0) last = s;
    }
    return static_cast<ReelSymbol>(last);
}

std::array<std::uint32_t, kSymbolCount> drawCounts(const DrawRange& range) {
    std::array<std::uint32_t, kSymbolCount> counts{};
    std::uint32_t before = 0;
    for (std::size_t s = 0; s < kSymbolCount; ++s) {
        const std::uint32_t w = range.weights[s];
        // Weights 3, 0, 5 with a total of 6 count 3, 0, 3. The test on `before` comes first
        // because the unsigned subtraction would wrap once the total is used up.
        counts[s] = before >= range.total ? 0 : std::min(w, range.total - before);
        before += w;
    }
    return counts;
}

Reels drawReels(const MachineTable& table, platform::Random& random) {
    const DrawRange range = drawRange(table);
    Reels reels{};
    for (ReelSymbol& reel : reels)
        reel = symbolForDraw(range, random.below(range.total) + 1);
    return reels;
}

int lineCombination(const Reels& reels) {
    constexpr std::uint8_t joker = code(ReelSymbol::joker);
    std::array<std::uint8_t, kReelCount> w{};
    for (std::size_t i = 0; i < kReelCount; ++i)
        w[i] = code(reels[i]);

    // Stops at the first symbol that is not a joker; five jokers leave w[0] a joker, which pays as
    // combination 15.
    for (std::size_t i = 1; w[0] == joker && i < kReelCount; ++i)
        w[0] = w[i];

    int count = 1;
    for (std::size_t j = 1; j < kReelCount; ++j) {
        if (w[j] == w[j - 1] || w[j] == joker) {
            ++count;
            // Overwriting the joker passes the run's symbol on, so the next reel is compared with
            // that symbol and not with the joker.
            w[j] = w[j - 1];
        } else if (isCherryOrLemon(w[j - 1]) || isCherryOrLemon(w[j])) {
            break;
        } else if (w[j - 1] == code(ReelSymbol::bellSymbol) ||
                   w[j] == code(ReelSymbol::bellSymbol)) {
            break;
        } else {
            ++count;
            // w[j] carries the mixed run to the next reel and w[0] carries it to the switch below.
            // Single, double, joker, single, single thus counts 5 and ends as combination 16.
            w[0] = w[j - 1] = w[j] = kAnyBar;
        }
    }

    if (w[0] == code(ReelSymbol::cherry)) return count;
    // Cherries have already taken 1 to 5, so two to five lemons become 6 to 9.
    if (w[0] == code(ReelSymbol::lemon)) return count > 1 ? count + 4 : 0;
    if (count < kReelCount) return 0;
    switch (w[0]) {
        case code(ReelSymbol::bellSymbol):
            return 10;
        case code(ReelSymbol::singleBar):
            return 11;
        case code(ReelSymbol::doubleBar):
            return 12;
        case code(ReelSymbol::tripleBar):
            return 13;
        case code(ReelSymbol::bar7):
            return 14;
        case code(ReelSymbol::joker):
            return 15;
        case kAnyBar:
            return 16;
        default:
            return 0;
    }
}

SpinOutcome settleSpin(const Reels& reels, std::int32_t bet, const MachineTable& table) {
    SpinOutcome outcome;
    outcome.reels = reels;
    outcome.combination = lineCombination(reels);
    if (!outcome.won()) {
        // Widened before negating, since the lowest 32-bit bet has no positive counterpart in 32
        // bits; it saturates at 2147483647.
        outcome.result = saturate(-std::int64_t{bet});
        outcome.turnsChange = -1;
        return outcome;
    }
    const PayCombo& combo = table.combo(outcome.combination);
    outcome.result = saturate(std::int64_t{bet} * combo.pays);
    outcome.turnsChange = combo.turns;
    outcome.message = combo.message;
    outcome.meterLevel = std::min(combo.bell, kWinMeterSegments);
    return outcome;
}

SpinOutcome drawAndSettle(const MachineTable& table, platform::Random& random, std::int32_t bet) {
    return settleSpin(drawReels(table, random), bet, table);
}

std::uint16_t turnsAfterSpin(std::uint16_t turnsLeft, const SpinOutcome& outcome) {
    // Added in 32 bits so the clamp sees the true sum: 65530 turns plus 10 gives 65535, not 4.
    const std::int32_t turns = std::int32_t{turnsLeft} + outcome.turnsChange;
    return static_cast<std::uint16_t>(std::clamp<std::int32_t>(turns, 0, 65535));
}

}  // namespace zentar::game
