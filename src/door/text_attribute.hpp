#pragma once
// PC text attributes and the ANSI colour sequence that expresses one.
//
// An attribute is one byte: bits 0-2 foreground colour, bit 3 bright foreground,
// bits 4-6 background colour, bit 7 blink. Colours are the PC's numbers: 0 black,
// 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey, 8-15 their bright
// forms. A background of 8-15 sets the blink bit.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/video_memory.hpp"

namespace zentar::door {

// The attribute for a foreground and background colour: the low eight bits of
// foreground OR (background shifted left by 4). Values outside 0-15 spill into the
// neighbouring bits the same way.
constexpr std::uint8_t makeAttribute(int foreground, int background) {
    return static_cast<std::uint8_t>(
        (static_cast<unsigned>(foreground) | (static_cast<unsigned>(background) << 4)) & 0xFFu);
}

// The SGR sequence for an attribute. It always starts with the reset 0 and names
// both colours, so it does not depend on the terminal's earlier state:
// ESC "[0", ";5" if blinking, ";1" if bright, ";3f" and ";4b" with f and b the ANSI
// numbers of the foreground and background colour, "m". Attribute 7 gives
// ESC[0;37;40m, 140 gives ESC[0;5;1;31;40m.
std::string colorSequence(std::uint8_t attribute);

// The colours a terminal draws in, as SGR sequences leave them: each colour 0-7
// as ANSI numbers them (SGR 30-37, 40-47), or -1, the terminal's own default,
// after a reset (SGR 0) that set none; it need not be light grey on black.
struct TerminalColours {
    int foreground = -1, background = -1;
    bool bold = false, blink = false;
    bool operator==(const TerminalColours&) const = default;
};

// The colours of a PC attribute (a background of 8-15 blinks).
TerminalColours terminalColours(std::uint8_t attribute);

// `colours` after the colour sequences of `text` (SGR 0, 1, 5, 30-37, 40-47;
// other sequences change nothing); std::nullopt when it holds another SGR or
// colourParameters refuses it.
std::optional<TerminalColours> coloursAfter(TerminalColours colours, std::string_view text);

// The shortest SGR sequence that takes a terminal from `from` to `to`: empty when
// they are equal; the changed parameters alone when nothing has to be switched
// off; else the reset (the only way back to a default colour, and off for
// brightness and blink every terminal knows) and every parameter `to` needs.
std::string changeSequence(const TerminalColours& from, const TerminalColours& to);

// changeSequence to the colours of attribute `to`; a default colour differs from
// every colour of an attribute.
std::string changeSequence(const TerminalColours& from, std::uint8_t to);

// The shortest SGR sequence that takes a terminal from attribute `from` to `to`:
// empty when they are equal; the changed parameters alone (";5" blink on, ";1"
// bright on, "3f", "4b") when nothing has to be switched off; colorSequence(to)
// when brightness or blink goes off, which needs the reset.
std::string changeSequence(std::uint8_t from, std::uint8_t to);

// The parameters of the colour sequences (ESC[...m) in `text`, first to last, an
// empty one as 0; other escape sequences are passed over. std::nullopt when the
// text holds ESC c (a terminal reset), a sequence it does not finish, or a
// parameter that is not a number of at most three digits.
std::optional<std::vector<int>> colourParameters(std::string_view text);

using platform::ansiToPcColour;
using platform::pcToAnsiColour;

}  // namespace zentar::door
