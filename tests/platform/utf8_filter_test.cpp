// The conversion for a UTF-8 caller: CP437 out as UTF-8, UTF-8 in as CP437, also
// through a line that takes part of a character's form or reads part of one.

#include "platform/utf8_filter.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/cp437.hpp"
#include "platform/line.hpp"
#include "platform/line_filter.hpp"

namespace zentar::platform {
namespace {

using namespace zentar::platform::literals;

std::string encoded(std::string_view cp437) {
    Utf8Filter filter;
    std::string out;
    for (const char c : cp437)
        filter.toCaller(c, out);
    return out;
}

// What the door reads of `typed`, fed in pieces of `piece` bytes.
std::string decoded(std::string_view typed, std::size_t piece) {
    Utf8Filter filter;
    std::string out;
    for (std::size_t at = 0; at < typed.size(); at += piece) {
        const std::size_t before = out.size();
        const std::string_view part = typed.substr(at, piece);
        filter.fromCaller(part, out);
        EXPECT_LE(out.size() - before, part.size()) << "never more bytes out than in";
    }
    return out;
}

TEST(Utf8Filter, TheDoorsBytesGoOutAsTheUtf8OfThePcGlyphs) {
    // The CP437 texts are views: clang 14 crashes on a const string initialised
    // straight from a CP437 literal, when it tries it as a constant expression.
    const struct {
        std::string_view cp437;
        std::string utf8;
    } cases[] = {
        {"╔═╗│░▒▓█▀▄"_cp437, "╔═╗│░▒▓█▀▄"},
        {"é ü ñ £ ¥ ½ ß µ ÷ °"_cp437, "é ü ñ £ ¥ ½ ß µ ÷ °"},
        {"\x1b[1;33mPlain text\r\n\a\b\f", "\x1b[1;33mPlain text\r\n\a\b\f"},
        {"\x01\x7f", "\x01\x7f"},  // control codes stay controls
        {"\xff", "\xc2\xa0"},      // the PC's blank 255 is a no-break space
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encoded(c.cp437), c.utf8) << c.utf8;
    }
}

TEST(Utf8Filter, TheCallersUtf8BecomesCp437Keys) {
    const struct {
        const char* what;
        std::string typed;
        std::string_view keys;  // a view, for clang 14 as above
    } cases[] = {
        {"ASCII and an arrow key", "y\r\x1b[A", "y\r\x1b[A"},
        {"accented letters", "Zoë Ça", "Zoë Ça"_cp437},
        {"box drawing", "╬═", "╬═"_cp437},
        {"no CP437 form", "€ 😀", "? ?"},
        {"a stray continuation byte", "a\x80z", "a?z"},
        {"a character cut short by another is dropped",
         "\xc3"
         "A",
         "A"},
        {"an invalid lead byte", "\xff\xfez", "??z"},
    };
    for (const auto& c : cases) {
        for (const std::size_t piece : {1, 2, 3, 64}) {
            SCOPED_TRACE(std::string(c.what) + ", read " + std::to_string(piece) + " at a time");
            EXPECT_EQ(decoded(c.typed, piece), c.keys);
        }
    }
}

TEST(Utf8Filter, OnALineThatTakesPartOfAFormTheCallerStillGetsItWhole) {
    // A line that takes `perSend` bytes at a time, as a full kernel buffer does.
    class TrickleLine final : public Line {
      public:
        explicit TrickleLine(std::size_t perSend, std::string& sent)
            : perSend_(perSend), sent_(sent) {}
        int pollDescriptor() const override { return -1; }
        std::size_t receive(char*, std::size_t) override { return 0; }
        std::size_t send(std::string_view bytes) override {
            const std::size_t n = std::min(perSend_, bytes.size());
            sent_.append(bytes.substr(0, n));
            return n;
        }
        bool carrier() override { return true; }

      private:
        std::size_t perSend_;
        std::string& sent_;
    };
    for (const std::size_t perSend : {1, 2, 4, 5}) {
        SCOPED_TRACE(perSend);
        std::string sent;
        FilteredLine line(std::make_unique<TrickleLine>(perSend, sent),
                          std::make_unique<Utf8Filter>());
        // From a view in two steps: clang 14 crashes on a const string
        // initialised straight from a CP437 literal.
        const std::string_view cp437Text = "A╔═╗é\r\n"_cp437;
        const std::string text(cp437Text);
        std::size_t taken = 0;
        for (int tries = 0; taken < text.size() && tries < 100; ++tries)
            taken += line.send(std::string_view(text).substr(taken));
        ASSERT_EQ(taken, text.size());
        for (int tries = 0; tries < 10; ++tries)
            line.send("");  // the rest of a form cut short at the end
        EXPECT_EQ(sent, "A╔═╗é\r\n");
    }
}

}  // namespace
}  // namespace zentar::platform
