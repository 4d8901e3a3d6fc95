#include "door/output.hpp"

#include <string>

#include "door/screen_text.hpp"
#include "door/text_attribute.hpp"

namespace zentar::door {

namespace {
bool remote(const Output& out) {
    return out.call.isRemote();
}

// The bytes of one step for the caller into the line buffer, which is flushed
// once it is full. A step's bytes stay together, so that no write ends inside a
// sequence and what the caller terminal knows holds at the end of every write.
void sendBytes(Output& out, std::string_view bytes) {
    if (out.line == nullptr) {
        // Nothing is sent without a line, and nothing held back for one.
        std::string dropped;
        out.caller.sendPending(dropped);
        return;
    }
    out.lineBuffer += bytes;
    if (out.lineBuffer.size() >= kLineBufferBytes) flushLineBuffer(out);
}
}  // namespace

void sendPending(Output& out) {
    std::string bytes;
    out.caller.sendPending(bytes);
    sendBytes(out, bytes);
}

void sendText(Output& out, std::string_view text) {
    std::string bytes;
    out.caller.raw(text, bytes);
    sendBytes(out, bytes);
}

void writeText(Output& out, std::string_view text) {
    if (const std::size_t tail =
            remote(out) && out.caller.tracksColour() ? trailingColours(text) : 0;
        tail > 0 && tail < text.size()) {
        // The colours a text ends in are asked for like those of setColor, so that
        // a colour set after it before anything is drawn takes their place. Both
        // parts reach the console as one text would.
        writeText(out, text.substr(0, tail));
        writeText(out, text.substr(tail));
        return;
    }
    localWrite(out.console, text);
    if (!remote(out)) return;
    std::string bytes;
    out.caller.text(text, textAttribute(out.console), bytes);
    sendBytes(out, bytes);
}

void writeLine(Output& out, std::string_view text) {
    writeText(out, text);
    if (remote(out)) {
        std::string bytes;
        out.caller.sendAsked(bytes);
        sendBytes(out, bytes);
    }
    const std::uint8_t remembered = textAttribute(out.console);
    if (!out.call.ansiEnabled) {
        writeText(out, "\r\n");
        return;
    }
    // Over a black background the grey would change nothing the caller sees, nor
    // where the line end cannot scroll; the colour is then asked for again as the
    // console has it (the terminal's own default background becomes black), to
    // go out once something is drawn in it.
    const bool callerNeedsGrey = out.caller.lineEndNeedsGrey();
    const bool grey = callerNeedsGrey && out.caller.lineEndMayScroll();
    const auto sendColour = [&out](std::uint8_t attribute) {
        std::string bytes;
        out.caller.sendColour(attribute, bytes);
        sendBytes(out, bytes);
    };
    localSetColor(out.console, 7, 0);
    if (remote(out) && grey) sendColour(makeAttribute(7, 0));
    writeText(out, "\r\n");
    localSetColor(out.console, remembered & 15, remembered >> 4);
    if (!remote(out) || !callerNeedsGrey) return;
    if (grey) {
        sendColour(remembered);
    } else {
        std::string bytes;
        out.caller.colour(remembered, bytes);
        sendBytes(out, bytes);
    }
}

void writeInteger(Output& out, std::int16_t n) {
    writeText(out, std::to_string(n));
}

void setColor(Output& out, int foreground, int background) {
    if (!out.call.ansiEnabled) return;
    localSetColor(out.console, foreground, background);
    if (!remote(out)) return;
    std::string bytes;
    out.caller.colour(makeAttribute(foreground, background), bytes);
    sendBytes(out, bytes);
}

void setColours(Output& out, const TerminalColours& colours) {
    if (!out.call.ansiEnabled) return;
    if (colours.foreground >= 0 && colours.background >= 0) {
        setColor(out, ansiToPcColour(colours.foreground) + (colours.bold ? 8 : 0),
                 ansiToPcColour(colours.background) + (colours.blink ? 8 : 0));
        return;
    }
    ColourChange change = kReset;
    change.bright = colours.bold;
    change.blink = colours.blink;
    if (colours.foreground >= 0) change.foreground = ansiToPcColour(colours.foreground);
    if (colours.background >= 0) change.background = ansiToPcColour(colours.background);
    writeText(out, colourBytes(change));
}

void ringBell(Output& out) {
    writeText(out, "\a");
}

void clearScreen(Output& out) {
    if (remote(out) && out.call.ansiEnabled) out.caller.screenCleared();
    // ESC[2J homes the cursor on an ANSI-BBS terminal but not on a VT100-type one
    // (xterm, tmux, PuTTY): the home after it starts every caller's screen at the
    // top left, where the console's clear leaves its cursor too. A form feed
    // homes wherever it clears.
    writeText(out, out.call.ansiEnabled ? "\x1b[2J\x1b[H" : "\f");
    if (out.redrawStatusLine) out.redrawStatusLine();
}

void gotoXY(Output& out, int column, int row) {
    if (!out.call.ansiEnabled) return;
    localWrite(out.console, fullCursorPosition(column, row));
    if (!remote(out)) return;
    std::string bytes;
    out.caller.move(column, row, bytes);
    sendBytes(out, bytes);
}

}  // namespace zentar::door
