// The telnet protocol of a raw connection as a table of byte streams: what the
// caller's client sends, cut into reads at chosen places, and what the door
// reads of it; and 255 doubled on the way out, also through a line that takes
// part of a doubled byte.

#include "platform/telnet_filter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/line.hpp"
#include "platform/line_filter.hpp"

namespace zentar::platform {
namespace {

// The command bytes are strings, not chars, so that + joins them into a stream. Adding chars would
// give a number instead.
const std::string IAC = "\xff";
const std::string WILL = "\xfb";
const std::string WONT = "\xfc";
const std::string DO = "\xfd";
const std::string DONT = "\xfe";
const std::string SB = "\xfa";
const std::string SE = "\xf0";
const std::string NOP = "\xf1";
const std::string AYT = "\xf6";
const std::string ECHO_ = "\x01";
const std::string SGA = "\x03";
const std::string TTYPE = "\x18";
const std::string NAWS = "\x1f";
// Built by count, because a literal "\0" read as a C string is empty and would put no byte in the
// stream.
const std::string NUL(1, '\0');

// Feeds `in` cut at every position in `cuts` (each read ends there).
std::string decode(const std::string& in, const std::vector<std::size_t>& cuts) {
    // One filter serves all the pieces, since what it remembers of an unfinished sequence has to
    // carry over from one read to the next.
    TelnetFilter filter;
    std::string out;
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
        // Cuts must be in ascending order, or `cut - from` would wrap round. The clamp keeps
        // `from` within the string, so that substr() cannot throw. With "abc" and cuts {1, 2} the
        // reads are "a", "b" and "c".
        cut = std::min(cut, in.size());
        filter.fromCaller(std::string_view(in).substr(from, cut - from), out);
        from = cut;
    }
    // The piece after the last cut. With no cuts it is the whole input.
    filter.fromCaller(std::string_view(in).substr(from), out);
    return out;
}

TEST(TelnetFilter, FromTheCallerCommandsGoAndDataStays) {
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    };
    // 20005 bytes, with a payload that would be ordinary keys outside a subnegotiation. If the
    // filter stopped discarding after some length, x's would show up between "<" and ">".
    const std::string bigSb = IAC + SB + NAWS + std::string(20000, 'x') + IAC + SE;
    const std::vector<Case> cases = {
        {"plain keys",
         "p\x1b"
         "abc",
         "p\x1b"
         "abc"},
        {"the client's opening negotiation",
         IAC + DO + ECHO_ + IAC + WILL + TTYPE + IAC + WILL + NAWS + IAC + DO + SGA + "p", "p"},
        {"WONT and DONT", "a" + IAC + WONT + ECHO_ + IAC + DONT + SGA + "b", "ab"},
        {"a window size, with 255 doubled inside",
         IAC + SB + NAWS + NUL + "P" + IAC + IAC + NUL + "\x19" + IAC + SE + "k", "k"},
        {"a terminal type", IAC + SB + TTYPE + NUL + "ANSI" + IAC + SE + "\r", "\r"},
        {"a long subnegotiation, whatever lies in it", "<" + bigSb + ">", "<>"},
        {"IAC IAC is one data byte 255", "a" + IAC + IAC + "b",
         "a\xff"
         "b"},
        {"other commands: NOP, AYT", "a" + IAC + NOP + "b" + IAC + AYT + "c", "abc"},
        {"CR NUL is CR", "\r" + NUL + "x", "\rx"},
        {"CR LF is CR", "\r\nx", "\rx"},
        {"CR CR LF: two CRs", "\r\r\n", "\r\r"},
        {"LF alone and NUL alone stay", "\n" + NUL, "\n" + NUL},
        {"CR at the end waits for nothing", "ab\r", "ab\r"},
        {"XON and XOFF are data here (flow control is the door's)", "\x11\x13", "\x11\x13"},
        {"CP437 bytes pass", "\x80\xb3\xfe", "\x80\xb3\xfe"},
    };
    for (const Case& c : cases) {
        // Whole, then cut at every single position, then byte by byte: a
        // sequence split across reads resumes.
        EXPECT_EQ(decode(c.in, {}), c.out) << c.name;
        // The long case is 20007 bytes. Cutting it at each position would decode it some 20000
        // times over, about 400 million bytes, so it is only fed whole.
        if (c.in.size() > 100) continue;
        // Positions 0 and size are left out, as they would only add an empty read. "\r\nx" is cut
        // at 1, between CR and LF, and at 2.
        for (std::size_t cut = 1; cut < c.in.size(); ++cut) {
            EXPECT_EQ(decode(c.in, {cut}), c.out) << c.name << ", cut at " << cut;
        }
        std::vector<std::size_t> every;
        // Three bytes give the cuts {1, 2}, so a command such as IAC DO ECHO_ arrives as three
        // reads of one byte.
        for (std::size_t i = 1; i < c.in.size(); ++i)
            every.push_back(i);
        EXPECT_EQ(decode(c.in, every), c.out) << c.name << ", byte by byte";
    }
}

