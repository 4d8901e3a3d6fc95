#pragma once
// The sysop's console as the door kit sees it: the video memory, the text window on
// it and the ANSI interpreter that every console output goes through. One Console
// lives for the whole run; tests build fresh ones.
//
// Wiring (start-up): with a terminal, a platform::ConsoleView on `video` shows it,
// `window.onBell` forwards to the view's bell(), and the view is refreshed before
// every wait for a key; without one the cells are only kept in memory.
//
// The local operations here show text on the console only; nothing reaches the
// caller (output.hpp has the operations that do both). The console's colour is
// changed only by way of the interpreter reading a colour sequence, apart from the
// status line and the shell, which set window.setAttribute directly.

#include <cstdint>
#include <string_view>

#include "door/ansi_interpreter.hpp"
#include "platform/text_window.hpp"
#include "platform/video_memory.hpp"

namespace zentar::door {

struct Console {
    Console() = default;
    Console(const Console&) = delete;  // the window refers to this console's video
    Console& operator=(const Console&) = delete;

    platform::VideoMemory video;
    // Starts as the whole screen in attribute 7; start-up sets kDoorWindow.
    platform::TextWindow window{video};
    AnsiInterpreter ansi;
};

// Feeds every byte of `text`, first to last, to localWriteChar.
void localWrite(Console& console, std::string_view text);

// The console ANSI interpreter on one byte (see ansi_interpreter.hpp).
void localWriteChar(Console& console, char c);

// localWrite of colorSequence(foreground OR background << 4): the console's
// attribute changes by way of the interpreter, as the caller's terminal's does.
void localSetColor(Console& console, int foreground, int background);

// The console's current attribute (the one record of the door's current colour).
std::uint8_t textAttribute(const Console& console);

// textAttribute AND 15.
int foregroundColor(const Console& console);

// textAttribute shifted right by 4: 8-15 when the blink bit is set, so that
// setColor(foregroundColor, backgroundColor) gives the attribute back exactly.
int backgroundColor(const Console& console);

}  // namespace zentar::door
