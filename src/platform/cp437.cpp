/*
 * Converts between CP437 and UTF-8 at run time through the header's table, one character at a
 * time.
 */
#include "platform/cp437.hpp"

namespace zentar::platform {

std::string utf8ToCp437(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        // decodeUtf8 moves `pos` on by at least one byte even on malformed input, so the loop
        // ends; each malformed byte gives one '?'.
        const auto b = unicodeToCp437(decodeUtf8(utf8, pos));
        out.push_back(b ? static_cast<char>(*b) : '?');
    }
    return out;
}

void appendCp437AsUtf8(std::string& out, std::uint8_t b) {
    const char32_t c = kCp437ToUnicode[b];
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        // Three bytes are enough, as the table goes no higher than U+266B: 0xC9 is U+2554, sent as
        // E2 95 94.
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string cp437ToUtf8(std::string_view cp437) {
    std::string out;
    out.reserve(cp437.size());
    for (const char ch : cp437) {
        const auto b = static_cast<std::uint8_t>(ch);
        // Text bytes below 32 are control codes in a text, not glyphs.
        if (b < 32) {
            // Newlines and escapes pass unchanged; 127 is not caught here and becomes U+2302.
            out.push_back(ch);
        } else {
            appendCp437AsUtf8(out, b);
        }
    }
    return out;
}

}  // namespace zentar::platform
