/*
 * Checks the conversions between UTF-8 and CP437, at compile time and at run time.
 */
#include "platform/cp437.hpp"

#include <gtest/gtest.h>

namespace zentar::platform {
namespace {

TEST(Cp437, LiteralsConvertAtCompileTime) {
    constexpr std::string_view box = "╔═╗│■ é\a\x1b"_cp437;
    // Twenty UTF-8 bytes become nine, one for each character.
    static_assert(box.size() == 9);
    EXPECT_EQ(box, std::string_view("\xC9\xCD\xBB\xB3\xFE\x20\x82\x07\x1B", 9));
}

TEST(Cp437, EveryByteRoundTripsThroughItsGlyph) {
    for (int b = 1; b < 255; ++b) {
        if (b == 32) continue;
        const auto back = unicodeToCp437(kCp437ToUnicode[static_cast<std::size_t>(b)]);
        ASSERT_TRUE(back.has_value()) << b;
        EXPECT_EQ(*back, b) << b;
    }
}

TEST(Cp437, RunTimeConversionBothWays) {
    struct Case {
        std::string utf8;
        std::string cp437;
    } cases[] = {
        {"abc", "abc"},     {"░▒▓█", "\xB0\xB1\xB2\xDB"}, {"日", "?"},  // no CP437 form
        {"\xE2\x94", "??"},                                             // truncated sequence
        {"Ω≡", "\xEA\xF0"},
    };
    for (const auto& c : cases) {
        // A character without a CP437 form gives one question mark, while a cut-off sequence gives
        // one for each of its bytes.
        EXPECT_EQ(utf8ToCp437(c.utf8), c.cp437) << c.utf8;
    }
    // CR and LF pass through as control codes, not as glyphs.
    EXPECT_EQ(cp437ToUtf8("\xC9\xCD A\r\n"), "╔═ A\r\n");
}

}  // namespace
}  // namespace zentar::platform
