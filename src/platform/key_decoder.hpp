#pragma once
// Turns the bytes a terminal sends for its keys into the keys of the PC's BIOS
// keyboard: an ordinary key is its CP437 character; a special key (function and
// cursor keys, Alt-letters) is character 0 with an extended code, exactly the
// pair the door kit reads.
//
// Decoding is data: tables of terminal spellings (xterm, VT220/rxvt, the Linux
// console) and of BIOS codes, tried by a few recognisers that each answer
// "complete", "partial" or "not mine" for the bytes at hand. A lone ESC stays
// partial until kEscapeDelayMs have passed without a following byte; the time
// is passed in (the clock's steadyMilliseconds), so a test moves it at will.
//
// What comes out:
//   CR, LF and CR LF   13 once (an LF right after a CR, within the delay, is dropped)
//   BS and DEL         8
//   NUL (Ctrl-@)       0 + 03h, as on the PC
//   ESC alone          27, once the delay has passed
//   ESC + letter       Alt-letter (0 + its scan code), e.g. ESC d or ESC D: 0 + 20h
//   UTF-8 character    its CP437 byte; dropped when it has none or when that byte
//                      is a control code (a typed glyph never acts as Enter or BS)
//   escape sequence    0 + the BIOS extended code; Shift, Ctrl and Alt modifiers
//                      give the PC's shifted codes (Shift-F6 is 59h, not F6)
//   anything unknown   swallowed whole; no byte of an escape sequence leaks as text

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zentar::platform {

// One key as the BIOS gives it.
struct BiosKey {
    std::uint8_t character = 0;     // CP437 character; 0 for an extended key
    std::uint8_t extendedCode = 0;  // the extended code when `character` is 0, else 0

    bool isExtended() const { return character == 0; }
    friend bool operator==(const BiosKey&, const BiosKey&) = default;
};

constexpr BiosKey characterKey(std::uint8_t c) {
    return BiosKey{c, 0};
}
constexpr BiosKey extendedKey(std::uint8_t code) {
    return BiosKey{0, code};
}

// The BIOS extended codes of the keys the door kit and its tests name.
namespace extended_code {
inline constexpr std::uint8_t kCtrlAt = 0x03;
inline constexpr std::uint8_t kShiftTab = 0x0F;
inline constexpr std::uint8_t kAltD = 0x20;
inline constexpr std::uint8_t kF1 = 0x3B;
inline constexpr std::uint8_t kF5 = 0x3F;
inline constexpr std::uint8_t kF6 = 0x40;
inline constexpr std::uint8_t kF7 = 0x41;
inline constexpr std::uint8_t kF8 = 0x42;
inline constexpr std::uint8_t kF9 = 0x43;
inline constexpr std::uint8_t kF10 = 0x44;
inline constexpr std::uint8_t kHome = 0x47;
inline constexpr std::uint8_t kUp = 0x48;
inline constexpr std::uint8_t kPageUp = 0x49;
inline constexpr std::uint8_t kLeft = 0x4B;
inline constexpr std::uint8_t kCenter = 0x4C;
inline constexpr std::uint8_t kRight = 0x4D;
inline constexpr std::uint8_t kEnd = 0x4F;
inline constexpr std::uint8_t kDown = 0x50;
inline constexpr std::uint8_t kPageDown = 0x51;
inline constexpr std::uint8_t kInsert = 0x52;
inline constexpr std::uint8_t kDelete = 0x53;
inline constexpr std::uint8_t kShiftF6 = 0x59;
inline constexpr std::uint8_t kCtrlF6 = 0x63;
inline constexpr std::uint8_t kAltF6 = 0x6D;
inline constexpr std::uint8_t kCtrlLeft = 0x73;
inline constexpr std::uint8_t kCtrlHome = 0x77;
inline constexpr std::uint8_t kF11 = 0x85;
inline constexpr std::uint8_t kF12 = 0x86;
inline constexpr std::uint8_t kAltHome = 0x97;
}  // namespace extended_code

class KeyDecoder {
  public:
    // How long a lone ESC (or an unfinished sequence) waits for its next byte.
    static constexpr std::int64_t kEscapeDelayMs = 25;
    // Keys decoded and not yet taken; the reader stops reading the terminal
    // while this many wait, so the rest stays in the kernel.
    static constexpr std::size_t kQueueLimit = 64;

    // Decodes `bytes` read from the terminal at steady time `nowMs`. Pending input
    // whose deadline had already passed at `nowMs` is resolved first, so bytes
    // that arrive late never join an ESC that had timed out.
    void feed(std::string_view bytes, std::int64_t nowMs);

    // Resolves pending input whose deadline has passed at `nowMs`: a lone ESC
    // becomes ESC, ESC [ and ESC O become Alt-[ and Alt-O, anything else that was
    // waiting is dropped.
    void expire(std::int64_t nowMs);

    // The steady time at which pending input resolves; empty when nothing waits
    // for more bytes. A reader waits no longer than this and then calls expire().
    std::optional<std::int64_t> deadline() const;

    bool keyWaiting() const { return !keys_.empty(); }
    std::size_t keysWaiting() const { return keys_.size(); }
    // The next key without taking it; empty when none waits.
    std::optional<BiosKey> peekKey() const;
    // Takes the next key; empty when none waits.
    std::optional<BiosKey> takeKey();
    // Takes the first waiting key that `wanted` picks, wherever it is in the
    // queue; the others stay waiting in their order. Empty when none is picked.
    std::optional<BiosKey> takeFirst(const std::function<bool(const BiosKey&)>& wanted);

    // Forgets pending bytes and waiting keys.
    void clear();

  private:
    void decodePending(std::int64_t nowMs);

    std::string pending_;          // bytes of an unfinished key
    std::int64_t lastByteAt_ = 0;  // when the last byte arrived
    bool discardingCsi_ = false;   // inside an over-long control sequence being dropped
    bool lastWasCr_ = false;       // the last decoded byte was CR
    std::int64_t crAt_ = 0;
    std::deque<BiosKey> keys_;
};

}  // namespace zentar::platform
