/*
 * Pins down how the text of a drop file becomes values, from a single token up to the reader that
 * walks the lines. parseWholeNumber returns no value for a bad token, textToInt turns bad text
 * into 0, and low16 narrows to the short fields. TextFieldReader consumes its data front to back,
 * each read starting where the last one stopped, so several tests follow a read with text() to
 * show the position.
 */
#include "door/drop_files_text.hpp"
#include "support/text_helpers.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zentar::door {
namespace {

// A token is an optional sign, an optional $ for hexadecimal, and digits to its very end.
// Hexadecimal may use all 32 bits, so $FFFFFFFF is -1, while decimal 2147483648 is refused. Blanks
// are refused too; skipping them is left to the callers.
TEST(WholeNumber, SignsDecimalAndHexadecimalWithin32Bits) {
    struct Case {
        std::string token;
        std::optional<std::int32_t> value;
    } cases[] = {
        {"42", 42},
        {"+42", 42},
        {"-42", -42},
        {"007", 7},
        {"$1F", 31},
        {"$1f", 31},
        {"-$10", -16},
        {"$FFFFFFFF", -1},
        {"$100000000", std::nullopt},
        {"2147483647", 2147483647},
        {"2147483648", std::nullopt},
        {"-2147483648", INT32_MIN},
        {"-2147483649", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"$", std::nullopt},
        {"12abc", std::nullopt},
        {"0x10", std::nullopt},
        {"2700.00", std::nullopt},
        {"--1", std::nullopt},
        {" 1", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseWholeNumber(c.token), c.value) << '"' << c.token << '"';
    }
}

// A trailing blank spoils the number, so "3 " gives 0. Only spaces are skipped in front: a tab
// gives 0 here, though TextFieldReader::number() skips tabs.
TEST(WholeNumber, TextFieldSkipsLeadingBlanksOnlyAndGivesZeroOtherwise) {
    struct Case {
        std::string text;
        std::int32_t value;
    } cases[] = {
        {"3", 3}, {"   3", 3}, {"3 ", 0}, {"", 0}, {"   ", 0}, {"Local", 0}, {"\t3", 0}, {"$A", 10},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(support::textToInt(c.text), c.value) << '"' << c.text << '"';
    }
}

TEST(WholeNumber, LowSixteenBitsForTheShortFields) {
    EXPECT_EQ(low16(65536 + 5), 5);
    // 40000 has the 16-bit sign bit set, so it reads as 40000 - 65536.
    EXPECT_EQ(low16(40000), -25536);
    EXPECT_EQ(low16(-1), -1);
}

// Each case reads one number and then the next line as text, so that it shows
// both the value and where the reader stopped.
TEST(TextFieldReader, NumberSkipsBlanksAndLineEndsThenTheRestOfItsLine) {
    using Decimals = TextFieldReader::Decimals;
    struct Case {
        // Literals are split after \x1A where a digit follows, because a hexadecimal escape would
        // otherwise take in that digit.
        std::string data;
        // With refused, a decimal point makes the token a failure. With wholePart the fraction is
        // dropped, so -90.5 gives -90, but digits must stand before the point, only digits may
        // follow it, and hexadecimal takes no fraction.
        Decimals decimals;
        // 0 both for a failed token and at the end of the data; only failed() tells the two apart.
        std::int32_t value;
        bool failed;
        std::string nextLine;
    } cases[] = {
        {"38400\r\nnext\r\n", Decimals::refused, 38400, false, "next"},
        {"  \t17  and words\nnext\n", Decimals::refused, 17, false, "next"},
        {"0 BAUD\rnext", Decimals::refused, 0, false, "next"},
        {"\r\n\n   \r\n 5 \nnext", Decimals::refused, 5, false, "next"},  // blank lines skipped
        {"2400,N,8,1\nnext", Decimals::refused, 0, true, "next"},
        {"fast\nnext", Decimals::refused, 0, true, "next"},
        {"", Decimals::refused, 0, false, ""},              // end of the data reads 0
        {"  \r\n  \r\n", Decimals::refused, 0, false, ""},  // so do blanks up to it
        {"\x1A"
         "5\nnext",
         Decimals::refused, 0, false, ""},  // Ctrl-Z ends the data
        {"12\x1A"
         "34",
         Decimals::refused, 12, false, ""},
        {"$FF\nnext", Decimals::refused, 255, false, "next"},
        {"    2700.00\nnext", Decimals::refused, 0, true, "next"},
        {"    2700.00\nnext", Decimals::wholePart, 2700, false, "next"},
        {"2700.\nnext", Decimals::wholePart, 2700, false, "next"},
        {"-90.5\nnext", Decimals::wholePart, -90, false, "next"},
        {".5\nnext", Decimals::wholePart, 0, true, "next"},
        {"27.0x\nnext", Decimals::wholePart, 0, true, "next"},
        {"$10.00\nnext", Decimals::wholePart, 0, true, "next"},
        // At most 32 characters make the token; the rest of the line goes with it.
        {std::string(32, '0') + "7\nnext", Decimals::refused, 0, false, "next"},
        {std::string(31, '0') + "7junk\nnext", Decimals::refused, 7, false, "next"},
        {"\xB0\xB1\nnext", Decimals::refused, 0, true, "next"},  // bytes above 127 are token bytes
    };
    for (const auto& c : cases) {
        TextFieldReader reader(c.data);
        EXPECT_EQ(reader.number(c.decimals), c.value) << testing::PrintToString(c.data);
        EXPECT_EQ(reader.failed(), c.failed) << testing::PrintToString(c.data);
        EXPECT_EQ(reader.text(), c.nextLine) << testing::PrintToString(c.data);
    }
}

// A bad token uses up its own line, so the next read starts on the 7. The failure stays recorded
// through later good reads, and one check at the end is enough.
TEST(TextFieldReader, AFailedNumberDoesNotStopTheReadsAfterIt) {
    TextFieldReader reader("x1\n7\nname\n");
    EXPECT_EQ(reader.number(), 0);
    EXPECT_EQ(reader.number(), 7);
    EXPECT_EQ(reader.text(), "name");
    EXPECT_TRUE(reader.failed());
}

// An empty or blank line gives 0 without failure. number() would go on to the next line and take
// the 50 meant for the following field.
TEST(TextFieldReader, NumberOnThisLineLeavesTheNextLineAlone) {
    struct Case {
        std::string data;
        std::int32_t value;
        bool failed;
        std::string nextLine;
    } cases[] = {
        {"19200\r\n50\r\n", 19200, false, "50"}, {"  19200  locked\n50\n", 19200, false, "50"},
        {"\r\n50\r\n", 0, false, "50"},          {"   \n50\n", 0, false, "50"},
        {"fast\n50\n", 0, true, "50"},           {"", 0, false, ""},
    };
    for (const auto& c : cases) {
        TextFieldReader reader(c.data);
        EXPECT_EQ(reader.numberOnThisLine(), c.value) << testing::PrintToString(c.data);
        EXPECT_EQ(reader.failed(), c.failed) << testing::PrintToString(c.data);
        EXPECT_EQ(reader.text(), c.nextLine) << testing::PrintToString(c.data);
    }
}

TEST(TextFieldReader, TextIsTheWholeLineCutTo255) {
    const std::string data = "  padded name  \r\n" + std::string(300, 'x') + "\nafter\n";
    TextFieldReader reader(data);
    EXPECT_EQ(reader.text(), "  padded name  ");
    // The 45 characters past the limit go with their line, so the next read gives "after" and not
    // the rest of the x's.
    EXPECT_EQ(reader.text(), std::string(255, 'x'));
    EXPECT_EQ(reader.text(), "after");
    EXPECT_EQ(reader.text(), "");
    EXPECT_FALSE(reader.failed());
}

// Only the fourth character counts: "xyz7" gives 7 and "COM12" gives 1. A short line or a
// character that is no digit gives 0, and the line is used up either way.
TEST(TextFieldReader, PortCharacterIsTheFourthCharacterAsADigit) {
    struct Case {
        std::string line;
        int port;
    } cases[] = {
        {"COM1:", 1}, {"COM2", 2}, {"COM0:", 0}, {"COM9", 9}, {"COMX:", 0},
        {"COM", 0},   {"", 0},     {"LOCAL", 0}, {"xyz7", 7}, {"COM12", 1},
    };
    for (const auto& c : cases) {
        const std::string data = c.line + "\r\nnext\r\n";
        TextFieldReader reader(data);
        EXPECT_EQ(reader.portCharacter(), c.port) << c.line;
        EXPECT_EQ(reader.text(), "next") << c.line;
    }
}

TEST(TextFieldReader, FlagIsTheWholeLineExactly) {
    struct Case {
        std::string line;
        bool on;
    } cases[] = {{"GR", true},   {"gr", false}, {"GR ", false},
                 {" GR", false}, {"NG", false}, {"", false}};
    for (const auto& c : cases) {
        const std::string data = c.line + "\n";
        TextFieldReader reader(data);
        EXPECT_EQ(reader.flag("GR"), c.on) << '"' << c.line << '"';
    }
}

}  // namespace
}  // namespace zentar::door
