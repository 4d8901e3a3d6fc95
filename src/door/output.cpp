#include "door/output.hpp"

#include <algorithm>
#include <string>

#include "door/text_attribute.hpp"

namespace zentar::door {

namespace {
bool remote(const Output& out) {
    return out.call.baudRate != 0;
}

// True when `text` may change the colour a terminal draws in: it holds an SGR
// sequence (ESC [ ... m), a terminal reset (ESC c), or an ESC whose sequence it
// does not finish.
bool setsColour(std::string_view text) {
    for (std::size_t i = text.find('\x1b'); i != std::string_view::npos;
         i = text.find('\x1b', i + 1)) {
        if (i + 1 >= text.size() || text[i + 1] == 'c') return true;
        if (text[i + 1] != '[') continue;
        std::size_t end = i + 2;
        while (end < text.size() && (text[end] < 0x40 || text[end] > 0x7E))
            ++end;
        if (end >= text.size() || text[end] == 'm') return true;
    }
    return false;
}

// The caller's side of setColor.
void sendColour(Output& out, std::uint8_t attribute) {
    if (!out.trackCallerColour || !out.callerAttribute) {
        sendText(out, colorSequence(attribute));
    } else {
        sendText(out, changeSequence(*out.callerAttribute, attribute));
    }
    out.callerAttribute = attribute;
}
}  // namespace

void sendByte(Output& out, char byte) {
    if (out.line == nullptr) return;
    out.lineBuffer.push_back(byte);
    if (out.lineBuffer.size() >= kLineBufferBytes) flushOutput(out);
}

void flushOutput(Output& out) {
    std::string_view rest = out.lineBuffer;
    int idleWaits = 0;
    while (!rest.empty() && out.line != nullptr) {
        const std::size_t taken = std::min(out.line->send(rest), rest.size());
        rest.remove_prefix(taken);
        if (taken > 0) {
            idleWaits = 0;
            continue;
        }
        if (idleWaits == kLineDrainIdleWaits) break;  // the rest is dropped
        ++idleWaits;
        out.line->waitWritable(kLineDrainWaitMs);
    }
    out.lineBuffer.clear();
}

void sendText(Output& out, std::string_view text) {
    for (const char c : text)
        sendByte(out, c);
}

void writeText(Output& out, std::string_view text) {
    localWrite(out.console, text);
    if (!remote(out)) return;
    sendText(out, text);
    if (setsColour(text)) out.callerAttribute.reset();
}

void writeLine(Output& out, std::string_view text) {
    writeText(out, text);
    const std::uint8_t remembered = textAttribute(out.console);
    if (!out.call.ansiEnabled) {
        writeText(out, "\r\n");
        return;
    }
    // Over a black background the grey would change nothing the caller sees.
    const bool callerNeedsGrey =
        !out.trackCallerColour || !out.callerAttribute || (*out.callerAttribute & 0x70) != 0;
    localSetColor(out.console, 7, 0);
    if (remote(out) && callerNeedsGrey) sendColour(out, makeAttribute(7, 0));
    writeText(out, "\r\n");
    localSetColor(out.console, remembered & 15, remembered >> 4);
    if (remote(out) && callerNeedsGrey) sendColour(out, remembered);
}

void writeInteger(Output& out, std::int16_t n) {
    writeText(out, std::to_string(n));
}

void setColor(Output& out, int foreground, int background) {
    if (!out.call.ansiEnabled) return;
    localSetColor(out.console, foreground, background);
    if (remote(out)) sendColour(out, makeAttribute(foreground, background));
}

void clearScreen(Output& out) {
    writeText(out, out.call.ansiEnabled ? "\x1b[2J" : "\f");
    if (out.redrawStatusLine) out.redrawStatusLine();
}

void gotoXY(Output& out, int column, int row) {
    if (!out.call.ansiEnabled) return;
    writeText(out, "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H");
}

}  // namespace zentar::door
