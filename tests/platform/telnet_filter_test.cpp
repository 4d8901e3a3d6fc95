// The telnet protocol of a raw connection as a table of byte streams: what the
// caller's client sends, cut into reads at chosen places, and what the door
// reads of it and answers; 255 doubled on the way out, also through a line that
// takes part of a doubled byte; compression refused in both modes; and the
// door's own negotiation where nothing negotiated before it.

#include "platform/telnet_filter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "helpers/deflate_bomb.hpp"
#include "platform/line.hpp"
#include "platform/line_filter.hpp"

namespace zentar::platform {
namespace {

// The protocol bytes are strings and not chars so that the tables below can join them with +. IAC
// starts a command, and a data byte of the same value is sent as two of them.
const std::string IAC = "\xff";
const std::string WILL = "\xfb";
const std::string WONT = "\xfc";
const std::string DO = "\xfd";
const std::string DONT = "\xfe";
// SB after an IAC opens a subnegotiation, which runs until IAC SE.
const std::string SB = "\xfa";
const std::string SE = "\xf0";
const std::string NOP = "\xf1";
const std::string AYT = "\xf6";
const std::string ECHO_ = "\x01";
const std::string SGA = "\x03";
const std::string TTYPE = "\x18";
const std::string NAWS = "\x1f";
const std::string COMPRESS = "\x55";
const std::string COMPRESS2 = "\x56";
// Built by count, because a std::string made from the literal "\0" would be empty.
const std::string NUL(1, '\0');

// Feeds `in` cut at every position in `cuts` (each read ends there).
std::string decode(const std::string& in, const std::vector<std::size_t>& cuts,
                   TelnetMode mode = TelnetMode::passive, std::string* replies = nullptr) {
    // The filter is new for each call, so no state passes from one way of cutting to the next.
    // Cuts must be in ascending order, as cut - from is unsigned: cuts 1 and 3 of "abcde" give the
    // reads "a", "bc" and "de".
    TelnetFilter filter(mode);
    std::string opening;
    // The opening offer of a negotiating filter is taken off here, so `replies` holds only what
    // the input itself drew.
    filter.takeReplies(opening);
    std::string out;
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
        cut = std::min(cut, in.size());
        filter.fromCaller(std::string_view(in).substr(from, cut - from), out);
        from = cut;
    }
    // The rest after the last cut; with no cuts this is the whole input in one read.
    filter.fromCaller(std::string_view(in).substr(from), out);
    if (replies != nullptr) filter.takeReplies(*replies);
    return out;
}

// Every way of cutting `in` into reads (whole, cut once anywhere, byte by byte)
// gives `out` and `replies`.
void expectDecoded(const std::string& in, const std::string& out, const std::string& replies,
                   TelnetMode mode, const std::string& name) {
    // One entry that is an empty list of cuts, meaning a single read, and not an empty list of
    // entries.
    std::vector<std::vector<std::size_t>> cutsList = {{}};
    // An input of n bytes (n at least 1) is decoded n + 1 times: whole, at n - 1 single cuts, and
    // byte by byte. For "\r\nx" that is four runs. Work grows with the square of the length, so
    // inputs over 100 bytes are read whole only.
    if (in.size() <= 100) {
        std::vector<std::size_t> every;
        for (std::size_t cut = 1; cut < in.size(); ++cut) {
            cutsList.push_back({cut});
            every.push_back(cut);
        }
        cutsList.push_back(every);
    }
    for (const auto& cuts : cutsList) {
        std::string answered;
        EXPECT_EQ(decode(in, cuts, mode, &answered), out)
            << name << ", cut at " << testing::PrintToString(cuts);
        EXPECT_EQ(answered, replies) << name << ", cut at " << testing::PrintToString(cuts);
    }
}

TEST(TelnetFilter, FromTheCallerCommandsGoAndDataStays) {
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    };
    // Far over the 100-byte limit of expectDecoded, so it goes in as one read.
    const std::string bigSb = IAC + SB + NAWS + std::string(20000, 'x') + IAC + SE;
    // The doubled 255 inside the window size must not be taken for the IAC that ends it. In CR CR
    // LF the first CR stands alone and the second takes the LF with it, hence two CRs.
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
    // Whole, then cut at every single position, then byte by byte: a sequence
    // split across reads resumes. The door answers none of it.
    for (const Case& c : cases)
        expectDecoded(c.in, c.out, "", TelnetMode::passive, c.name);
}

