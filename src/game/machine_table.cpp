#include "game/machine_table.hpp"

#include "door/screen_text.hpp"
#include "platform/cp437.hpp"
#include "platform/pc_colors.hpp"
#include "support/text_helpers.hpp"
#include "support/text_lines.hpp"

namespace zentar::game {

using namespace zentar::platform::literals;

namespace {

using door::foreground;
using door::kBlink;
using door::kBright;
using door::kReset;
using door::left;

// Each symbol's text, as its window shows it. Colour steps change what they name:
// a colour 0-7 keeps the brightness in force, and a symbol leaves what it does not
// set as the symbol before it left it.
// clang-format off
constexpr auto kCherry = std::to_array<door::TextStep>({
    foreground(pc::kRed), "Cherry!"_cp437, foreground(pc::kLightGrey)});
// This text and the three bars are eight columns wide, the other symbols seven. The eighth column
// is blank, so a seven-column symbol drawn over one of these from the same column leaves no stray
// character.
constexpr auto kLemon = std::to_array<door::TextStep>({
    " "_cp437, foreground(pc::kYellow), "Lemon  "_cp437, foreground(pc::kLightGrey)});
// The first dash takes its brightness from whatever was drawn before. kReset then dims the word,
// and light cyan turns brightness on again for the second dash and for the symbol that follows.
constexpr auto kSingleBar = std::to_array<door::TextStep>({
    " "_cp437, foreground(pc::kCyan), "─"_cp437, kReset, "Bar"_cp437, foreground(pc::kLightCyan),
        "─  "_cp437, foreground(pc::kLightGrey)});
constexpr auto kDoubleBar = std::to_array<door::TextStep>({
    " "_cp437, foreground(pc::kCyan), "═"_cp437, kReset, "Bar"_cp437, foreground(pc::kLightCyan),
        "═  "_cp437, foreground(pc::kLightGrey)});
constexpr auto kTripleBar = std::to_array<door::TextStep>({
    " "_cp437, foreground(pc::kCyan), "≡"_cp437, kReset, "Bar"_cp437, foreground(pc::kLightCyan),
        "≡  "_cp437, foreground(pc::kLightGrey)});
// The blinking blank is written first and left(1) steps back so that the triangle replaces it.
// Blinking is ended by the kReset at the close, as a colour step would not end it; kBright then
// hands on the brightness the next symbol may count on.
constexpr auto kBell = std::to_array<door::TextStep>({
    " "_cp437, foreground(pc::kYellow), "Bell"_cp437, kBlink, " "_cp437, left(1), "▲ "_cp437,
        kReset | kBright});
// No step here sets brightness, so the look depends on the symbol before: with brightness in force
// the brown 7 shows as yellow.
constexpr auto kBarSeven = std::to_array<door::TextStep>({
    foreground(pc::kCyan), "≡"_cp437, foreground(pc::kGreen), "Bar "_cp437, foreground(pc::kBrown),
        "7"_cp437, foreground(pc::kCyan), "≡"_cp437, foreground(pc::kLightGrey)});
// One kBlink covers all five letters, since the colour steps between them leave it on; the closing
// kReset keeps it from spreading to the next symbol.
constexpr auto kJoker = std::to_array<door::TextStep>({
    " "_cp437, kBlink | foreground(pc::kMagenta), "J"_cp437, foreground(pc::kLightGrey), "o"_cp437,
        foreground(pc::kBrown), "k"_cp437, foreground(pc::kCyan), "e"_cp437, foreground(pc::kGreen),
        "r "_cp437, kReset | kBright});
// clang-format on

constexpr std::array<std::string_view, kSymbolCount> kSymbolTexts = {
    door::fixedText<kCherry>(),    door::fixedText<kLemon>(),     door::fixedText<kSingleBar>(),
    door::fixedText<kDoubleBar>(), door::fixedText<kTripleBar>(), door::fixedText<kBell>(),
    door::fixedText<kBarSeven>(),  door::fixedText<kJoker>(),
};

constexpr std::array<std::string_view, kComboCount> kComboNames = {
    "One Cherry",    "Two Cherries", "Three Cherries", "Four Cherries",
    "Five Cherries", "Two Lemons",   "Three Lemons",   "Four Lemons",
    "Five Lemons",   "Bells",        "Single Bars",    "Double Bars",
    "Triple Bars",   "Bar 7s",       "Jokers",         "Bars Across",
};

// These add up to 50, which defaultMachineTable stores as the weight total.
constexpr std::array<std::uint16_t, kSymbolCount> kDefaultWeights = {15, 10, 8, 6, 4, 4, 2, 1};

// A constant form of PayCombo: the message is a view of a literal, so the table needs no strings
// built before use. The file puts the fields in another order, with the message before the bell.
struct DefaultCombo {
    std::int16_t pays;
    std::int16_t turns;
    std::uint8_t bell;
    std::string_view message;
};

// None of the messages contains a comma. One that did would be cut there when read back, and the
// bell would be parsed from the rest of the message.
constexpr std::array<DefaultCombo, kComboCount> kDefaultCombos = {{
    {1, 0, 1, "A Cherry!"},
    {2, 0, 2, "Two Cherries!"},
    {5, 0, 4, "Three Cherries!"},
    {10, 1, 6, "Four cherries and a free turn!"},
    {15, 2, 8, "Five Cherries!  Two free turns!"},
    {1, 0, 1, "Two Lemons!"},
    {2, 0, 2, "Three Lemons!"},
    {5, 0, 4, "Four Lemons!"},
    {10, 1, 6, "Five Lemons and a free turn!"},
    {75, 6, 18, "Bells Across!!  Six free turns!"},
    {20, 3, 11, "Single Bars!  Three free turns!"},
    {30, 4, 14, "Double Bars!  Four free turns!"},
    {40, 5, 16, "Triple Bars!  Five free turns!"},
    {100, 10, 29, "Jackpot!!!  Ten free turns!"},
    {100, 10, 29, "Jackpot!!!  Ten free turns!"},
    {25, 3, 8, "Bars Across!  3 free turns!"},
}};

// Keeps the low 16 bits, so values out of range wrap instead of being clamped: 65537 becomes 1 and
// -1 becomes 65535.
std::uint16_t low16(std::int32_t v) {
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(v) & 0xFFFFu);
}

// Takes the text up to the first comma of `rest` and leaves `rest` after it; with
// no comma left the field is empty and `rest` stays as it is.
std::string_view takeField(std::string_view& rest) {
    const std::size_t comma = rest.find(',');
    // Leaving the rest untouched matters to parseComboLine: a line holding just "5" yields three
    // empty fields, and the 5 is then read as the bell.
    if (comma == std::string_view::npos) return {};
    const std::string_view field = rest.substr(0, comma);
    rest.remove_prefix(comma + 1);
    return field;
}

}  // namespace

