// The caller's line for a UTF-8 terminal: CP437 out as UTF-8, UTF-8 in as CP437.

#include "platform/utf8_line.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/cp437.hpp"

namespace zentar::platform {
namespace {

using namespace zentar::platform::literals;

// A line that takes at most `perSend` bytes at a time, as a full kernel buffer does.
class TrickleLine final : public Line {
  public:
    explicit TrickleLine(std::size_t perSend) : perSend_(perSend) {}
    int pollDescriptor() const override { return -1; }
    std::size_t receive(char* buffer, std::size_t max) override {
        const std::size_t n = std::min(max, incoming.size());
        incoming.copy(buffer, n);
        incoming.erase(0, n);
        return n;
    }
    std::size_t send(std::string_view bytes) override {
        const std::size_t n = std::min(perSend_, bytes.size());
        sent.append(bytes.substr(0, n));
        return n;
    }
    bool waitWritable(int) override { return true; }
    bool carrier() override { return true; }
    std::string incoming;
    std::string sent;

  private:
    std::size_t perSend_;
};

struct Wrapped {
    TrickleLine* inner;
    std::unique_ptr<Utf8Line> line;
    explicit Wrapped(std::size_t perSend = 1 << 20) {
        auto trickle = std::make_unique<TrickleLine>(perSend);
        inner = trickle.get();
        line = std::make_unique<Utf8Line>(std::move(trickle));
    }
    // Everything `line` decodes from what the caller typed, read in one go.
    std::string received() {
        char buffer[256];
        return std::string(buffer, line->receive(buffer, sizeof buffer));
    }
};

TEST(Utf8Line, CallerBytesGoOutAsTheUtf8OfThePcGlyphs) {
    const struct {
        std::string cp437;
        std::string utf8;
    } cases[] = {
        {std::string("╔═╗│░▒▓█▀▄"_cp437), "╔═╗│░▒▓█▀▄"},
        {std::string("é ü ñ £ ¥ ½ ß µ ÷ °"_cp437), "é ü ñ £ ¥ ½ ß µ ÷ °"},
        {"\x1b[1;33mPlain text\r\n\a\b\f", "\x1b[1;33mPlain text\r\n\a\b\f"},
        {"\x01\x7f", "\x01\x7f"},  // control codes stay controls
        {"\xff", "\xc2\xa0"},      // the PC's blank 255 is a no-break space
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        Wrapped w;
        EXPECT_EQ(w.line->send(c.cp437), c.cp437.size());
        EXPECT_EQ(w.inner->sent, c.utf8);
    }
}

TEST(Utf8Line, AFormCutShortGoesOutWholeAndInOrder) {
    for (const std::size_t perSend : {1, 2, 4, 5}) {
        SCOPED_TRACE(perSend);
        Wrapped w(perSend);
        const std::string text("A╔═╗é\r\n"_cp437);
        std::size_t taken = 0;
        for (int tries = 0; taken < text.size() && tries < 100; ++tries)
            taken += w.line->send(std::string_view(text).substr(taken));
        ASSERT_EQ(taken, text.size());
        for (int tries = 0; tries < 10; ++tries)
            w.line->waitWritable(0);  // the rest of a form cut short at the end
        EXPECT_EQ(w.inner->sent, "A╔═╗é\r\n");
    }
}

TEST(Utf8Line, TheCallersUtf8BecomesCp437Keys) {
    const struct {
        const char* what;
        std::string typed;
        std::string keys;
    } cases[] = {
        {"ASCII and an arrow key", "y\r\x1b[A", "y\r\x1b[A"},
        {"accented letters", "Zoë Ça", std::string("Zoë Ça"_cp437)},
        {"box drawing", "╬", std::string("╬"_cp437)},
        {"no CP437 form", "€ 😀", "? ?"},
        {"a stray continuation byte", "a\x80z", "a?z"},
        {"a character cut short by another",
         "\xc3"
         "A",
         "?A"},
        {"an invalid lead byte", "\xff\xfez", "??z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Wrapped w;
        w.inner->incoming = c.typed;
        EXPECT_EQ(w.received(), c.keys);
    }
}

TEST(Utf8Line, ACharacterSplitAcrossReadsWaitsForItsRest) {
    Wrapped w;
    w.inner->incoming = "x\xe2\x95";
    EXPECT_EQ(w.received(), "x");
    w.inner->incoming = "\xac";
    EXPECT_EQ(w.received(), std::string("╬"_cp437));
    // A short buffer: the decoded bytes never exceed it, the rest stays for later.
    w.inner->incoming = "éé";
    char one = 0;
    EXPECT_EQ(w.line->receive(&one, 1), 1u);
    EXPECT_EQ(one, "é"_cp437[0]);
    EXPECT_EQ(w.received(), std::string("é"_cp437));
}

}  // namespace
}  // namespace zentar::platform