TEST(TelnetFilter, ACrAtTheEndOfOneReadSwallowsTheLfOfTheNext) {
    TelnetFilter filter;
    std::string out;
    filter.fromCaller("a\r", out);
    EXPECT_EQ(out, "a\r") << "the CR is delivered at once";
    // The LF is dropped as the second half of the CR LF begun in the read before, so the filter
    // has to remember the CR after handing it over.
    filter.fromCaller("\nb\r", out);
    // The NUL uses up the pending CR, so the LF no longer belongs to it. That it stays an LF is
    // the passive behaviour: negotiating, a bare LF would become CR.
    filter.fromCaller(NUL + "\n", out);
    EXPECT_EQ(out, "a\rb\r\n") << "CR NUL is CR, and the LF after it is data";
}

TEST(TelnetFilter, ToTheCallerEach255IsSentTwice) {
    TelnetFilter filter;
    std::string out;
    // The literal is split because a hex escape takes in every hex digit that follows, and b is
    // one.
    for (const char c : std::string("a\xff"
                                    "b\xff\xff"
                                    "\r\n"))
        filter.toCaller(c, out);
    // Only 255 grows; CR LF goes out as it is.
    EXPECT_EQ(out,
              "a\xff\xff"
              "b\xff\xff\xff\xff"
              "\r\n");
}

TEST(TelnetFilter, CompressionIsRefusedAndWhatFollowsIsReadAsItCame) {
    struct Case {
        const char* name;
        std::string in;
        std::string out;
        std::string replies;
    };
    // Expected back byte for byte, which works only as long as it holds no 255 and no CR followed
    // by LF or NUL, since the filter would change those.
    const std::string bomb = helpers::deflateBomb(64);
    // A refusal is given once per option and direction. In the row that asks again and again, the
    // first DO draws WONT, the first start adds DONT, and the second DO and start draw nothing. A
    // start that no DO came before draws both at once.
    const std::vector<Case> cases = {
        {"DO COMPRESS2 gets WONT", "a" + IAC + DO + COMPRESS2 + "b", "ab", IAC + WONT + COMPRESS2},
        {"WILL COMPRESS gets DONT", IAC + WILL + COMPRESS + "b", "b", IAC + DONT + COMPRESS},
        {"DONT and WONT need no answer", IAC + DONT + COMPRESS2 + IAC + WONT + COMPRESS, "", ""},
        {"the start of a compressed stream: the bytes after it are never inflated",
         IAC + SB + COMPRESS2 + IAC + SE + bomb + "p", bomb + "p",
         IAC + WONT + COMPRESS2 + IAC + DONT + COMPRESS2},
        {"the old option's start, which libtelnet reads without IAC SE",
         IAC + SB + COMPRESS + WILL + SE + "p", "p", IAC + WONT + COMPRESS + IAC + DONT + COMPRESS},
        {"asked again and again: one answer each",
         IAC + DO + COMPRESS2 + IAC + SB + COMPRESS2 + IAC + SE + IAC + DO + COMPRESS2 + IAC + SB +
             COMPRESS2 + IAC + SE + "k",
         "k", IAC + WONT + COMPRESS2 + IAC + DONT + COMPRESS2},
        {"a start that ends another subnegotiation, as an IAC inside one does",
         IAC + SB + TTYPE + "x" + IAC + SB + COMPRESS2 + IAC + SE + "y", "y",
         IAC + WONT + COMPRESS2 + IAC + DONT + COMPRESS2},
        {"COMPRESS2 inside another subnegotiation's bytes is no start",
         IAC + SB + TTYPE + SB + COMPRESS2 + IAC + SE + "z", "z", ""},
        {"IAC IAC then SB is data", IAC + IAC + SB + COMPRESS2, "\xff" + SB + COMPRESS2, ""},
    };
    for (const TelnetMode mode : {TelnetMode::passive, TelnetMode::negotiate}) {
        for (const Case& c : cases) {
            // No case has CR LF: negotiating, each LF is a bare one, ENTER.
            std::string out = c.out;
            // Changes the copy, never the table, which both modes use. Only the bomb's bytes could
            // hold an LF, as no other expected output has one.
            if (mode == TelnetMode::negotiate) std::replace(out.begin(), out.end(), '\n', '\r');
            expectDecoded(c.in, out, c.replies, mode,
                          std::string(c.name) +
                              (mode == TelnetMode::passive ? " (passive)" : " (negotiating)"));
        }
    }
}