std::string_view symbolText(ReelSymbol symbol) {
    // The remainder keeps an out-of-range symbol value inside the array; a value equal to
    // kSymbolCount gives the cherry.
    return kSymbolTexts[static_cast<std::size_t>(symbol) % kSymbolCount];
}

std::string_view comboName(int number) {
    // Combination numbers start at 1, so 0 is outside the range too and gets an empty name.
    if (number < 1 || number > kComboCount) return {};
    return kComboNames[static_cast<std::size_t>(number - 1)];
}

MachineTable defaultMachineTable() {
    MachineTable table;
    table.weights = kDefaultWeights;
    table.weightTotal = 0;
    for (const std::uint16_t w : kDefaultWeights)
        table.weightTotal = static_cast<std::uint16_t>(table.weightTotal + w);
    for (std::size_t k = 0; k < kComboCount; ++k) {
        const DefaultCombo& d = kDefaultCombos[k];
        table.combos[k] = PayCombo{d.pays, d.turns, d.bell, std::string(d.message)};
    }
    return table;
}

PayCombo parseComboLine(std::string_view line) {
    std::string_view rest = line.substr(0, support::kShortStringMax);
    PayCombo combo;
    // Each takeField call eats the front of the line, so these statements have to stay in file
    // order. "5,0,Three Cherries!,4" gives pays 5, turns 0, the message, and leaves "4" for the
    // bell. A pays of 40000 wraps to -25536.
    combo.pays = static_cast<std::int16_t>(low16(support::textToInt(takeField(rest))));
    combo.turns = static_cast<std::int16_t>(low16(support::textToInt(takeField(rest))));
    combo.message = std::string(takeField(rest));
    // The bell is the last field and has no comma after it, so it is read from what remains. Only
    // the low byte is kept: 300 becomes 44.
    combo.bell = static_cast<std::uint8_t>(support::textToInt(rest) & 0xFF);
    return combo;
}

std::string formatComboLine(std::int16_t pays, std::string_view message, std::int16_t turns,
                            std::uint8_t bell) {
    const std::string head = std::to_string(pays) + "," + std::to_string(turns) + ",";
    const std::string tail = "," + std::to_string(bell);
    // The message gives way, not the numbers. parseComboLine cuts a line at the same length, so an
    // uncut long message would push the bell off the end. Head and tail together take at most 18
    // characters, as in "-32768,-32768," and ",255".
    const std::size_t room = support::kShortStringMax - head.size() - tail.size();
    return head + std::string(message.substr(0, room)) + tail;
}

std::string formatComboLine(const PayCombo& combo) {
    return formatComboLine(combo.pays, combo.message, combo.turns, combo.bell);
}

MachineTable parseMachineLines(const std::vector<std::string>& lines) {
    auto line = [&](std::size_t n) -> std::string_view {
        // Line numbers start at 1, as in the file. A missing line reads as empty, so a short list
        // still gives a full table, and lines beyond the last one used are ignored.
        if (n > lines.size()) return {};
        return std::string_view(lines[n - 1]).substr(0, support::kShortStringMax);
    };
    MachineTable table;
    table.weightTotal = low16(support::textToInt(line(1)));
    for (std::size_t s = 0; s < kSymbolCount; ++s)
        table.weights[s] = low16(support::textToInt(line(2 + s)));
    for (std::size_t k = 0; k < kComboCount; ++k)
        table.combos[k] = parseComboLine(line(2 + kSymbolCount + k));
    return table;
}

MachineTable parseMachineText(std::string_view fileBytes) {
    support::TextLineReader reader(fileBytes);
    std::vector<std::string> lines;
    std::string line;
    // The count is checked before the reader is asked, so reading stops after the 25th line and
    // any further text is left alone.
    while (lines.size() < kMachineFileLineCount && reader.next(line))
        lines.push_back(line);
    return parseMachineLines(lines);
}

// The order here is the one parseMachineLines expects; the default table begins with 50, 15, 10.
std::vector<std::string> machineFileLines(const MachineTable& table) {
    std::vector<std::string> lines;
    lines.reserve(kMachineFileLineCount);
    lines.push_back(std::to_string(table.weightTotal));
    for (const std::uint16_t w : table.weights)
        lines.push_back(std::to_string(w));
    for (const PayCombo& combo : table.combos)
        lines.push_back(formatComboLine(combo));
    return lines;
}

// The last line gets its CR LF as well, so the text is whole lines throughout.
std::string machineFileText(const MachineTable& table) {
    std::string text;
    for (const std::string& line : machineFileLines(table)) {
        text += line;
        text += "\r\n";
    }
    return text;
}

}  // namespace zentar::game
