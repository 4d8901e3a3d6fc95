#pragma once
// Letter case and digits as DOS and the game's keys know them: only a to z, A to Z
// and 0 to 9, whatever the locale (CP437's accented letters have no case here).

#include <string>
#include <string_view>

namespace zentar::platform {

constexpr char asciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

// `text` with a to z made A to Z; nothing else changes.
inline std::string upperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = asciiUpper(c);
    return out;
}

}  // namespace zentar::platform
