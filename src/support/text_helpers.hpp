#pragma once
// Small conversions between numbers, dates and text. Texts are CP437 bytes.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.hpp"

namespace zentar::support {

// Decimal digits of `value`, with a leading minus when negative ("0" for 0).
std::string intToText(std::int32_t value);

// The whole number `text` spells: blanks (32) before it are skipped, then an
// optional + or -, then decimal digits or $ and hexadecimal digits, up to the end
// of the text and within 32 signed bits. Anything else, the empty text included,
// gives 0.
std::int32_t textToInt(std::string_view text);

// Today's date as MM-DD-YY, e.g. 07-04-93.
std::string dateText(platform::Clock& clock);

// `text` with every control character (bytes 0 to 31: ESC, CR, LF, Ctrl-Z and the
// rest) made '?': a text from outside that can neither start a terminal's escape
// sequence nor break or end a line where it is written.
std::string withoutControlCharacters(std::string_view text);

}  // namespace zentar::support
