#include "door/output.hpp"

#include <string>

#include "door/text_attribute.hpp"

namespace zentar::door {

namespace {
bool remote(const Output& out) {
    return out.call.isRemote();
}

// What the colour sequences in a text do to the caller's colour.
enum class TextColours {
    kNone,     // it holds none: the colour stays as it was
    kKnown,    // PC colours only (SGR 0, 1, 5, 30-37, 40-47), and after them both
               // colours are set: the caller draws as the console now does
    kUnknown,  // anything else (other SGR, ESC c, a sequence it does not finish, or
               // a reset to the terminal's own default colours left as they are)
};

TextColours textColours(std::string_view text, bool knownBefore) {
    const std::optional<std::vector<int>> values = colourParameters(text);
    if (!values) return TextColours::kUnknown;
    if (values->empty()) return TextColours::kNone;
    // Brightness and blink are known once known before or reset; each colour once
    // known before (and not reset since) or set.
    bool base = knownBefore, foreground = knownBefore, background = knownBefore;
    for (const int value : *values) {
        if (value == 0) {
            base = true;
            foreground = background = false;  // the terminal's defaults now
        } else if (value >= 30 && value <= 37) {
            foreground = true;
        } else if (value >= 40 && value <= 47) {
            background = true;
        } else if (value != 1 && value != 5) {
            return TextColours::kUnknown;
        }
    }
    return base && foreground && background ? TextColours::kKnown : TextColours::kUnknown;
}

// The last column and the last row at which a step of the cursor is the same on
// every ANSI terminal: writing in the last column wraps at once on some and
// waits on others, and a line feed below row 24 scrolls a 24-row screen.
constexpr int kLastTrackedColumn = 79;
constexpr int kLastTrackedRow = 24;

// One byte into the line buffer, which is flushed when it is full.
void queueByte(Output& out, char byte) {
    if (out.line == nullptr) return;
    out.lineBuffer.push_back(byte);
    if (out.lineBuffer.size() >= kLineBufferBytes) flushLineBuffer(out);
}

// queueByte of each byte; the caller's cursor is its caller's to follow.
void sendBytes(Output& out, std::string_view bytes) {
    for (const char c : bytes)
        queueByte(out, c);
}

void forgetCursor(Output& out) {
    out.callerColumn.reset();
    out.callerRow.reset();
}

// Follows the caller's cursor through a step ESC[n followed by `final` (C right,
// D left, A up, B down; no n is 1): true when the cursor was known and stays
// where every terminal puts it alike, else false.
bool stepCursor(Output& out, std::string_view parameter, char final) {
    if (final != 'A' && final != 'B' && final != 'C' && final != 'D') return false;
    if (!out.callerColumn || !out.callerRow || parameter.size() > 2) return false;
    int n = parameter.empty() ? 1 : 0;
    for (const char c : parameter) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    if (n == 0) return false;  // some terminals take 0 as 1, some as nothing
    int column = *out.callerColumn, row = *out.callerRow;
    if (final == 'C') column += n;
    if (final == 'D') column -= n;
    if (final == 'B') row += n;
    if (final == 'A') row -= n;
    if (column < 1 || column > kLastTrackedColumn || row < 1 || row > kLastTrackedRow) return false;
    out.callerColumn = column;
    out.callerRow = row;
    return true;
}

// Follows the caller's cursor through `text` as sent.
void followCursor(Output& out, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == 0x1b) {
            std::size_t end = i + 1;
            if (end < text.size() && text[end] == '[') {
                ++end;
                while (end < text.size() && (text[end] < 0x40 || text[end] > 0x7E))
                    ++end;
            }
            if (end < text.size() && text[i + 1] == '[' &&
                stepCursor(out, text.substr(i + 2, end - i - 2), text[end])) {
                i = end;
                continue;
            }
            if (end == i + 2 && end < text.size() && text[i + 1] == '[' && text[end] == 'H') {
                // ESC[H: the top left, on every terminal.
                out.callerColumn = 1;
                out.callerRow = 1;
                i = end;
                continue;
            }
            // Only a colour sequence, a step within the screen or the home leaves
            // the cursor known; a home further on makes it known again.
            if (end >= text.size() || text[i + 1] != '[' || text[end] != 'm') forgetCursor(out);
            i = end;
        } else if (c == '\r') {
            out.callerColumn = 1;
        } else if (c == '\n') {
            if (out.callerRow && *out.callerRow < kLastTrackedRow) {
                ++*out.callerRow;
            } else {
                forgetCursor(out);
            }
        } else if (c == 0x07) {
            // The bell moves nothing.
        } else if (c < 0x20 || c == 0x7F) {
            forgetCursor(out);
        } else if (out.callerColumn && *out.callerColumn <= kLastTrackedColumn) {
            ++*out.callerColumn;
        } else {
            forgetCursor(out);
        }
    }
}

