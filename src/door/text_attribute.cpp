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

}  // namespace zentar::door
