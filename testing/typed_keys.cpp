/*
 * Feeds bytes straight to the keyboard's decoder, stamped with its own clock's steady time.
 */
#include "testing/typed_keys.hpp"

namespace zentar::test {

void typeKeys(platform::ConsoleKeyboard& keyboard, std::string_view bytes) {
    keyboard.decoder_.feed(bytes, keyboard.clock_.steadyMilliseconds());
}

}  // namespace zentar::test