// The bytes that take the caller's cursor from where it is known to stand to
// (column, row), or the full position when it is not known or not followed.
std::string cursorMove(const Output& out, int column, int row) {
    if (!out.trackCallerCursor || !out.callerColumn || !out.callerRow) {
        return fullCursorPosition(column, row);
    }
    return shortestCursorMove(*out.callerColumn, *out.callerRow, column, row);
}

// The caller's side of setColor.
void sendColour(Output& out, std::uint8_t attribute) {
    std::string bytes;
    if (!out.trackCallerColour) {
        bytes = colorSequence(attribute);
    } else if (out.callerAttribute) {
        bytes = changeSequence(*out.callerAttribute, attribute);
    } else if (out.callerColours) {
        bytes = changeSequence(*out.callerColours, attribute);
    } else {
        bytes = colorSequence(attribute);
    }
    out.callerAttribute = attribute;
    out.callerColours.reset();
    sendBytes(out, bytes);
}

// One past the end of the colour sequence (ESC[, digits and semicolons, m) that
// begins at `at` of the text; std::string_view::npos when none begins there.
std::size_t colourSequenceEnd(std::string_view text, std::size_t at) {
    if (text.substr(at, 2) != "\x1b[") return std::string_view::npos;
    const std::size_t end = text.find_first_not_of("0123456789;", at + 2);
    return end != std::string_view::npos && text[end] == 'm' ? end + 1 : std::string_view::npos;
}

// Whether the text's first bytes are a colour sequence that resets every attribute
// (ESC[m, ESC[0m, ESC[0;...m), so that the colour in force before it does not count.
bool beginsWithReset(std::string_view text) {
    if (colourSequenceEnd(text, 0) == std::string_view::npos) return false;
    const std::size_t first = text.find_first_not_of('0', 2);
    return text[first] == ';' || text[first] == 'm';
}

// Follows the caller's colours through `text` as sent.
void followColours(Output& out, std::string_view text) {
    const TextColours effect = textColours(text, out.callerAttribute.has_value());
    if (effect == TextColours::kNone) return;
    if (effect == TextColours::kKnown) {
        out.callerAttribute = textAttribute(out.console);
        out.callerColours.reset();
        return;
    }
    // Colours with a terminal default are known when the colours before were, or
    // when the text begins with a reset.
    std::optional<TerminalColours> before = out.callerColours;
    if (out.callerAttribute) before = terminalColours(*out.callerAttribute);
    if (!before && beginsWithReset(text)) before = TerminalColours{};
    out.callerAttribute.reset();
    out.callerColours.reset();
    if (before && out.trackCallerColour) out.callerColours = coloursAfter(*before, text);
}

// The caller's side of gotoXY.
void sendCursorMove(Output& out, int column, int row) {
    const std::string bytes = cursorMove(out, column, row);
    // A position off an 80 by 24 screen lands elsewhere on some terminals.
    if (column >= 1 && column <= 80 && row >= 1 && row <= kLastTrackedRow) {
        out.callerColumn = column;
        out.callerRow = row;
    } else {
        forgetCursor(out);
    }
    sendBytes(out, bytes);
}

// The pending colour, then nothing else pending.
void sendPendingColour(Output& out) {
    if (out.pendingAttribute) {
        const std::uint8_t attribute = *out.pendingAttribute;
        out.pendingAttribute.reset();
        sendColour(out, attribute);
    }
    if (!out.pendingColours.empty()) {
        const std::string text = std::move(out.pendingColours);
        out.pendingColours.clear();
        sendBytes(out, text);
        // The console has taken every colour asked for since, as the caller now has.
        followColours(out, text);
    }
}

void sendPendingCursor(Output& out) {
    if (!out.pendingColumn || !out.pendingRow) return;
    const int column = *out.pendingColumn, row = *out.pendingRow;
    out.pendingColumn.reset();
    out.pendingRow.reset();
    sendCursorMove(out, column, row);
}

bool onlyBells(std::string_view text) {
    return text.find_first_not_of('\a') == std::string_view::npos;
}

