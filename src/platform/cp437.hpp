#pragma once
// CP437, the PC's character set, which every text inside the program uses.
//
// Fixed texts are written in the source as readable UTF-8 and turned into CP437
// bytes at compile time:
//
//     constexpr std::string_view kTop = "╔══╗"_cp437;
//
// A character that has no CP437 form makes the literal ill-formed, so a typo in a
// screen text is a compile error rather than a wrong glyph at run time.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zentar::platform {

// The Unicode character the PC shows for each CP437 byte. Bytes 1 to 31 and 127
// are the PC's graphic forms of the control codes; 0 and 255 show as blanks.
inline constexpr std::array<char32_t, 256> kCp437ToUnicode = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
    U' ',      U'!',      U'"',      U'#',      U'$',      U'%',      U'&',      U'\'',
    U'(',      U')',      U'*',      U'+',      U',',      U'-',      U'.',      U'/',
    U'0',      U'1',      U'2',      U'3',      U'4',      U'5',      U'6',      U'7',
    U'8',      U'9',      U':',      U';',      U'<',      U'=',      U'>',      U'?',
    U'@',      U'A',      U'B',      U'C',      U'D',      U'E',      U'F',      U'G',
    U'H',      U'I',      U'J',      U'K',      U'L',      U'M',      U'N',      U'O',
    U'P',      U'Q',      U'R',      U'S',      U'T',      U'U',      U'V',      U'W',
    U'X',      U'Y',      U'Z',      U'[',      U'\\',     U']',      U'^',      U'_',
    U'`',      U'a',      U'b',      U'c',      U'd',      U'e',      U'f',      U'g',
    U'h',      U'i',      U'j',      U'k',      U'l',      U'm',      U'n',      U'o',
    U'p',      U'q',      U'r',      U's',      U't',      U'u',      U'v',      U'w',
    U'x',      U'y',      U'z',      U'{',      U'|',      U'}',      U'~',      U'\u2302',
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0',
};

// The CP437 byte for a Unicode character, if it has one. ASCII, control codes
// included, maps to itself; the graphic forms of 1 to 31 map to those codes; a few
// look-alikes (Greek beta and mu) map to the PC's glyph.
constexpr std::optional<std::uint8_t> unicodeToCp437(char32_t c) {
    if (c < 0x80) return static_cast<std::uint8_t>(c);
    if (c == U'\u03B2') return 0xE1;  // beta, shown by the PC's sharp s
    if (c == U'\u03BC') return 0xE6;  // mu
    for (int i = 1; i < 256; ++i) {
        if (i == 32) i = 127;
        if (kCp437ToUnicode[static_cast<std::size_t>(i)] == c) return static_cast<std::uint8_t>(i);
    }
    return std::nullopt;
}

// Decodes one UTF-8 character of `text` at `pos` and advances `pos`. Malformed input
// yields U+FFFD and consumes one byte.
constexpr char32_t decodeUtf8(std::string_view text, std::size_t& pos) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    int extra = 0;
    char32_t c = 0;
    if (lead < 0x80) {
        ++pos;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        c = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        c = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        c = lead & 0x07;
    } else {
        ++pos;
        return U'\uFFFD';
    }
    if (pos + static_cast<std::size_t>(extra) >= text.size()) {
        ++pos;
        return U'\uFFFD';
    }
    for (int k = 1; k <= extra; ++k) {
        const unsigned char b = byte(pos + static_cast<std::size_t>(k));
        if ((b & 0xC0) != 0x80) {
            ++pos;
            return U'\uFFFD';
        }
        c = (c << 6) | (b & 0x3F);
    }
    pos += static_cast<std::size_t>(extra) + 1;
    return c;
}

// Converts UTF-8 text to CP437 at run time; characters without a CP437 form become '?'.
std::string utf8ToCp437(std::string_view utf8);

// Appends the UTF-8 form of the glyph the PC shows for CP437 byte `b`.
void appendCp437AsUtf8(std::string& out, std::uint8_t b);

// Converts CP437 text to UTF-8 (for logs and tests that compare with readable text).
std::string cp437ToUtf8(std::string_view cp437);

namespace detail {

template <std::size_t N>
struct Utf8Literal {
    char chars[N]{};
    consteval Utf8Literal(const char (&s)[N]) {
        for (std::size_t i = 0; i < N; ++i)
            chars[i] = s[i];
    }
    constexpr std::string_view view() const { return {chars, N - 1}; }
};

template <std::size_t N>
struct Cp437Text {
    char bytes[N]{};
    std::size_t size = 0;
    constexpr std::string_view view() const { return {bytes, size}; }
};

// Not constexpr on purpose: reaching it during constant evaluation is the
// compile error for a character that CP437 cannot show.
inline void characterHasNoCp437Form() {}

template <Utf8Literal S>
consteval auto convertToCp437() {
    Cp437Text<sizeof(S.chars)> out{};
    const std::string_view text = S.view();
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = decodeUtf8(text, pos);
        const auto b = unicodeToCp437(c);
        if (!b) characterHasNoCp437Form();
        out.bytes[out.size++] = static_cast<char>(*b);
    }
    return out;
}

template <Utf8Literal S>
inline constexpr auto kCp437Storage = convertToCp437<S>();

}  // namespace detail

inline namespace literals {
// "text"_cp437: the CP437 bytes of a UTF-8 literal, as a view of static storage.
template <detail::Utf8Literal S>
consteval std::string_view operator""_cp437() {
    return detail::kCp437Storage<S>.view();
}
}  // namespace literals

}  // namespace zentar::platform