TEST(TelnetFilter, ACallerSendingAMegabyteOfCompressedDataGetsItBackAsData) {
    // libtelnet would inflate this to 160 MB of zero bytes.
    const std::string bomb = helpers::deflateBomb(1 << 20);
    // The five bytes that start the compression yield no data, so the output is the bomb and the
    // final I.
    std::string in = IAC + SB + COMPRESS2 + IAC + SE + bomb + "I";
    TelnetFilter filter;
    std::string out;
    // Reads of 1024 bytes; substr shortens the last one.
    for (std::size_t at = 0; at < in.size(); at += 1024)
        filter.fromCaller(std::string_view(in).substr(at, 1024), out);
    EXPECT_EQ(out.size(), bomb.size() + 1);
    // Compared inside EXPECT_TRUE so that a failure prints the message and not two strings of a
    // megabyte.
    EXPECT_TRUE(out == bomb + "I") << "the data is passed on as it came";
}

TEST(TelnetFilter, PassiveTheDoorAnswersNoOtherNegotiation) {
    TelnetFilter filter(TelnetMode::passive);
    std::string replies;
    filter.takeReplies(replies);
    EXPECT_EQ(replies, "") << "no offer of its own";
    std::string out;
    // The same kinds of request that a negotiating filter answers below. Compression is the
    // exception, refused in passive mode too.
    filter.fromCaller(IAC + DO + ECHO_ + IAC + WILL + NAWS + IAC + DO + TTYPE + "\n", out);
    filter.takeReplies(replies);
    EXPECT_EQ(replies, "") << "what the BBS agreed stays as it is";
    EXPECT_EQ(out, "\n") << "a bare LF stays LF";
}

TEST(TelnetFilter, NegotiatingTheDoorOffersEchoAndSuppressGoAheadAndRefusesTheRest) {
    TelnetFilter filter(TelnetMode::negotiate);
    std::string replies;
    filter.takeReplies(replies);
    EXPECT_EQ(replies, IAC + WILL + ECHO_ + IAC + WILL + SGA) << "offered at once";
    struct Step {
        const char* name;
        std::string in;
        std::string replies;
    };
    // All steps run on one filter, so their order matters. The first DOs only confirm the offer
    // and get no answer, while the last step changes the state twice, and so the same DO ECHO_ is
    // answered with WILL there.
    const Step steps[] = {
        {"the client agrees: nothing more to say", IAC + DO + ECHO_ + IAC + DO + SGA, ""},
        {"the client's SGA is accepted", IAC + WILL + SGA, IAC + DO + SGA},
        {"options the door does not use are refused",
         IAC + WILL + NAWS + IAC + WILL + TTYPE + IAC + DO + NAWS,
         IAC + DONT + NAWS + IAC + DONT + TTYPE + IAC + WONT + NAWS},
        {"the client will echo itself: refused", IAC + WILL + ECHO_, IAC + DONT + ECHO_},
        {"the client stops the door's echo, and agrees again",
         IAC + DONT + ECHO_ + IAC + DO + ECHO_, IAC + WONT + ECHO_ + IAC + WILL + ECHO_},
    };
    for (const Step& step : steps) {
        std::string out, answered;
        filter.fromCaller(step.in, out);
        filter.takeReplies(answered);
        EXPECT_EQ(answered, step.replies) << step.name;
        // Each step is made of commands alone, so nothing may reach the door as a key.
        EXPECT_EQ(out, "") << step.name;
    }
}

