#pragma once
// Console keys for tests, as if the sysop typed them.

#include <string_view>

#include "platform/console_keyboard.hpp"

namespace zentar::test {

// Hands `bytes` to the keyboard's decoder as if the console terminal had sent
// them now (the keyboard's clock): how a test types on a headless door's
// console. A lone ESC among them waits for its delay, as a typed one does.
void typeKeys(platform::ConsoleKeyboard& keyboard, std::string_view bytes);

}  // namespace zentar::test
