/*
 * Collects a typed line key by key, echoing as it goes, and returns it without the key that ended
 * it.
 */
#include "game/input_text.hpp"

namespace zentar::game {

std::string inputText(door::Door& door) {
    std::string text;
    for (;;) {
        const char key = door::readKey(door);
        const auto code = static_cast<unsigned char>(key);
        if (code == 13) return text;
        // The same result as ENTER on an empty line, so a caller cannot tell the two apart.
        if (code == 27) return {};
        if (code >= 32 && code <= 126) {
            if (text.size() < kMaxInputLength) {
                text += key;
                door::writeText(door.out, std::string_view(&key, 1));
            }
        } else if (code == 8 && !text.empty()) {
            text.pop_back();
            door::writeText(door.out, "\b");
        }
    }
}

}  // namespace zentar::game
