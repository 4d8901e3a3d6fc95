#pragma once
// The slot machine's one table: how often each of the eight reel symbols comes up
// and what each of the sixteen paying combinations pays, with the built-in
// defaults and the text of MACHINE.DAT (25 lines, ended by CR LF).
//
// This file holds the table and the conversion between it and the file's lines;
// opening, locking and writing the file are done by the file side on top of
// parseMachineText / machineFileText.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zentar::game {

// The eight reel symbols by their code 0 to 7.
enum class ReelSymbol : std::uint8_t {
    cherry = 0,
    lemon = 1,
    singleBar = 2,
    doubleBar = 3,
    tripleBar = 4,
    bellSymbol = 5,
    bar7 = 6,
    joker = 7,
};

inline constexpr int kSymbolCount = 8;
inline constexpr int kComboCount = 16;
inline constexpr int kMachineFileLineCount = 25;

inline constexpr std::string_view kMachineFileName = "MACHINE.DAT";
// The console lines of the file side's failures; each ends the program.
inline constexpr std::string_view kMachineOpenError = "Error opening file: MACHINE.DAT";
inline constexpr std::string_view kMachineReadError = "Read error: MACHINE.DAT";
inline constexpr std::string_view kMachineWriteError = "write error: MACHINE.DAT";

// The text a reel window shows for `symbol`: the bytes of its table of steps
// (door/screen_text.hpp), CP437 with the colour and cursor steps as the door sends
// them. A symbol sets only some of its colours; the rest stay as they were.
std::string_view symbolText(ReelSymbol symbol);

// The fixed name of combination `number` (1 to 16), e.g. "One Cherry"; empty
// outside 1 to 16.
std::string_view comboName(int number);

// One paying combination's values.
struct PayCombo {
    std::int16_t pays = 0;   // the win is the bet times pays ("{pays}:1")
    std::int16_t turns = 0;  // free turns added on this win
    std::uint8_t bell = 0;   // win-meter segments lit (the meter shows at most 29)
    std::string message;     // CP437, at most 255 characters, no comma
    bool operator==(const PayCombo&) const = default;
};

struct MachineTable {
    // The range of the reel draw; normally the sum of the weights. Kept as read:
    // the draw itself copes with a total of 0 or above the sum (see
    // drawRange in spin_outcome.hpp).
    std::uint16_t weightTotal = 0;
    std::array<std::uint16_t, kSymbolCount> weights{};  // by symbol code
    std::array<PayCombo, kComboCount> combos{};         // combination 1 first

    std::uint16_t& weight(ReelSymbol s) { return weights[static_cast<std::size_t>(s)]; }
    std::uint16_t weight(ReelSymbol s) const { return weights[static_cast<std::size_t>(s)]; }
    // REQUIRES: 1 <= number <= 16.
    PayCombo& combo(int number) { return combos[static_cast<std::size_t>(number - 1)]; }
    const PayCombo& combo(int number) const { return combos[static_cast<std::size_t>(number - 1)]; }

    bool operator==(const MachineTable&) const = default;
};

// The machine as shipped: weights 15, 10, 8, 6, 4, 4, 2, 1 (total 50) and the
// sixteen default combinations.
MachineTable defaultMachineTable();

// One combination line of MACHINE.DAT: pays, turns and message are each taken up
// to the next comma (a missing comma gives an empty field and leaves the rest for
// the next field); bell is the number in what is left. Numbers read as a decimal
// whole number or 0, cut to 16 bits (pays, turns) or 8 bits (bell). Never fails.
PayCombo parseComboLine(std::string_view line);

// "{pays},{turns},{message},{bell}". A message is cut so that the whole line stays
// within 255 characters, the longest line a reader keeps: otherwise the bell would
// be lost on reading. A message holding a comma does not survive a reload; keeping
// commas out is the editor's job.
std::string formatComboLine(std::int16_t pays, std::string_view message, std::int16_t turns,
                            std::uint8_t bell);
std::string formatComboLine(const PayCombo& combo);

// The table from the file's lines (line 1 first, without line ends). Missing
// lines read as empty (0 and empty messages); lines past 25 are ignored.
MachineTable parseMachineLines(const std::vector<std::string>& lines);

// The table from the whole file's bytes, split into lines by support::TextLineReader.
MachineTable parseMachineText(std::string_view fileBytes);

// The 25 lines that store `table`, without line ends.
std::vector<std::string> machineFileLines(const MachineTable& table);

// The whole file: the 25 lines, each ended by CR LF.
std::string machineFileText(const MachineTable& table);

}  // namespace zentar::game