TEST(TelnetFilter, NegotiatingEveryEnterOfAClientIsOneCr) {
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    };
    // In LF CR LF the first LF is an ENTER of its own and the CR LF after it is one more, so three
    // bytes give two CRs. Remembering the CR is what keeps its LF from counting as a second ENTER.
    const std::vector<Case> cases = {
        {"CR NUL", "a\r" + NUL + "b", "a\rb"},
        {"CR LF", "a\r\nb", "a\rb"},
        {"a bare LF", "a\nb", "a\rb"},
        {"two bare LFs are two", "\n\n", "\r\r"},
        {"CR alone", "a\r", "a\r"},
        {"LF CR LF: two", "\n\r\n", "\r\r"},
    };
    for (const Case& c : cases)
        expectDecoded(c.in, c.out, "", TelnetMode::negotiate, c.name);
}

// A line in memory that takes, at each send, at most the next count of `rooms`.
class NarrowLine final : public Line {
  public:
    int pollDescriptor() const override { return -1; }
    // Hands over at most `max` bytes and removes them, so a test can see in `incoming` what has
    // not been read; 0 when nothing is left.
    std::size_t receive(char* buffer, std::size_t max) override {
        const std::size_t n = std::min(max, incoming.size());
        incoming.copy(buffer, n);
        incoming.erase(0, n);
        return n;
    }
    // Each call uses up one entry of `rooms`, and once they are gone the line takes everything.
    // With rooms {2, 0}, three sends of "abc" take 2, 0 and 3 bytes.
    std::size_t send(std::string_view bytes) override {
        std::size_t room = bytes.size();
        if (!rooms.empty()) {
            room = std::min(room, rooms.front());
            rooms.erase(rooms.begin());
        }
        sent.append(bytes.substr(0, room));
        return room;
    }
    bool carrier() override { return true; }
    // An entry of 0 is a full line that takes nothing at that send.
    std::vector<std::size_t> rooms;
    std::string incoming;
    std::string sent;
};

