#pragma once
// Fixed screen texts as data. A screen's lines are written once, as a constexpr
// table of steps in the screen's own file: a text (CP437, from a _cp437
// literal), a change of colour, a step of the cursor along its row, a line end.
// The door turns each step into the one ANSI sequence that both the console and
// every caller's terminal take alike, so no screen spells an escape sequence.
//
// A colour step changes what it names and leaves the rest as the text before it
// left it, as a terminal's own colour sequence does: a line may set the
// foreground alone and keep the background, the brightness and the blink it
// finds. Its colours are the PC's (pc_colors.hpp), checked when the table is
// compiled.
//
//     constexpr auto kTitle = std::to_array<door::TextStep>({
//         door::right(22), door::kReset | door::foreground(pc::kLightGreen),
//         "Welcome to "_cp437, door::foreground(pc::kCyan), "Zentar"_cp437, door::kLineEnd,
//     });
//     door::drawText(out, kTitle);

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/video_memory.hpp"

namespace zentar::door {

struct Output;

// A change of the colours in force.
struct ColourChange {
    // First back to the terminal's own default colours (light grey on black on
    // the console; whatever the caller's terminal starts in on the caller's).
    bool reset = false;
    // Brightness or blink on; only a reset takes either off again.
    bool bright = false;
    bool blink = false;
    // A PC colour 0-7, or -1: left as it is.
    int foreground = -1;
    int background = -1;
    constexpr bool operator==(const ColourChange&) const = default;
};

inline constexpr ColourChange kReset{.reset = true};
inline constexpr ColourChange kBright{.bright = true};
inline constexpr ColourChange kBlink{.blink = true};

namespace detail {
// Reached where a table names a colour the PC has not, a step off the screen or
// a text with an escape byte: it is no constant expression, so such a table does
// not compile.
void outOfRange();
}  // namespace detail

// The foreground as the PC colour `colour`: 0-7 leave the brightness as it is,
// 8-15 (their bright forms) turn it on as well.
consteval ColourChange foreground(int colour) {
    if (colour < 0 || colour > 15) detail::outOfRange();
    return {.bright = colour > 7, .foreground = colour & 7};
}

// The background as the PC colour `colour`, 0-7 (a background has no bright form).
consteval ColourChange background(int colour) {
    if (colour < 0 || colour > 7) detail::outOfRange();
    return {.background = colour};
}

// Both changes at once: what either turns on, and each colour from the one that
// names it (`b` where both do).
constexpr ColourChange operator|(const ColourChange& a, const ColourChange& b) {
    return {a.reset || b.reset, a.bright || b.bright, a.blink || b.blink,
            b.foreground >= 0 ? b.foreground : a.foreground,
            b.background >= 0 ? b.background : a.background};
}

// One step of a screen text.
struct TextStep {
    enum class Kind : std::uint8_t {
        kText,     // `text` drawn from the cursor on
        kColours,  // `colours` take effect for what is drawn next
        kRight,    // the cursor `count` columns right, over what is there
        kLeft,     // the cursor `count` columns left
        kLineEnd,  // the line ends (writeLine's line end)
    };

    // A text holds no escape byte and no line end: those are steps of their own.
    consteval TextStep(std::string_view drawn) : text(drawn) {
        for (const char c : drawn)
            if (c == '\x1b' || c == '\r' || c == '\n') detail::outOfRange();
    }
    constexpr TextStep(const ColourChange& change) : kind(Kind::kColours), colours(change) {}
    constexpr TextStep(Kind stepKind, int steps) : kind(stepKind), count(steps) {}

    Kind kind = Kind::kText;
    std::string_view text;
    ColourChange colours;
    int count = 0;
};

// A step of the cursor 1 to 79 columns right or left.
consteval TextStep right(int columns) {
    if (columns < 1 || columns > 79) detail::outOfRange();
    return {TextStep::Kind::kRight, columns};
}
consteval TextStep left(int columns) {
    if (columns < 1 || columns > 79) detail::outOfRange();
    return {TextStep::Kind::kLeft, columns};
}

inline constexpr TextStep kLineEnd{TextStep::Kind::kLineEnd, 0};

namespace detail {
// Hands each byte of the colour change to `put`, first to last.
template <class Put>
constexpr void putColourBytes(const ColourChange& change, Put&& put) {
    bool first = true;
    const auto parameter = [&](char a, char b) {
        put(first ? '\x1b' : ';');
        if (first) put('[');
        first = false;
        put(a);
        if (b != 0) put(b);
    };
    if (change.reset) parameter('0', 0);
    if (change.bright) parameter('1', 0);
    if (change.blink) parameter('5', 0);
    const auto ansiDigit = [](int pcColour) {
        return static_cast<char>('0' + platform::pcToAnsiColour(pcColour));
    };
    if (change.foreground >= 0) parameter('3', ansiDigit(change.foreground));
    if (change.background >= 0) parameter('4', ansiDigit(change.background));
    if (!first) put('m');
}

// Hands each byte the steps stand for to `put`, first to last.
template <class Put>
constexpr void putTextBytes(std::span<const TextStep> steps, Put&& put) {
    for (const TextStep& step : steps) {
        switch (step.kind) {
            case TextStep::Kind::kText:
                for (const char c : step.text)
                    put(c);
                break;
            case TextStep::Kind::kColours:
                putColourBytes(step.colours, put);
                break;
            case TextStep::Kind::kRight:
            case TextStep::Kind::kLeft:
                put('\x1b');
                put('[');
                if (step.count > 9) put(static_cast<char>('0' + step.count / 10));
                if (step.count > 1) put(static_cast<char>('0' + step.count % 10));
                put(step.kind == TextStep::Kind::kRight ? 'C' : 'D');
                break;
            case TextStep::Kind::kLineEnd:
                put('\r');
                put('\n');
                break;
        }
    }
}
}  // namespace detail

// The bytes of one colour change: ESC[ then the parameters it needs, in the order
// 0 (the reset), 1 (bright), 5 (blink), the foreground 30-37, the background
// 40-47, then m. Empty for a change that changes nothing.
std::string colourBytes(const ColourChange& change);

// The bytes the steps stand for, a line end as CR LF.
std::string textBytes(std::span<const TextStep> steps);

// The bytes of a table of steps, made when it is compiled and kept in static
// storage: fixedText<kSteps>() is a view of them.
template <std::size_t N>
struct FixedText {
    std::array<char, N> bytes{};
    constexpr std::string_view view() const { return {bytes.data(), N}; }
};

namespace detail {
constexpr std::size_t textSize(std::span<const TextStep> steps) {
    std::size_t size = 0;
    putTextBytes(steps, [&size](char) { ++size; });
    return size;
}
template <const auto& steps>
constexpr auto makeFixedText() {
    FixedText<textSize(steps)> text;
    std::size_t at = 0;
    putTextBytes(steps, [&](char c) { text.bytes[at++] = c; });
    return text;
}
template <const auto& steps>
inline constexpr auto kFixedText = makeFixedText<steps>();
}  // namespace detail

template <const auto& steps>
constexpr std::string_view fixedText() {
    return detail::kFixedText<steps>.view();
}

// Draws the steps on both screens: each line, up to its kLineEnd, with one
// writeLine; what follows the last line end with writeText, the cursor then
// after it. With ansiEnabled off the colour and cursor steps are left out, as
// setColor and gotoXY leave theirs.
void drawText(Output& out, std::span<const TextStep> steps);

}  // namespace zentar::door
