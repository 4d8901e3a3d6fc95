/*
 * Feeds terminal bytes to a KeyDecoder and compares the BIOS-style keys that come out. Bytes
 * arrive through feed() with a time, finished keys queue up for peekKey() and takeKey(), and an
 * unfinished sequence stays pending with a deadline. Once that has passed, expire() or a later
 * feed() settles what is pending: a lone ESC becomes a key, a cut-off sequence is dropped. One
 * table, replayed by run(), holds the byte-to-key cases; separate tests cover the deadline,
 * peeking, clearing and random input.
 */
#include "platform/key_decoder.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace zentar::platform {
namespace {

namespace ext = extended_code;

// Bytes fed at a steady time.
struct Feed {
    // Table literals are split after \x1b where a hex digit follows: \x1bd would be read as one
    // escape, 0x1BD, not as ESC and d.
    std::string bytes;
    std::int64_t atMs = 0;
};

struct Case {
    const char* name;
    // Several feeds model input that arrives in pieces. ESC at 0 and [1 at 20 put the deadline at
    // 45, so expire(40) yields nothing; with CR at 0 and LF at 100 the LF comes too late to belong
    // to the CR and gives a second Enter.
    std::vector<Feed> feeds;
    // With -1 nothing settles a pending tail, so it stays in the decoder and does not show in the
    // keys. A lone ESC fed at 0 is still held at 24 and comes out at 25.
    std::int64_t expireAtMs;  // expire() is called at this time after the feeds (-1: never)
    // A modifier parameter is 1 plus bits for Shift (1), Alt (2) and Ctrl (4): in ESC[17;7~ the 7
    // means Alt and Ctrl, and Alt wins. For UTF-8, E2 96 91 is U+2591, which CP437 has at B0h.
    std::vector<BiosKey> keys;
};

constexpr BiosKey ch(char c) {
    // The cast comes first because plain char may be signed, and a byte above 7Fh would otherwise
    // turn negative.
    return characterKey(static_cast<std::uint8_t>(c));
}
constexpr BiosKey ex(std::uint8_t code) {
    return extendedKey(code);
}

// Turns keys into text so that a failed comparison prints them readably: Enter gives [13],
// extended code 3Eh gives [0,3Eh].
std::string show(const std::vector<BiosKey>& keys) {
    std::string out;
    for (const BiosKey& k : keys) {
        char buf[16];
        std::snprintf(buf, sizeof buf, k.isExtended() ? "[0,%02Xh]" : "[%u]",
                      k.isExtended() ? k.extendedCode : k.character);
        out += buf;
    }
    return out;
}

std::vector<BiosKey> run(const Case& c) {
    // A fresh decoder for each case keeps pending bytes, or a CR still waiting for its LF, from
    // leaking into the next one.
    KeyDecoder decoder;
    for (const Feed& f : c.feeds)
        decoder.feed(f.bytes, f.atMs);
    // Has to come after the feeds and before the keys are taken, since expiry can itself add a
    // key, such as the lone ESC.
    if (c.expireAtMs >= 0) decoder.expire(c.expireAtMs);
    std::vector<BiosKey> out;
    while (auto k = decoder.takeKey())
        out.push_back(*k);
    return out;
}

// Bytes in, keys out. Times are steady milliseconds; the ESC delay is 25 ms.
const Case kCases[] = {
    // Ordinary keys.
    {"letters", {{"aZ 9"}}, -1, {ch('a'), ch('Z'), ch(' '), ch('9')}},
    {"CR is Enter", {{"\r"}}, -1, {ch(13)}},
    {"LF is Enter", {{"\n"}}, -1, {ch(13)}},
    {"CR LF is one Enter", {{"\r\n"}}, -1, {ch(13)}},
    {"CR LF split within the delay", {{"\r", 0}, {"\n", 10}}, -1, {ch(13)}},
    {"CR then a late LF are two", {{"\r", 0}, {"\n", 100}}, -1, {ch(13), ch(13)}},
    {"LF LF are two", {{"\n\n"}}, -1, {ch(13), ch(13)}},
    {"CR CR LF are two", {{"\r\r\n"}}, -1, {ch(13), ch(13)}},
    {"BS and DEL are Backspace", {{"\b\x7f"}}, -1, {ch(8), ch(8)}},
    {"Tab and Ctrl-A stay", {{"\t\x01"}}, -1, {ch(9), ch(1)}},
    {"NUL is Ctrl-@", {{std::string(1, '\0')}}, -1, {ex(ext::kCtrlAt)}},
    // ESC and its deadline.
    {"lone ESC waits", {{"\x1b", 0}}, 24, {}},
    {"lone ESC after the delay", {{"\x1b", 0}}, 25, {ch(27)}},
    {"ESC resolved by a late byte", {{"\x1b", 0}, {"x", 30}}, -1, {ch(27), ch('x')}},
    {"ESC ESC", {{"\x1b\x1b", 0}}, 25, {ch(27), ch(27)}},
    {"ESC before a letter within the delay is Alt", {{"\x1b", 0}, {"x", 20}}, -1, {ex(0x2D)}},
    {"ESC [ alone is Alt-[", {{"\x1b[", 0}}, 25, {ex(0x1A)}},
    {"ESC O alone is Alt-O", {{"\x1bO", 0}}, 25, {ex(0x18)}},
    {"the delay counts from the last byte", {{"\x1b", 0}, {"[1", 20}}, 40, {}},
    {"unfinished sequence is dropped", {{"\x1b[1", 0}}, 25, {}},
    // The sysop's keys, every spelling.
    {"F6", {{"\x1b[17~"}}, -1, {ex(ext::kF6)}},
    {"F7", {{"\x1b[18~"}}, -1, {ex(ext::kF7)}},
    {"F9", {{"\x1b[20~"}}, -1, {ex(ext::kF9)}},
    {"F10", {{"\x1b[21~"}}, -1, {ex(ext::kF10)}},
    {"Home xterm", {{"\x1b[H"}}, -1, {ex(ext::kHome)}},
    {"Home xterm application", {{"\x1bOH"}}, -1, {ex(ext::kHome)}},
    {"Home VT220 and Linux", {{"\x1b[1~"}}, -1, {ex(ext::kHome)}},
    {"Home rxvt", {{"\x1b[7~"}}, -1, {ex(ext::kHome)}},
    {"Home with a 1 parameter", {{"\x1b[1H"}}, -1, {ex(ext::kHome)}},
    {"Alt-d",
     {{"\x1b"
       "d"}},
     -1,
     {ex(ext::kAltD)}},
    {"Alt-D",
     {{"\x1b"
       "D"}},
     -1,
     {ex(ext::kAltD)}},
    // Other special keys.
    {"arrows",
     {{"\x1b[A\x1b[B\x1b[C\x1b[D"}},
     -1,
     {ex(ext::kUp), ex(ext::kDown), ex(ext::kRight), ex(ext::kLeft)}},
    {"arrows application", {{"\x1bOA\x1bOD"}}, -1, {ex(ext::kUp), ex(ext::kLeft)}},
    {"End spellings",
     {{"\x1b[F\x1bOF\x1b[4~\x1b[8~"}},
     -1,
     {ex(ext::kEnd), ex(ext::kEnd), ex(ext::kEnd), ex(ext::kEnd)}},
    {"Insert Delete PgUp PgDn",
     {{"\x1b[2~\x1b[3~\x1b[5~\x1b[6~"}},
     -1,
     {ex(ext::kInsert), ex(ext::kDelete), ex(ext::kPageUp), ex(ext::kPageDown)}},
    {"keypad 5",
     {{"\x1b[E\x1b[G\x1bOE"}},
     -1,
     {ex(ext::kCenter), ex(ext::kCenter), ex(ext::kCenter)}},
    {"F1-F4 xterm", {{"\x1bOP\x1bOS"}}, -1, {ex(ext::kF1), ex(0x3E)}},
    {"F1 VT220", {{"\x1b[11~"}}, -1, {ex(ext::kF1)}},
    {"F1-F5 Linux console", {{"\x1b[[A\x1b[[E"}}, -1, {ex(ext::kF1), ex(ext::kF5)}},
    {"F5 F8 F11 F12",
     {{"\x1b[15~\x1b[19~\x1b[23~\x1b[24~"}},
     -1,
     {ex(ext::kF5), ex(ext::kF8), ex(ext::kF11), ex(ext::kF12)}},
    {"Shift-Tab", {{"\x1b[Z"}}, -1, {ex(ext::kShiftTab)}},
    {"Alt-digit and Alt-Backspace",
     {{"\x1b"
       "1\x1b\x7f"}},
     -1,
     {ex(0x78), ex(0x0E)}},
    // Modifiers give the PC's own codes, never the plain key's.
    {"Ctrl-Home", {{"\x1b[1;5H"}}, -1, {ex(ext::kCtrlHome)}},
    {"Alt-Home", {{"\x1b[1;3H"}}, -1, {ex(ext::kAltHome)}},
    {"Shift-Home is Home", {{"\x1b[1;2H"}}, -1, {ex(ext::kHome)}},
    {"Shift-F6", {{"\x1b[17;2~"}}, -1, {ex(ext::kShiftF6)}},
    {"Ctrl-F6", {{"\x1b[17;5~"}}, -1, {ex(ext::kCtrlF6)}},
    {"Alt-F6 and Ctrl-Alt-F6", {{"\x1b[17;3~\x1b[17;7~"}}, -1, {ex(ext::kAltF6), ex(ext::kAltF6)}},
    {"Ctrl-Left", {{"\x1b[1;5D"}}, -1, {ex(ext::kCtrlLeft)}},
    {"Shift-F1 with ESC O", {{"\x1bO2P"}}, -1, {ex(0x54)}},
    {"rxvt Shift-F6 is F17", {{"\x1b[29~"}}, -1, {ex(ext::kShiftF6)}},
    {"rxvt Ctrl-Home and Shift-Home",
     {{"\x1b[7^\x1b[7$"}},
     -1,
     {ex(ext::kCtrlHome), ex(ext::kHome)}},
    {"rxvt Ctrl-Left", {{"\x1bOd"}}, -1, {ex(ext::kCtrlLeft)}},
    {"keypad application keys", {{"\x1bOp\x1bOM\x1bOk"}}, -1, {ch('0'), ch(13), ch('+')}},
    // Split input resumes.
    {"F6 split", {{"\x1b[1", 0}, {"7~", 5}}, -1, {ex(ext::kF6)}},
    {"F6 byte by byte", {{"\x1b", 0}, {"[", 1}, {"1", 2}, {"7", 3}, {"~", 4}}, -1, {ex(ext::kF6)}},
    {"text around a key", {{"a\x1b[20~b"}}, -1, {ch('a'), ex(ext::kF9), ch('b')}},
    // Unknown sequences are swallowed whole.
    {"unknown CSI", {{"\x1b[99~x"}}, -1, {ch('x')}},
    {"unknown final", {{"\x1b[5;5yx"}}, -1, {ch('x')}},
    {"focus report", {{"\x1b[Ix"}}, -1, {ch('x')}},
    {"private parameters", {{"\x1b[?1;2cx"}}, -1, {ch('x')}},
    {"unknown Linux console key", {{"\x1b[[Zx"}}, -1, {ch('x')}},
    {"unknown Alt key", {{"\x1b!x"}}, -1, {ch('x')}},
    {"sequence cut by a control byte", {{"\x1b[1\r"}}, -1, {ch(13)}},
    {"endless parameters then text", {{"\x1b[" + std::string(300, '1') + "~x"}}, -1, {ch('x')}},
    {"endless parameters split",
     {{"\x1b[" + std::string(100, ';'), 0}, {std::string(100, '2') + "Hx", 1}},
     -1,
     {ch('x')}},
    // Typed UTF-8.
    {"UTF-8 with a CP437 form",
     {{"\xc3\xa9\xe2\x96\x91"}},
     -1,
     {characterKey(0x82), characterKey(0xB0)}},
    {"UTF-8 split", {{"\xe2\x96", 0}, {"\x91", 1}}, -1, {characterKey(0xB0)}},
    {"UTF-8 without a CP437 form", {{"\xe2\x82\xacx"}}, -1, {ch('x')}},
    {"UTF-8 glyph of a control code is dropped", {{"\xe2\x99\xaa\xe2\x97\x98x"}}, -1, {ch('x')}},
    {"UTF-8 cut short", {{"\xc3x"}}, -1, {ch('x')}},
    {"UTF-8 unfinished at the deadline", {{"\xe2\x96", 0}}, 25, {}},
    {"stray continuation byte", {{"\x80x"}}, -1, {ch('x')}},
    {"overlong UTF-8", {{"\xe0\x81\x81x"}}, -1, {ch('x')}},
    {"Alt with UTF-8", {{"\x1b\xc3\xa9x"}}, -1, {ch('x')}},
};

TEST(KeyDecoder, BytesInKeysOut) {
    for (const Case& c : kCases) {
        EXPECT_EQ(show(run(c)), show(c.keys)) << c.name;
    }
}

TEST(KeyDecoder, DeadlineFollowsTheLastByte) {
    KeyDecoder decoder;
    EXPECT_FALSE(decoder.deadline());
    decoder.feed("\x1b", 1000);
    // 1000 + 25 gives 1025; the [ at 1010 then moves it to 1035, since the delay is counted anew
    // from the latest byte.
    EXPECT_EQ(decoder.deadline(), 1000 + KeyDecoder::kEscapeDelayMs);
    decoder.feed("[", 1010);
    EXPECT_EQ(decoder.deadline(), 1010 + KeyDecoder::kEscapeDelayMs);
    decoder.feed("A", 1011);
    // The A completes the arrow sequence, so nothing is pending and there is no deadline.
    EXPECT_FALSE(decoder.deadline());
    EXPECT_EQ(decoder.takeKey(), extendedKey(extended_code::kUp));
}

TEST(KeyDecoder, PeekLeavesTheKeyWaiting) {
    KeyDecoder decoder;
    EXPECT_FALSE(decoder.keyWaiting());
    EXPECT_FALSE(decoder.peekKey());
    // One feed with two keys in it: a, then the five bytes of F10. Two peeks and a take all give
    // a, so a peek removes nothing.
    decoder.feed("a\x1b[21~", 0);
    EXPECT_EQ(decoder.keysWaiting(), 2u);
    EXPECT_EQ(decoder.peekKey(), characterKey('a'));
    EXPECT_EQ(decoder.peekKey(), characterKey('a'));
    EXPECT_EQ(decoder.takeKey(), characterKey('a'));
    EXPECT_EQ(decoder.takeKey(), extendedKey(extended_code::kF10));
    EXPECT_FALSE(decoder.takeKey());
}

TEST(KeyDecoder, ClearForgetsPendingBytesAndKeys) {
    KeyDecoder decoder;
    // Leaves two finished keys and the start of a sequence, so clear() has both kinds of state to
    // drop.
    decoder.feed("ab\x1b[1", 0);
    decoder.clear();
    EXPECT_FALSE(decoder.keyWaiting());
    EXPECT_FALSE(decoder.deadline());
    // Had ESC [ 1 survived, 7~ would complete ESC[17~ and give F6; the plain 7 proves that the
    // start is gone.
    decoder.feed("7~", 1);
    EXPECT_EQ(decoder.takeKey(), characterKey('7'));
}

TEST(KeyDecoder, RandomBytesNeverLeakEscapeSequenceText) {
    // Any byte string decodes without fault, and a well-formed key after it
    // still comes out once the garbage has been resolved.
    std::uint32_t seed = 12345;
    for (int round = 0; round < 200; ++round) {
        KeyDecoder decoder;
        std::string junk;
        for (int i = 0; i < 64; ++i) {
            // Unsigned arithmetic wraps at 32 bits, and the fixed seed yields the same junk on
            // each run, so a failing round can be repeated. The top byte is used since the low
            // bits of such a generator repeat after short periods.
            seed = seed * 1103515245u + 12345u;
            junk.push_back(static_cast<char>(seed >> 24));
        }
        decoder.feed(junk, 0);
        // 100 is past the deadline of 25, so an unfinished tail is settled here and is not pending
        // when the F9 bytes arrive.
        decoder.expire(100);
        // Drops whatever keys the junk happened to form, so the next takeKey() can only return
        // what comes after them.
        while (decoder.takeKey()) {
        }
        decoder.feed("\x1b[20~", 200);
        EXPECT_EQ(decoder.takeKey(), extendedKey(extended_code::kF9)) << round;
    }
}

}  // namespace
}  // namespace zentar::platform
