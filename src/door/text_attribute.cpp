#include "door/text_attribute.hpp"

#include <algorithm>

namespace zentar::door {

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

std::string changeSequence(std::uint8_t from, std::uint8_t to) {
    if (from == to) return {};
    if ((from & 0x80 && !(to & 0x80)) || (from & 0x08 && !(to & 0x08))) return colorSequence(to);
    std::string parameters;
    const auto add = [&parameters](char kind, char digit) {
        if (!parameters.empty()) parameters += ';';
        parameters += kind;
        if (digit != 0) parameters += digit;
    };
    if (to & 0x80 && !(from & 0x80)) add('5', 0);
    if (to & 0x08 && !(from & 0x08)) add('1', 0);
    if ((to & 7) != (from & 7)) add('3', static_cast<char>('0' + pcToAnsiColour(to & 7)));
    if (((to >> 4) & 7) != ((from >> 4) & 7))
        add('4', static_cast<char>('0' + pcToAnsiColour((to >> 4) & 7)));
    return "\x1b[" + parameters + "m";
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
