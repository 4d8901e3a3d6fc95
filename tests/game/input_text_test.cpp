// The text a caller types at a prompt: the keys that edit it and its limits.

#include "game/input_text.hpp"

#include <gtest/gtest.h>

#include <string>

#include "door/door.hpp"
#include "platform/clock.hpp"
#include "platform/wait.hpp"
#include "testing/manual_clock.hpp"
#include "testing/manual_waiter.hpp"
#include "testing/typed_keys.hpp"

namespace zentar::game {
namespace {

TEST(InputText, KeysToText) {
    struct Case {
        std::string keys;
        std::string text;
    };
    const Case cases[] = {
        {"abc\r", "abc"},
        {"ab\x1b", ""},
        {"a\bb\r", "b"},
        {"\b\bx\r", "x"},
        {"\x01"
         "a\x7f"
         "b\r",
         "b"},  // Ctrl-A ignored; DEL is backspace
        {"\xc3\xa9"
         "z\r",
         "z"},  // a CP437 letter beyond 126 is not taken
        {std::string(300, '7') + "\r", std::string(255, '7')},
    };
    for (const Case& c : cases) {
        test::ManualClock clock;
        test::ManualWaiter waiter{clock};
        door::Door door{clock, waiter};
        door::startCall(door);
        test::typeKeys(door.keyboard, c.keys);
        EXPECT_EQ(inputText(door), c.text) << c.keys.substr(0, 10);
    }
}

}  // namespace
}  // namespace zentar::game
