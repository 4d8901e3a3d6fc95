#include "door/text_attribute.hpp"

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

}  // namespace zentar::door