TEST(TelnetFilter, ACrAtTheEndOfOneReadSwallowsTheLfOfTheNext) {
    TelnetFilter filter;
    std::string out;
    filter.fromCaller("a\r", out);
    EXPECT_EQ(out, "a\r") << "the CR is delivered at once";
    filter.fromCaller("\nb\r", out);
    // The NUL completes the CR that ended the read before and is dropped. That uses up the CR's
    // claim on a following byte, so this LF passes, while the LF at the start of the second read
    // did not.
    filter.fromCaller(NUL + "\n", out);
    EXPECT_EQ(out, "a\rb\r\n") << "CR NUL is CR, and the LF after it is data";
}

TEST(TelnetFilter, ToTheCallerEach255IsSentTwice) {
    TelnetFilter filter;
    std::string out;
    // The literal is broken after \xff because b is a hex digit and would be taken into the
    // escape. Seven bytes go in and ten come out: the three 255s double, and CR LF passes without
    // a NUL added.
    for (const char c : std::string("a\xff"
                                    "b\xff\xff"
                                    "\r\n"))
        filter.toCaller(c, out);
    EXPECT_EQ(out,
              "a\xff\xff"
              "b\xff\xff\xff\xff"
              "\r\n");
}

// A line in memory that takes, at each send, at most the next count of `rooms`.
class NarrowLine final : public Line {
  public:
    int pollDescriptor() const override { return -1; }
    // Takes bytes from the front of `incoming` and leaves those beyond `max` there, so a test can
    // count what has not yet been read.
    std::size_t receive(char* buffer, std::size_t max) override {
        const std::size_t n = std::min(max, incoming.size());
        incoming.copy(buffer, n);
        incoming.erase(0, n);
        return n;
    }
    std::size_t send(std::string_view bytes) override {
        std::size_t room = bytes.size();
        // Each call uses up one entry, even an entry of 0. Once the list is empty, a send takes
        // all it is given.
        if (!rooms.empty()) {
            room = std::min(room, rooms.front());
            rooms.erase(rooms.begin());
        }
        sent.append(bytes.substr(0, room));
        return room;
    }
    bool carrier() override { return true; }
    std::vector<std::size_t> rooms;
    std::string incoming;
    std::string sent;
};

TEST(FilteredLine, ADoubledByteCutByAFullLineIsFinishedBeforeAnythingElse) {
    auto inner = std::make_unique<NarrowLine>();
    // Taken before the move. Moving the unique_ptr passes on ownership but leaves the object where
    // it is, so the reference holds as long as `line` lives.
    NarrowLine& wire = *inner;
    // The first send uses the 2, the second the 0. The third uses the 1 for the waiting half byte
    // and the last 0 for b. The fourth finds the list empty and gets b through.
    wire.rooms = {2, 0, 1, 0};
    FilteredLine line(std::move(inner), std::make_unique<TelnetFilter>());
    const std::string text =
        "a\xff"
        "b";
    // "a" and the first IAC fit: "a" and the 255 count as taken, its second
    // half waits.
    EXPECT_EQ(line.send(text), 2u);
    EXPECT_EQ(wire.sent, "a\xff");
    EXPECT_EQ(line.send("b"), 0u) << "the line took nothing: the half byte still waits";
    EXPECT_EQ(line.send("b"), 0u) << "the half byte went; b did not";
    EXPECT_EQ(wire.sent, "a\xff\xff");
    EXPECT_EQ(line.send("b"), 1u);
    EXPECT_EQ(wire.sent,
              "a\xff\xff"
              "b");
}

TEST(FilteredLine, ReadsNoMoreThanAskedAndGivesTheDataOnly) {
    auto inner = std::make_unique<NarrowLine>();
    NarrowLine& wire = *inner;
    // Eight bytes: a command of three, three keys and a doubled 255. The first read of four ends
    // after 'a', and the four left over decode to three.
    wire.incoming = IAC + DO + ECHO_ + "abc" + IAC + IAC;
    FilteredLine line(std::move(inner), std::make_unique<TelnetFilter>());
    char buffer[16];
    ASSERT_EQ(line.receive(buffer, 4), 1u) << "four bytes read: a command and one key";
    EXPECT_EQ(buffer[0], 'a');
    EXPECT_EQ(wire.incoming.size(), 4u) << "the rest stays on the line";
    ASSERT_EQ(line.receive(buffer, sizeof buffer), 3u);
    EXPECT_EQ(std::string(buffer, 3), "bc\xff");
}

}  // namespace
}  // namespace zentar::platform
