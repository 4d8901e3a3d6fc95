/*
 * Translates between PC attribute bytes, terminal colour states and the SGR sequences that set
 * them. To build a sequence, attributes become TerminalColours, and the overloads of
 * changeSequence all end in the one that compares two such states. To read one, colourParameters
 * pulls the numbers out of a text and coloursAfter replays them onto a state. Nothing is kept
 * between calls, so the caller carries the state along.
 */
#include "door/text_attribute.hpp"

#include <algorithm>
#include <optional>
#include <vector>

namespace zentar::door {

// Blink is named before bright, as in changeSequence, so a change between two attributes that
// needs the reset yields exactly these bytes.
std::string colorSequence(std::uint8_t attribute) {
    std::string s = "\x1b[0";
    if (attribute & 0x80) s += ";5";
    if (attribute & 0x08) s += ";1";
    s += ";3";
    s += static_cast<char>('0' + pcToAnsiColour(attribute & 7));
    s += ";4";
    s += static_cast<char>('0' + pcToAnsiColour((attribute >> 4) & 7));
    s += 'm';
    return s;
}

TerminalColours terminalColours(std::uint8_t attribute) {
    return {pcToAnsiColour(attribute & 7), pcToAnsiColour((attribute >> 4) & 7),
            (attribute & 0x08) != 0, (attribute & 0x80) != 0};
}

// Parameters act in order: "1;0" ends with bold off, "0;1" with bold on and both colours at their
// defaults.
std::optional<TerminalColours> coloursAfter(TerminalColours colours, std::string_view text) {
    const std::optional<std::vector<int>> values = colourParameters(text);
    if (!values) return std::nullopt;
    for (const int value : *values) {
        if (value == 0) {
            colours = {};
        } else if (value == 1) {
            colours.bold = true;
        } else if (value == 5) {
            colours.blink = true;
        } else if (value >= 30 && value <= 37) {
            colours.foreground = value - 30;
        } else if (value >= 40 && value <= 47) {
            colours.background = value - 40;
        } else {
            return std::nullopt;
        }
    }
    return colours;
}

std::string changeSequence(const TerminalColours& from, const TerminalColours& to) {
    // Needed for more than brevity: with no parameters the end of this function would build ESC[m,
    // which terminals take as a reset.
    if (from == to) return {};
    // Brightness, blink and a colour back to the terminal's default go off only
    // with the reset; then everything the target has is named again.
    const bool reset = (from.blink && !to.blink) || (from.bold && !to.bold) ||
                       (to.foreground < 0 && from.foreground >= 0) ||
                       (to.background < 0 && from.background >= 0);
    // After a reset the comparison starts from the defaults, so 0x0F to 0x07 gives ESC[0;37;40m,
    // while 0x07 to 0x0C needs no reset and gives ESC[1;31m.
    const TerminalColours base = reset ? TerminalColours{} : from;
    std::string parameters = reset ? "0" : "";
    // A digit of -1 marks a parameter of one character. A colour never arrives as -1, since a
    // target at the default colour then equals the base.
    const auto add = [&parameters](char kind, int digit) {
        if (!parameters.empty()) parameters += ';';
        parameters += kind;
        if (digit >= 0) parameters += static_cast<char>('0' + digit);
    };
    if (to.blink && !base.blink) add('5', -1);
    if (to.bold && !base.bold) add('1', -1);
    if (to.foreground != base.foreground) add('3', to.foreground);
    if (to.background != base.background) add('4', to.background);
    return "\x1b[" + parameters + "m";
}

std::string changeSequence(const TerminalColours& from, std::uint8_t to) {
    return changeSequence(from, terminalColours(to));
}

std::string changeSequence(std::uint8_t from, std::uint8_t to) {
    return changeSequence(terminalColours(from), to);
}

std::optional<std::vector<int>> colourParameters(std::string_view text) {
    std::vector<int> values;
    for (std::size_t i = text.find('\x1b'); i != std::string_view::npos;
         i = text.find('\x1b', i + 1)) {
        if (i + 1 >= text.size() || text[i + 1] == 'c') return std::nullopt;
        if (text[i + 1] != '[') continue;
        std::size_t end = i + 2;
        while (end < text.size() && (text[end] < 0x40 || text[end] > 0x7E))
            ++end;
        if (end >= text.size()) return std::nullopt;
        if (text[end] != 'm') continue;
        for (std::size_t from = i + 2;;) {
            const std::size_t semicolon = std::min(text.find(';', from), end);
            int value = 0;
            for (std::size_t k = from; k < semicolon; ++k) {
                // Testing the value before each further digit keeps it from overflowing, however
                // long the run of digits.
                if (text[k] < '0' || text[k] > '9' || value > 100) return std::nullopt;
                value = value * 10 + (text[k] - '0');
            }
            values.push_back(value);
            if (semicolon >= end) break;
            from = semicolon + 1;
        }
    }
    return values;
}

}  // namespace zentar::door
