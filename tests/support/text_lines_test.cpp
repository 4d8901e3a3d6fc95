/*
 * Checks how data is split into lines, whether it has any, and how one line is fetched by number.
 */
#include "support/text_lines.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace zentar::support {
namespace {

// Literals are split after \x1A because a hex escape takes in every hex digit that follows, here
// the c or a.
TEST(TextLines, EveryLineEndAndCtrlZ) {
    struct Case {
        std::string data;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb\n", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}},  // empty line, no final line end
        {"a\n\rb", {"a", "", "b"}},      // LF then CR is two line ends
        {"a\r\nb\x1A"
         "c\r\n",
         {"a", "b"}},  // Ctrl-Z ends the data
        {"\x1A", {}},
        {"\x1A"
         "a\r\n",
         {}},
        {"\r\n", {""}},
        {"", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(textLines(c.data), c.lines) << testing::PrintToString(c.data);
        // A lone line end counts as one empty line, so "\r\n" has lines and "" has none.
        EXPECT_EQ(hasTextLines(c.data), !c.lines.empty()) << testing::PrintToString(c.data);
    }
}

TEST(TextLines, LongLineIsCutAndItsRestSkipped) {
    const std::string data = std::string(300, 'x') + "\r\nnext\r\n";
    EXPECT_EQ(textLine(data, 1), std::string(255, 'x'));
    EXPECT_EQ(textLine(data, 2), "next");
}

// Lines count from 1, so 0 gives "" just as 12 does.
TEST(TextLines, LinesPastTheEndAreEmpty) {
    EXPECT_EQ(textLine("one\r\n", 1), "one");
    EXPECT_EQ(textLine("one\r\n", 12), "");
    EXPECT_EQ(textLine("one\r\n", 0), "");
}

}  // namespace
}  // namespace zentar::support