// Where the colour sequences that end the text begin: text.size() when it does not
// end in one.
std::size_t colourTail(std::string_view text) {
    std::size_t tail = text.size();
    for (std::size_t i = 0; i < text.size();) {
        if (const std::size_t end = colourSequenceEnd(text, i); end != std::string_view::npos) {
            if (tail == text.size()) tail = i;
            i = end;
        } else {
            tail = text.size();
            ++i;
        }
    }
    return tail;
}

// Whether the text is colour sequences alone: it draws nothing and moves nothing.
bool onlyColours(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        i = colourSequenceEnd(text, i);
        if (i == std::string_view::npos) return false;
    }
    return !text.empty();
}
}  // namespace

std::optional<std::uint8_t> callerColour(const Output& out) {
    if (!out.pendingColours.empty()) return std::nullopt;
    return out.pendingAttribute ? out.pendingAttribute : out.callerAttribute;
}

void sendPending(Output& out) {
    sendPendingCursor(out);
    sendPendingColour(out);
}

std::string fullCursorPosition(int column, int row) {
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

std::string shortestCursorMove(int fromColumn, int fromRow, int column, int row) {
    std::string best = fullCursorPosition(column, row);
    const auto consider = [&best](std::string form) {
        if (form.size() < best.size()) best = std::move(form);
    };
    const auto steps = [](int n, char final) { return "\x1b[" + std::to_string(n) + final; };
    if (row == fromRow) {
        if (column == fromColumn) return {};
        if (column == 1) consider("\r");
        consider(column > fromColumn ? steps(column - fromColumn, 'C')
                                     : steps(fromColumn - column, 'D'));
    } else if (column == fromColumn) {
        consider(row > fromRow ? steps(row - fromRow, 'B') : steps(fromRow - row, 'A'));
    }
    if (column == 1 && row == fromRow + 1 && row <= kLastTrackedRow) consider("\r\n");
    return best;
}

void sendByte(Output& out, char byte) {
    sendPending(out);
    queueByte(out, byte);
    forgetCursor(out);
}

void sendText(Output& out, std::string_view text) {
    sendPending(out);
    sendBytes(out, text);
    forgetCursor(out);
}

void writeText(Output& out, std::string_view text) {
    if (const std::size_t tail = remote(out) && out.trackCallerColour ? colourTail(text) : 0;
        tail > 0 && tail < text.size()) {
        // The colours a text ends in are asked for like those of setColor, so that
        // a colour set after it before anything is drawn takes their place. Both
        // parts reach the console as one text would.
        writeText(out, text.substr(0, tail));
        writeText(out, text.substr(tail));
        return;
    }
    localWrite(out.console, text);
    if (!remote(out) || text.empty()) return;
    if (onlyBells(text)) {
        // A bell draws nothing and moves nothing: what is pending can wait.
        sendBytes(out, text);
        return;
    }
    if (onlyColours(text) && out.trackCallerColour) {
        // Colours alone are asked for, and sent when something is drawn in them:
        // as a colour setColor can give when they leave the caller in one,
        // else as they stand.
        if (textColours(text, callerColour(out).has_value()) == TextColours::kKnown) {
            out.pendingAttribute = textAttribute(out.console);
            out.pendingColours.clear();
            return;
        }
        if (beginsWithReset(text)) {
            out.pendingAttribute.reset();
            out.pendingColours.clear();
        }
        out.pendingColours += text;
        return;
    }
    if (beginsWithReset(text)) {
        out.pendingAttribute.reset();
        out.pendingColours.clear();
    } else {
        sendPendingColour(out);
    }
    if (!onlyColours(text)) sendPendingCursor(out);
    sendBytes(out, text);
    followCursor(out, text);
    followColours(out, text);
}

void writeLine(Output& out, std::string_view text) {
    writeText(out, text);
    if (remote(out)) sendPending(out);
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
    if (!remote(out)) return;
    if (out.trackCallerColour) {
        out.pendingAttribute = makeAttribute(foreground, background);
        out.pendingColours.clear();
    } else {
        sendColour(out, makeAttribute(foreground, background));
    }
}

void clearScreen(Output& out) {
    ++out.screensLost;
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
    if (out.trackCallerCursor) {
        out.pendingColumn = column;
        out.pendingRow = row;
    } else {
        sendCursorMove(out, column, row);
    }
}

}  // namespace zentar::door
