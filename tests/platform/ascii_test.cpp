#include "platform/ascii.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zentar::platform {
namespace {

TEST(Ascii, UpperCaseChangesOnlyAToZ) {
    struct Case {
        std::string text;
        std::string upper;
    };
    const Case cases[] = {
        {"Hello, World 42! [az]{`~}", "HELLO, WORLD 42! [AZ]{`~}"},
        {"\x81\x84\xA4x", "\x81\x84\xA4X"},  // CP437's ü ä ñ stay as they are
        {"c:\\bbs\\node1 \x82t\xE9-9", "C:\\BBS\\NODE1 \x82T\xE9-9"},  // a drop file's path
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(upperAscii(c.text), c.upper) << c.text;
}
}  // namespace
}  // namespace zentar::platform
