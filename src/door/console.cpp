/*
 * Feeds local output byte by byte through the ANSI interpreter, colour changes included, which
 * travel as escape sequences; the current colours are read back from the window's attribute.
 */
#include "door/console.hpp"

#include "door/text_attribute.hpp"

namespace zentar::door {

void localWrite(Console& console, std::string_view text) {
    for (const char c : text)
        localWriteChar(console, c);
}

void localWriteChar(Console& console, char c) {
    console.ansi.write(console.window, static_cast<std::uint8_t>(c));
}

void localSetColor(Console& console, int foreground, int background) {
    localWrite(console, colorSequence(makeAttribute(foreground, background)));
}

std::uint8_t textAttribute(const Console& console) {
    return console.window.attribute();
}

int foregroundColor(const Console& console) {
    return textAttribute(console) & 15;
}

// Keeps the top bit, so attribute 0x9F gives 9, not 1.
int backgroundColor(const Console& console) {
    return textAttribute(console) >> 4;
}

}  // namespace zentar::door
