#include "door/caller_terminal.hpp"

#include <vector>

namespace zentar::door {

namespace {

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

bool onlyBells(std::string_view text) {
    return text.find_first_not_of('\a') == std::string_view::npos;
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

std::size_t trailingColours(std::string_view text) {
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

void CallerTerminal::setTracking(bool colour, bool cursor) {
    trackColour_ = colour;
    trackCursor_ = cursor;
}

std::optional<std::uint8_t> CallerTerminal::nextColour() const {
    if (!pendingColours_.empty()) return std::nullopt;
    return pendingAttribute_ ? pendingAttribute_ : attribute_;
}

std::optional<TerminalColours> CallerTerminal::colours() const {
    if (attribute_) return terminalColours(*attribute_);
    return colours_;
}

std::optional<std::pair<int, int>> CallerTerminal::cursor() const {
    if (!column_ || !row_) return std::nullopt;
    return std::pair{*column_, *row_};
}

void CallerTerminal::invalidate() {
    ++screensLost_;
    attribute_.reset();
    colours_.reset();
    forgetCursor();
}

void CallerTerminal::forgetCursor() {
    column_.reset();
    row_.reset();
}

void CallerTerminal::colour(std::uint8_t attribute, std::string& bytes) {
    if (trackColour_) {
        pendingAttribute_ = attribute;
        pendingColours_.clear();
    } else {
        sendColour(attribute, bytes);
    }
}

void CallerTerminal::move(int column, int row, std::string& bytes) {
    if (trackCursor_) {
        pendingColumn_ = column;
        pendingRow_ = row;
    } else {
        sendMove(column, row, bytes);
    }
}

void CallerTerminal::sendColour(std::uint8_t attribute, std::string& bytes) {
    if (!trackColour_) {
        bytes += colorSequence(attribute);
    } else if (attribute_) {
        bytes += changeSequence(*attribute_, attribute);
    } else if (colours_) {
        bytes += changeSequence(*colours_, attribute);
    } else {
        bytes += colorSequence(attribute);
    }
    attribute_ = attribute;
    colours_.reset();
}

bool CallerTerminal::lineEndNeedsGrey() const {
    return !trackColour_ || !attribute_ || (*attribute_ & 0x70) != 0;
}

bool CallerTerminal::lineEndMayScroll() const {
    return !trackColour_ || !trackCursor_ || !row_ || *row_ >= kLastTrackedRow;
}

void CallerTerminal::sendMove(int column, int row, std::string& bytes) {
    bytes += trackCursor_ && column_ && row_ ? shortestCursorMove(*column_, *row_, column, row)
                                             : fullCursorPosition(column, row);
    // A position off an 80 by 24 screen lands elsewhere on some terminals.
    if (column >= 1 && column <= 80 && row >= 1 && row <= kLastTrackedRow) {
        column_ = column;
        row_ = row;
    } else {
        forgetCursor();
    }
}

void CallerTerminal::sendPendingColour(std::uint8_t attributeAfter, std::string& bytes) {
    if (pendingAttribute_) {
        const std::uint8_t attribute = *pendingAttribute_;
        pendingAttribute_.reset();
        sendColour(attribute, bytes);
    }
    if (!pendingColours_.empty()) {
        const std::string text = std::move(pendingColours_);
        pendingColours_.clear();
        appendRecoloured(text, bytes);
        followColours(text, attributeAfter);
    }
}

void CallerTerminal::sendPendingCursor(std::string& bytes) {
    if (!pendingColumn_ || !pendingRow_) return;
    const int column = *pendingColumn_, row = *pendingRow_;
    pendingColumn_.reset();
    pendingRow_.reset();
    sendMove(column, row, bytes);
}

void CallerTerminal::sendPending(std::string& bytes) {
    sendPendingCursor(bytes);
    sendPendingColour(pendingColoursAttribute_, bytes);
}

void CallerTerminal::raw(std::string_view text, std::string& bytes) {
    sendPending(bytes);
    bytes += text;
    forgetCursor();
}

void CallerTerminal::text(std::string_view text, std::uint8_t attributeAfter, std::string& bytes) {
    if (text.empty()) return;
    if (onlyBells(text)) {
        // A bell draws nothing and moves nothing: what is pending can wait.
        bytes += text;
        return;
    }
    if (onlyColours(text) && trackColour_) {
        // Colours alone are asked for, and sent when something is drawn in them:
        // as a colour setColor can give when they leave the caller in one,
        // else as they stand.
        if (textColours(text, nextColour().has_value()) == TextColours::kKnown) {
            pendingAttribute_ = attributeAfter;
            pendingColours_.clear();
            return;
        }
        if (beginsWithReset(text)) {
            pendingAttribute_.reset();
            pendingColours_.clear();
        }
        pendingColours_ += text;
        pendingColoursAttribute_ = attributeAfter;
        return;
    }
    if (pendingColourOverridden(text)) {
        pendingAttribute_.reset();
        pendingColours_.clear();
    } else {
        sendPendingColour(attributeAfter, bytes);
    }
    if (!onlyColours(text)) sendPendingCursor(bytes);
    appendRecoloured(text, bytes);
    follow(text, attributeAfter);
}

std::optional<TerminalColours> CallerTerminal::pendingColours() const {
    std::optional<TerminalColours> colours =
        pendingAttribute_ ? terminalColours(*pendingAttribute_) : this->colours();
    if (pendingColours_.empty()) return colours;
    if (!colours && !beginsWithReset(pendingColours_)) return std::nullopt;
    return coloursAfter(colours.value_or(TerminalColours{}), pendingColours_);
}

bool CallerTerminal::pendingColourOverridden(std::string_view text) const {
    // Cursor moves first draw nothing; an erase (J, K) would draw the background.
    std::size_t at = 0;
    while (text.substr(at, 2) == "\x1b[") {
        const std::size_t end = text.find_first_not_of("0123456789;", at + 2);
        if (end == std::string_view::npos ||
            std::string_view("ABCDHf").find(text[end]) == std::string_view::npos) {
            break;
        }
        at = end + 1;
    }
    const std::size_t end = colourSequenceEnd(text, at);
    if (end == std::string_view::npos) return false;
    const std::string_view sequence = text.substr(at, end - at);
    if (beginsWithReset(sequence)) return true;
    // A sequence that leaves the same colours from those pending as from those in
    // force makes the pending ones needless.
    const std::optional<TerminalColours> pending = pendingColours(), now = colours();
    if (!pending || !now) return false;
    const std::optional<TerminalColours> fromPending = coloursAfter(*pending, sequence);
    return fromPending && fromPending == coloursAfter(*now, sequence);
}

void CallerTerminal::appendRecoloured(std::string_view text, std::string& bytes) const {
    std::optional<TerminalColours> colours = trackColour_ ? this->colours() : std::nullopt;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '\x1b') {
            bytes += text[i++];
            continue;
        }
        if (const std::size_t end = colourSequenceEnd(text, i); end != std::string_view::npos) {
            const std::string_view sequence = text.substr(i, end - i);
            i = end;
            if (colours) {
                if (const auto after = coloursAfter(*colours, sequence)) {
                    // The same colours in the fewest bytes: nothing when they are
                    // in force already.
                    bytes += changeSequence(*colours, *after);
                    colours = after;
                    continue;
                }
            }
            bytes += sequence;
            // A reset makes the colours known from here on.
            colours = trackColour_ && beginsWithReset(sequence)
                          ? coloursAfter(TerminalColours{}, sequence)
                          : std::nullopt;
            continue;
        }
        // Any other sequence goes as it is; only a cursor move or an erase (ESC[
        // parameters and a final letter) is known to leave the colours alone.
        std::size_t end = i + 1;
        if (end < text.size() && text[end] == '[') {
            ++end;
            while (end < text.size() && (text[end] < 0x40 || text[end] > 0x7E))
                ++end;
            if (end < text.size()) ++end;
        } else {
            colours.reset();
        }
        if (end > text.size()) end = text.size();
        if (end - i < 3) colours.reset();
        bytes += text.substr(i, end - i);
        i = end;
    }
}

void CallerTerminal::follow(std::string_view text, std::uint8_t attributeAfter) {
    followCursor(text);
    followColours(text, attributeAfter);
}

// Follows the cursor through a step ESC[n followed by `final` (C right, D left,
// A up, B down; no n is 1): true when the cursor was known and stays where every
// terminal puts it alike, else false.
bool CallerTerminal::stepCursor(std::string_view parameter, char final) {
    if (final != 'A' && final != 'B' && final != 'C' && final != 'D') return false;
    if (!column_ || !row_ || parameter.size() > 2) return false;
    int n = parameter.empty() ? 1 : 0;
    for (const char c : parameter) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    if (n == 0) return false;  // some terminals take 0 as 1, some as nothing
    int column = *column_, row = *row_;
    if (final == 'C') column += n;
    if (final == 'D') column -= n;
    if (final == 'B') row += n;
    if (final == 'A') row -= n;
    if (column < 1 || column > kLastTrackedColumn || row < 1 || row > kLastTrackedRow) return false;
    column_ = column;
    row_ = row;
    return true;
}

void CallerTerminal::followCursor(std::string_view text) {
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
                stepCursor(text.substr(i + 2, end - i - 2), text[end])) {
                i = end;
                continue;
            }
            if (end == i + 2 && end < text.size() && text[i + 1] == '[' && text[end] == 'H') {
                // ESC[H: the top left, on every terminal.
                column_ = 1;
                row_ = 1;
                i = end;
                continue;
            }
            // Only a colour sequence, a step within the screen or the home leaves
            // the cursor known; a home further on makes it known again.
            if (end >= text.size() || text[i + 1] != '[' || text[end] != 'm') forgetCursor();
            i = end;
        } else if (c == '\r') {
            column_ = 1;
        } else if (c == '\n') {
            if (row_ && *row_ < kLastTrackedRow) {
                ++*row_;
            } else {
                forgetCursor();
            }
        } else if (c == 0x07) {
            // The bell moves nothing.
        } else if (c < 0x20 || c == 0x7F) {
            forgetCursor();
        } else if (column_ && *column_ <= kLastTrackedColumn) {
            ++*column_;
        } else {
            forgetCursor();
        }
    }
}

void CallerTerminal::followColours(std::string_view text, std::uint8_t attributeAfter) {
    const TextColours effect = textColours(text, attribute_.has_value());
    if (effect == TextColours::kNone) return;
    if (effect == TextColours::kKnown) {
        attribute_ = attributeAfter;
        colours_.reset();
        return;
    }
    // Colours with a terminal default are known when the colours before were, or
    // when the text begins with a reset.
    std::optional<TerminalColours> before = colours_;
    if (attribute_) before = terminalColours(*attribute_);
    if (!before && beginsWithReset(text)) before = TerminalColours{};
    attribute_.reset();
    colours_.reset();
    if (before && trackColour_) colours_ = coloursAfter(*before, text);
}

}  // namespace zentar::door
