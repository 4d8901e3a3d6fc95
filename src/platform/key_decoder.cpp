#include "platform/key_decoder.hpp"

#include <algorithm>
#include <array>

#include "platform/ascii.hpp"
#include "platform/cp437.hpp"

namespace zentar::platform {

namespace {

constexpr char kEsc = '\x1b';
// Longer unfinished sequences are not keys; they are dropped to the final byte.
constexpr std::size_t kMaxSequenceLength = 32;

// ---------------------------------------------------------------------------
// The tables.

enum class Special {
    f1,
    f2,
    f3,
    f4,
    f5,
    f6,
    f7,
    f8,
    f9,
    f10,
    f11,
    f12,
    home,
    up,
    pageUp,
    left,
    center,
    right,
    end,
    down,
    pageDown,
    insert,
    del,
    shiftTab,
};

enum class Modifier { none, shift, ctrl, alt };

// The BIOS extended code of each special key, plain and with a modifier.
struct BiosCodes {
    Special key;
    std::uint8_t plain, shift, ctrl, alt;
};

constexpr BiosCodes kBiosCodes[] = {
    {Special::f1, 0x3B, 0x54, 0x5E, 0x68},       {Special::f2, 0x3C, 0x55, 0x5F, 0x69},
    {Special::f3, 0x3D, 0x56, 0x60, 0x6A},       {Special::f4, 0x3E, 0x57, 0x61, 0x6B},
    {Special::f5, 0x3F, 0x58, 0x62, 0x6C},       {Special::f6, 0x40, 0x59, 0x63, 0x6D},
    {Special::f7, 0x41, 0x5A, 0x64, 0x6E},       {Special::f8, 0x42, 0x5B, 0x65, 0x6F},
    {Special::f9, 0x43, 0x5C, 0x66, 0x70},       {Special::f10, 0x44, 0x5D, 0x67, 0x71},
    {Special::f11, 0x85, 0x87, 0x89, 0x8B},      {Special::f12, 0x86, 0x88, 0x8A, 0x8C},
    {Special::home, 0x47, 0x47, 0x77, 0x97},     {Special::up, 0x48, 0x48, 0x8D, 0x98},
    {Special::pageUp, 0x49, 0x49, 0x84, 0x99},   {Special::left, 0x4B, 0x4B, 0x73, 0x9B},
    {Special::center, 0x4C, 0x4C, 0x8F, 0x4C},   {Special::right, 0x4D, 0x4D, 0x74, 0x9D},
    {Special::end, 0x4F, 0x4F, 0x75, 0x9F},      {Special::down, 0x50, 0x50, 0x91, 0xA0},
    {Special::pageDown, 0x51, 0x51, 0x76, 0xA1}, {Special::insert, 0x52, 0x52, 0x92, 0xA2},
    {Special::del, 0x53, 0x53, 0x93, 0xA3},      {Special::shiftTab, 0x0F, 0x0F, 0x94, 0xA5},
};

// ESC [ n ~ (xterm, VT220, rxvt, Linux console). rxvt's F13 to F20 are its
// Shift-F3 to Shift-F10.
struct NumberedKey {
    int number;
    Special key;
    Modifier modifier;
};

constexpr NumberedKey kNumberedKeys[] = {
    {1, Special::home, Modifier::none},   {2, Special::insert, Modifier::none},
    {3, Special::del, Modifier::none},    {4, Special::end, Modifier::none},
    {5, Special::pageUp, Modifier::none}, {6, Special::pageDown, Modifier::none},
    {7, Special::home, Modifier::none},   {8, Special::end, Modifier::none},
    {11, Special::f1, Modifier::none},    {12, Special::f2, Modifier::none},
    {13, Special::f3, Modifier::none},    {14, Special::f4, Modifier::none},
    {15, Special::f5, Modifier::none},    {17, Special::f6, Modifier::none},
    {18, Special::f7, Modifier::none},    {19, Special::f8, Modifier::none},
    {20, Special::f9, Modifier::none},    {21, Special::f10, Modifier::none},
    {23, Special::f11, Modifier::none},   {24, Special::f12, Modifier::none},
    {25, Special::f3, Modifier::shift},   {26, Special::f4, Modifier::shift},
    {28, Special::f5, Modifier::shift},   {29, Special::f6, Modifier::shift},
    {31, Special::f7, Modifier::shift},   {32, Special::f8, Modifier::shift},
    {33, Special::f9, Modifier::shift},   {34, Special::f10, Modifier::shift},
};

// ESC [ letter and ESC O letter; `csi` and `ss3` say under which introducer the
// spelling exists. rxvt sends Shift-arrows as ESC [ a..d and Ctrl-arrows as
// ESC O a..d.
struct LetterKey {
    char final;
    Special key;
    Modifier modifier;
    bool csi, ss3;
};

constexpr LetterKey kLetterKeys[] = {
    {'A', Special::up, Modifier::none, true, true},
    {'B', Special::down, Modifier::none, true, true},
    {'C', Special::right, Modifier::none, true, true},
    {'D', Special::left, Modifier::none, true, true},
    {'E', Special::center, Modifier::none, true, true},
    {'G', Special::center, Modifier::none, true, false},  // Linux console keypad 5
    {'F', Special::end, Modifier::none, true, true},
    {'H', Special::home, Modifier::none, true, true},
    {'P', Special::f1, Modifier::none, true, true},
    {'Q', Special::f2, Modifier::none, true, true},
    {'R', Special::f3, Modifier::none, true, true},
    {'S', Special::f4, Modifier::none, true, true},
    {'Z', Special::shiftTab, Modifier::none, true, false},
    {'a', Special::up, Modifier::shift, true, false},
    {'b', Special::down, Modifier::shift, true, false},
    {'c', Special::right, Modifier::shift, true, false},
    {'d', Special::left, Modifier::shift, true, false},
    {'a', Special::up, Modifier::ctrl, false, true},
    {'b', Special::down, Modifier::ctrl, false, true},
    {'c', Special::right, Modifier::ctrl, false, true},
    {'d', Special::left, Modifier::ctrl, false, true},
};

// ESC O letter of the keypad in application mode: ordinary characters.
constexpr std::string_view kKeypadFinals = "jklmnopqrstuvwxyXM";
constexpr std::string_view kKeypadChars = "*+,-./0123456789=\r";

// Linux console F1 to F5: ESC [ [ A..E.
constexpr Special kLinuxConsoleF[] = {Special::f1, Special::f2, Special::f3, Special::f4,
                                      Special::f5};

// ESC followed by a character: the PC's Alt code, found by the key's scan code.
struct AltKey {
    char c;
    std::uint8_t code;
};

constexpr AltKey kAltKeys[] = {
    {'q', 0x10},    {'w', 0x11},  {'e', 0x12},  {'r', 0x13}, {'t', 0x14}, {'y', 0x15},
    {'u', 0x16},    {'i', 0x17},  {'o', 0x18},  {'p', 0x19}, {'[', 0x1A}, {']', 0x1B},
    {'\r', 0x1C},   {'a', 0x1E},  {'s', 0x1F},  {'d', 0x20}, {'f', 0x21}, {'g', 0x22},
    {'h', 0x23},    {'j', 0x24},  {'k', 0x25},  {'l', 0x26}, {';', 0x27}, {'\'', 0x28},
    {'`', 0x29},    {'\\', 0x2B}, {'z', 0x2C},  {'x', 0x2D}, {'c', 0x2E}, {'v', 0x2F},
    {'b', 0x30},    {'n', 0x31},  {'m', 0x32},  {',', 0x33}, {'.', 0x34}, {'/', 0x35},
    {'1', 0x78},    {'2', 0x79},  {'3', 0x7A},  {'4', 0x7B}, {'5', 0x7C}, {'6', 0x7D},
    {'7', 0x7E},    {'8', 0x7F},  {'9', 0x80},  {'0', 0x81}, {'-', 0x82}, {'=', 0x83},
    {'\x7f', 0x0E}, {'\b', 0x0E}, {'\t', 0xA5},
};

// ---------------------------------------------------------------------------
// Table look-ups.

BiosKey specialKey(Special key, Modifier modifier) {
    for (const BiosCodes& codes : kBiosCodes) {
        if (codes.key != key) continue;
        switch (modifier) {
            case Modifier::none:
                return extendedKey(codes.plain);
            case Modifier::shift:
                return extendedKey(codes.shift);
            case Modifier::ctrl:
                return extendedKey(codes.ctrl);
            case Modifier::alt:
                return extendedKey(codes.alt);
        }
    }
    return extendedKey(0);  // not reached: every Special has its row
}

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta). The PC
// gives Alt precedence over Ctrl, and Ctrl over Shift.
Modifier xtermModifier(int parameter) {
    if (parameter <= 1) return Modifier::none;
    const int bits = parameter - 1;
    if (bits & (2 | 8)) return Modifier::alt;
    if (bits & 4) return Modifier::ctrl;
    if (bits & 1) return Modifier::shift;
    return Modifier::none;
}

Modifier strongest(Modifier a, Modifier b) {
    return static_cast<int>(a) > static_cast<int>(b) ? a : b;
}

std::optional<BiosKey> altKey(unsigned char c) {
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    for (const AltKey& alt : kAltKeys) {
        if (static_cast<unsigned char>(alt.c) == c) return extendedKey(alt.code);
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Recognisers. Each looks at the bytes waiting to be decoded and answers
// whether they begin with one whole key of its kind (and its length, and the
// key, if it is not dropped), the beginning of one, or not its kind at all.

enum class Recognition { complete, partial, notMine };

struct Recognised {
    Recognition result = Recognition::notMine;
    std::size_t length = 0;
    std::optional<BiosKey> key;  // empty: the bytes are dropped
};

Recognised complete(std::size_t length, std::optional<BiosKey> key = std::nullopt) {
    return {Recognition::complete, length, key};
}
Recognised partial() {
    return {Recognition::partial, 0, std::nullopt};
}
Recognised notMine() {
    return {};
}

unsigned char byteAt(std::string_view s, std::size_t i) {
    return static_cast<unsigned char>(s[i]);
}

// The numbers of a parameter string "1;5" (sub-parameters after ':' ignored);
// an empty field is 0.
std::array<int, 4> parameters(std::string_view text) {
    std::array<int, 4> out{};
    std::size_t field = 0;
    bool inSub = false;
    for (char c : text) {
        if (c == ';') {
            if (++field >= out.size()) break;
            inSub = false;
        } else if (c == ':') {
            inSub = true;
        } else if (isAsciiDigit(c) && !inSub) {
            out[field] = std::min(out[field] * 10 + (c - '0'), 9999);
        }
    }
    return out;
}

// A whole control sequence ESC [ params final, or ESC O params final.
std::optional<BiosKey> decodeSequence(bool csi, std::string_view params, char final) {
    if (!params.empty() && (params[0] < '0' || params[0] > ';')) return std::nullopt;  // private
    const std::array<int, 4> p = parameters(params);
    if (csi && (final == '~' || final == '$' || final == '^' || final == '@')) {
        Modifier suffix = final == '~'   ? xtermModifier(p[1])
                          : final == '$' ? Modifier::shift
                                         : Modifier::ctrl;
        for (const NumberedKey& k : kNumberedKeys) {
            if (k.number == p[0]) return specialKey(k.key, strongest(k.modifier, suffix));
        }
        return std::nullopt;
    }
    if (!csi) {
        const std::size_t keypad = kKeypadFinals.find(final);
        if (keypad != std::string_view::npos)
            return characterKey(static_cast<std::uint8_t>(kKeypadChars[keypad]));
    }
    // Letters carry the modifier as the second parameter (ESC [ 1 ; 5 H), or,
    // in some terminals' ESC O forms, as the only one (ESC O 5 P).
    const int modifierParameter = p[1] != 0 ? p[1] : p[0];
    for (const LetterKey& k : kLetterKeys) {
        if (k.final != final || !(csi ? k.csi : k.ss3)) continue;
        return specialKey(k.key, strongest(k.modifier, xtermModifier(modifierParameter)));
    }
    return std::nullopt;
}

// The length of the UTF-8 character that `lead` begins; 0 for a byte that
// begins none.
std::size_t utf8Length(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// A typed UTF-8 character: its CP437 byte, or dropped.
Recognised recogniseUtf8(std::string_view in) {
    if (in.empty() || byteAt(in, 0) < 0x80) return notMine();
    const std::size_t length = utf8Length(byteAt(in, 0));
    if (length == 0) return complete(1);
    for (std::size_t k = 1; k < length; ++k) {
        if (k >= in.size()) return partial();
        if ((byteAt(in, k) & 0xC0) != 0x80) return complete(k);  // broken: resume at byte k
    }
    std::size_t pos = 0;
    const char32_t c = decodeUtf8(in.substr(0, length), pos);
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kSmallest[length] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
        return complete(length);
    const std::optional<std::uint8_t> b = unicodeToCp437(c);
    if (!b || *b < 0x20 || *b == 0x7F) return complete(length);
    return complete(length, characterKey(*b));
}

// ESC and everything that begins with it.
Recognised recogniseEscape(std::string_view in) {
    if (in.empty() || in[0] != kEsc) return notMine();
    if (in.size() == 1) return partial();
    const unsigned char second = byteAt(in, 1);
    if (second == kEsc) return complete(1, characterKey(27));  // the first ESC was a key alone

    if (second == '[' || second == 'O') {
        const bool csi = second == '[';
        std::size_t i = 2;
        if (csi && i < in.size() && in[i] == '[') {  // Linux console F1 to F5
            if (in.size() < 4) return partial();
            const unsigned char f = byteAt(in, 3);
            if (f >= 'A' && f <= 'E')
                return complete(4, specialKey(kLinuxConsoleF[f - 'A'], Modifier::none));
            return complete(f >= 0x20 && f < 0x7F ? 4 : 3);
        }
        while (i < in.size() && byteAt(in, i) >= 0x30 && byteAt(in, i) <= 0x3F)
            ++i;
        // rxvt ends Shift-keys with '$' (ESC [ 2 $); other intermediates are skipped.
        while (i < in.size() && byteAt(in, i) >= 0x20 && byteAt(in, i) <= 0x2F && in[i] != '$')
            ++i;
        if (i == in.size()) return partial();
        const unsigned char final = byteAt(in, i);
        if ((final >= 0x40 && final <= 0x7E) || final == '$') {
            return complete(i + 1,
                            decodeSequence(csi, in.substr(2, i - 2), static_cast<char>(final)));
        }
        return complete(i);  // cut short by a control byte: drop what came, decode the byte
    }

    if (second >= 0x80) {  // Alt with a non-ASCII character: no PC key
        const Recognised rest = recogniseUtf8(in.substr(1));
        if (rest.result == Recognition::partial) return partial();
        return complete(1 + rest.length);
    }
    return complete(2, altKey(second));
}

// Every other byte below 80h: a key by itself.
Recognised recognisePlain(std::string_view in) {
    if (in.empty() || byteAt(in, 0) >= 0x80 || in[0] == kEsc) return notMine();
    const unsigned char c = byteAt(in, 0);
    switch (c) {
        case 0x00:
            return complete(1, extendedKey(extended_code::kCtrlAt));
        case '\n':
            return complete(1, characterKey(13));
        case 0x7F:
            return complete(1, characterKey(8));
        default:
            return complete(1, characterKey(c));
    }
}

using Recogniser = Recognised (*)(std::string_view);
constexpr Recogniser kRecognisers[] = {recogniseEscape, recogniseUtf8, recognisePlain};

Recognised recognise(std::string_view in) {
    for (Recogniser r : kRecognisers) {
        Recognised got = r(in);
        if (got.result != Recognition::notMine) return got;
    }
    return complete(1);  // not reached: the plain recogniser takes every other byte
}

}  // namespace

void KeyDecoder::feed(std::string_view bytes, std::int64_t nowMs) {
    expire(nowMs);
    if (bytes.empty()) return;
    pending_.append(bytes);
    lastByteAt_ = nowMs;
    decodePending(nowMs);
}

void KeyDecoder::decodePending(std::int64_t nowMs) {
    std::size_t pos = 0;
    while (pos < pending_.size()) {
        const std::string_view rest = std::string_view(pending_).substr(pos);
        const unsigned char first = byteAt(rest, 0);
        if (discardingCsi_) {
            if (first >= 0x20 && first <= 0x3F) {
                ++pos;
                continue;
            }
            discardingCsi_ = false;
            if (first >= 0x40 && first <= 0x7E) {
                ++pos;
                continue;
            }
        }
        if (first == '\n' && lastWasCr_ && nowMs - crAt_ <= kEscapeDelayMs) {
            lastWasCr_ = false;  // the LF of a CR LF pair
            ++pos;
            continue;
        }
        const Recognised got = recognise(rest);
        if (got.result == Recognition::partial) {
            if (rest.size() > kMaxSequenceLength) {
                discardingCsi_ = true;  // only ESC [ and ESC O sequences grow this long
                pos = pending_.size();
            }
            break;
        }
        lastWasCr_ = got.length == 1 && first == '\r';
        if (lastWasCr_) crAt_ = nowMs;
        if (got.key) keys_.push_back(*got.key);
        pos += got.length;
    }
    pending_.erase(0, pos);
}

void KeyDecoder::expire(std::int64_t nowMs) {
    if (pending_.empty() || nowMs < lastByteAt_ + kEscapeDelayMs) return;
    if (pending_ == "\x1b") {
        keys_.push_back(characterKey(27));
    } else if (pending_ == "\x1b[" || pending_ == "\x1bO") {
        keys_.push_back(*altKey(static_cast<unsigned char>(pending_[1])));
    }
    lastWasCr_ = false;
    pending_.clear();
}

std::optional<std::int64_t> KeyDecoder::deadline() const {
    if (pending_.empty()) return std::nullopt;
    return lastByteAt_ + kEscapeDelayMs;
}

std::optional<BiosKey> KeyDecoder::peekKey() const {
    if (keys_.empty()) return std::nullopt;
    return keys_.front();
}

std::optional<BiosKey> KeyDecoder::takeKey() {
    if (keys_.empty()) return std::nullopt;
    const BiosKey key = keys_.front();
    keys_.pop_front();
    return key;
}

std::optional<BiosKey> KeyDecoder::takeFirst(const std::function<bool(const BiosKey&)>& wanted) {
    const auto found = std::find_if(keys_.begin(), keys_.end(), wanted);
    if (found == keys_.end()) return std::nullopt;
    const BiosKey key = *found;
    keys_.erase(found);
    return key;
}

void KeyDecoder::clear() {
    pending_.clear();
    keys_.clear();
    discardingCsi_ = false;
    lastWasCr_ = false;
}

}  // namespace zentar::platform