TEST(FilteredLine, ADoubledByteCutByAFullLineIsFinishedBeforeAnythingElse) {
    auto inner = std::make_unique<NarrowLine>();
    // The reference is taken before `inner` is moved from; the object then belongs to `line`, so
    // `wire` is good for as long as `line` lives.
    NarrowLine& wire = *inner;
    // The first send uses the 2 and the second the 0. The third uses two entries, 1 for the
    // waiting half byte and 0 for b, and the fourth finds no limit left.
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

TEST(FilteredLine, TheFiltersOwnBytesGoOutWholeBetweenTheDoorsConversions) {
    auto inner = std::make_unique<NarrowLine>();
    NarrowLine& wire = *inner;
    // Construction uses the 4, for four of the offer's six bytes. The first send of "a" uses the
    // 0, the second uses 2 for the rest of the offer and 0 for a. The receive uses the 1, for the
    // first byte of the refusal, and the last send finds room for all that remains.
    wire.rooms = {4, 0, 2, 0, 1, 100};
    FilteredLine line(std::move(inner), std::make_unique<TelnetFilter>(TelnetMode::negotiate));
    EXPECT_EQ(wire.sent, IAC + WILL + ECHO_ + IAC) << "the offer goes as far as the line takes it";
    EXPECT_EQ(line.send("a"), 0u) << "the line took nothing: the rest of the offer still waits";
    EXPECT_EQ(line.send("a"), 0u) << "the rest of the offer went; a did not";
    EXPECT_EQ(wire.sent, IAC + WILL + ECHO_ + IAC + WILL + SGA);
    wire.incoming = IAC + DO + COMPRESS2 + "k";
    char buffer[16];
    // Four bytes came off the wire but only the key counts; the command shows up as the owed
    // answer.
    ASSERT_EQ(line.receive(buffer, sizeof buffer), 1u);
    EXPECT_EQ(buffer[0], 'k');
    EXPECT_EQ(wire.sent, IAC + WILL + ECHO_ + IAC + WILL + SGA + IAC)
        << "the refusal goes out after the receive, as far as the line takes it";
    // Returns 1 although two bytes go out for it: the count is of the door's bytes, not of their
    // converted form or of the owed answer sent ahead of them.
    EXPECT_EQ(line.send("\xff"), 1u);
    EXPECT_EQ(wire.sent, IAC + WILL + ECHO_ + IAC + WILL + SGA + IAC + WONT + COMPRESS2 + IAC + IAC)
        << "the refusal is finished before the door's byte";
}

TEST(FilteredLine, ACallerWhoNeverReadsCannotPileUpAnswers) {
    auto inner = std::make_unique<NarrowLine>();
    NarrowLine& wire = *inner;
    // Enough zeros for the whole flood: 12,000 bytes of requests in reads of 64 take 188 receives.
    wire.rooms.assign(10'000, 0);
    FilteredLine line(std::move(inner), std::make_unique<TelnetFilter>(TelnetMode::negotiate));
    std::string requests;
    for (int i = 0; i < 2000; ++i)
        requests += IAC + WILL + NAWS + IAC + WONT + NAWS;
    wire.incoming = requests;
    char buffer[64];
    // Ends only because receive goes on reading while no answer can leave; a line that stopped
    // reading until its answers were gone would loop here for good.
    while (!wire.incoming.empty())
        line.receive(buffer, sizeof buffer);
    // The line now takes everything, so the next send lets out all that was still owed, then the
    // z.
    wire.rooms.clear();
    EXPECT_EQ(line.send("z"), 1u);
    // The 1 is the z. At three bytes a refusal, 2000 answers kept without a limit would come to
    // 6000 bytes.
    EXPECT_LE(wire.sent.size(), FilteredLine::kMaxOwedReplyBytes + 1);
    // The opening offer was owed first and is still there whole: the limit does not push out the
    // oldest bytes.
    EXPECT_EQ(wire.sent.substr(0, 6), IAC + WILL + ECHO_ + IAC + WILL + SGA);
    EXPECT_EQ(wire.sent.back(), 'z');
}

TEST(FilteredLine, ReadsNoMoreThanAskedAndGivesTheDataOnly) {
    auto inner = std::make_unique<NarrowLine>();
    NarrowLine& wire = *inner;
    // Eight bytes on the wire: three of command, three keys and a doubled 255.
    wire.incoming = IAC + DO + ECHO_ + "abc" + IAC + IAC;
    FilteredLine line(std::move(inner), std::make_unique<TelnetFilter>());
    char buffer[16];
    // The limit of 4 applies to bytes taken from the wire. Decoding never yields more bytes than
    // it reads, so the data always fits the caller's buffer.
    ASSERT_EQ(line.receive(buffer, 4), 1u) << "four bytes read: a command and one key";
    EXPECT_EQ(buffer[0], 'a');
    EXPECT_EQ(wire.incoming.size(), 4u) << "the rest stays on the line";
    // The four bytes left are b, c and the doubled 255, which comes out as one.
    ASSERT_EQ(line.receive(buffer, sizeof buffer), 3u);
    EXPECT_EQ(std::string(buffer, 3), "bc\xff");
}

}  // namespace
}  // namespace zentar::platform
