#include "door/output.hpp"

#include <string>

#include "door/text_attribute.hpp"

namespace zentar::door {

namespace {
bool remote(const Output& out) {
    return out.call.baudRate != 0;
}
}  // namespace

void sendByte(Output& out, char byte) {
    if (out.line == nullptr) return;
    out.lineBuffer.push_back(byte);
    if (out.lineBuffer.size() >= kLineBufferBytes) flushOutput(out);
}

void sendText(Output& out, std::string_view text) {
    for (const char c : text)
        sendByte(out, c);
}

void writeText(Output& out, std::string_view text) {
    localWrite(out.console, text);
    if (remote(out)) sendText(out, text);
}

void writeLine(Output& out, std::string_view text) {
    writeText(out, text);
    const std::uint8_t remembered = textAttribute(out.console);
    setColor(out, 7, 0);
    localWrite(out.console, "\r\n");
    if (remote(out)) sendText(out, "\r\n");
    setColor(out, remembered & 15, remembered >> 4);
}

void writeInteger(Output& out, std::int16_t n) {
    writeText(out, std::to_string(n));
}

void setColor(Output& out, int foreground, int background) {
    if (!out.call.ansiEnabled) return;
    localSetColor(out.console, foreground, background);
    if (remote(out)) sendText(out, colorSequence(makeAttribute(foreground, background)));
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
