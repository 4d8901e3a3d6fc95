#pragma once
// A line typed by the caller, such as a new bet.

#include <string>

#include "door/door.hpp"

namespace zentar::game {

inline constexpr std::size_t kMaxInputLength = 255;

// Reads keys with readKey until ENTER (returns the text) or ESC (returns an empty
// text). A key from 32 to 126 is added and echoed while the text is shorter than
// 255 characters; backspace removes the last character, when there is one, and
// echoes the backspace itself; every other key is ignored. The limits of readKey
// act as everywhere (they may end the program).
std::string inputText(door::Door& door);

}  // namespace zentar::game
