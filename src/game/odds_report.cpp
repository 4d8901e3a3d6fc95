/*
 * Works out a machine table's odds by going through every reel line once, and prints them as
 * aligned text. computeOdds adds each line's weight to its combination and then derives the totals
 * from those sums. formatOddsReport turns the whole-number counts into decimals only at the end,
 * through percentText and decimalText, so no rounding error builds up.
 */
#include "game/odds_report.hpp"

#include "game/spin_outcome.hpp"

namespace zentar::game {

namespace {

// std::to_string has no overload for a 128-bit integer. Digits come lowest first and are put in
// front; 0 is handled apart because the loop would give it no digits.
std::string countText(OddsCount value) {
    if (value == 0) return "0";
    const bool negative = value < 0;
    auto magnitude =
        negative ? static_cast<unsigned __int128>(-value) : static_cast<unsigned __int128>(value);
    std::string digits;
    while (magnitude != 0) {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
        magnitude /= 10;
    }
    return negative ? "-" + digits : digits;
}

// `numerator` / `denominator` rounded half away from zero to `decimals` places,
// in exact arithmetic. REQUIRES: denominator > 0.
std::string decimalText(OddsCount numerator, OddsCount denominator, int decimals) {
    const bool negative = numerator < 0;
    OddsCount scaled = negative ? -numerator : numerator;
    OddsCount unit = 1;
    for (int i = 0; i < decimals; ++i)
        unit *= 10;
    // Adding half the denominator before dividing rounds the half up; doubling both sides keeps
    // that half whole. For 1/4 to one place: (1 x 10 x 2 + 4) / 8 = 3, giving "0.3".
    scaled = (scaled * unit * 2 + denominator) / (denominator * 2);
    std::string text = countText(scaled / unit);
    if (decimals > 0) {
        std::string fraction = countText(scaled % unit);
        // The zeros put back the places the remainder lost: 1/20 to two places scales to 5, and
        // the text is "0.05", not "0.5".
        text +=
            "." + std::string(static_cast<std::size_t>(decimals) - fraction.size(), '0') + fraction;
    }
    // A negative value that rounds to zero loses its sign: -1/1000 to two places is "0.00".
    return negative && scaled != 0 ? "-" + text : text;
}

// Longer text is returned uncut. The test also keeps the unsigned subtraction from wrapping round
// to a huge width.
std::string padLeft(std::string text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string padRight(std::string text, std::size_t width) {
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

}  // namespace

// Each added decimal multiplies the intermediate product by ten. At eight places the count grows
// by 2 x 10^10, so a count near 65535^5, about 2^80, reaches about 2^114, still below the 2^127
// limit.
std::string percentText(OddsCount count, OddsCount all, int decimals) {
    return decimalText(count * 100, all, decimals);
}

OddsReport computeOdds(const MachineTable& table) {
    OddsReport report;
    const DrawRange range = drawRange(table);
    report.drawTotal = range.total;
    report.drawCounts = drawCounts(range);
    constexpr int kLines = 1 << (3 * kReelCount);  // eight symbols on each of five reels
    Reels reels{};
    for (int line = 0; line < kLines; ++line) {
        OddsCount weight = 1;
        for (int i = 0; i < kReelCount; ++i) {
            const int symbol = (line >> (3 * (kReelCount - 1 - i))) & 7;
            reels[static_cast<std::size_t>(i)] = static_cast<ReelSymbol>(symbol);
            weight *= report.drawCounts[static_cast<std::size_t>(symbol)];
        }
        // A symbol with no draw values makes the weight 0, so its lines add nothing. Losing lines
        // are kept under index 0, which the loop below leaves out.
        report.ways[static_cast<std::size_t>(lineCombination(reels))] += weight;
        report.all += weight;
    }
    for (int k = 1; k <= kComboCount; ++k) {
        const OddsCount ways = report.ways[static_cast<std::size_t>(k)];
        const PayCombo& combo = table.combo(k);
        report.hits += ways;
        // The 1 is the bet itself, kept on a win, so even a combination that pays 0 returns
        // something.
        report.returned += ways * (1 + static_cast<OddsCount>(combo.pays));
        report.turnsNet += ways * combo.turns;
    }
    report.turnsNet -= report.ways[0];
    return report;
}

// `table` must be the one `report` was computed from: the counts come from the report, but the
// pays and turns from the table. report.all must be above 0, since it divides here.
std::string formatOddsReport(const OddsReport& report, const MachineTable& table,
                             std::string_view source) {
    std::string out = "Odds of " + std::string(source) + "\n";
    out += "Each reel is drawn over " + std::to_string(report.drawTotal) + " (";
    for (std::size_t s = 0; s < report.drawCounts.size(); ++s) {
        if (s != 0) out += " ";
        out += std::to_string(report.drawCounts[s]);
    }
    out += " by symbol),\nso " + countText(report.all) + " weighed reel lines in all.\n\n";
    out += " #  combination      pays  turns    probability       one in  share of return\n";
    for (int k = 1; k <= kComboCount; ++k) {
        const PayCombo& combo = table.combo(k);
        const OddsCount ways = report.ways[static_cast<std::size_t>(k)];
        // A combination that cannot come up has 0 ways, which must not become the denominator.
        const std::string oneIn = ways == 0 ? "never" : decimalText(report.all, ways, 1);
        const std::string share =
            report.returned == 0
                ? "0.00"
                : percentText(ways * (1 + static_cast<OddsCount>(combo.pays)), report.returned, 2);
        // The widths 2 + 2 + 15, 6, 7, 15, 13 and 17 match the heading line above; change both
        // together. The percent sign is added before padding so that it counts in the width.
        out += padLeft(std::to_string(k), 2) + "  " + padRight(std::string(comboName(k)), 15) +
               padLeft(std::to_string(combo.pays), 6) + padLeft(std::to_string(combo.turns), 7) +
               padLeft(percentText(ways, report.all, 8) + " %", 15) + padLeft(oneIn, 13) +
               padLeft(share + " %", 17) + "\n";
    }
    out += " -  " + padRight("losing line", 15) + padLeft("-", 6) + padLeft("-1", 7) +
           padLeft(percentText(report.ways[0], report.all, 8) + " %", 15) + "\n\n";
    out += "Hit rate:          " + percentText(report.hits, report.all, 2) + " %  (" +
           countText(report.hits) + " / " + countText(report.all) + ")\n";
    out += "Return to player:  " + percentText(report.returned, report.all, 2) +
           " % of the points bet  (" + countText(report.returned) + " / " + countText(report.all) +
           ")\n";
    std::string turns = decimalText(report.turnsNet, report.all, 6);
    // decimalText writes only a minus, so the plus is added here. The test is on the exact count,
    // so a tiny loss that rounds to 0.000000 gets no plus.
    if (report.turnsNet >= 0) turns = "+" + turns;
    out += "Turns per pull:    " + turns + "  (" + countText(report.turnsNet) + " / " +
           countText(report.all) + ")\n";
    out += "                   free turns, less one for each losing line\n";
    return out;
}

}  // namespace zentar::game
