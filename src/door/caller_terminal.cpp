#include "door/caller_terminal.hpp"

#include <algorithm>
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

// The most bytes of a redraw held back (some screens' worth) before it is sent.
constexpr std::size_t kMostWithheld = 16384;
// The most patches the caller's screen is known to show (a machine screen's worth).
constexpr std::size_t kMostPatches = 32;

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

// Where a text leaves the cursor and the colours while it is read.
struct Walk {
    // Where the cursor stands, while `placed`: on `row`, in a column from `low` to
    // `high` (more than one where a byte may or may not have moved it).
    bool placed = false;
    int low = 1, high = 1, row = 1;
    std::optional<TerminalColours> colours;
};

// Reads `text` from `walk` as a terminal would: `glyph(low, high, row, cell)` for
// each character drawn on a cell from low to high of the row (the cell drawn,
// when the cursor is exactly known and the colours known), and `lost()` where
// the cursor, or a step, is not known: a glyph or an erase may then land on any
// cell, and a line feed may scroll them all; `cleared(colours)` where ESC[2J
// blanks the whole screen in the colours known then (lost when not known).
template <class Glyph, class Lost, class Cleared>
void walkText(std::string_view text, Walk& walk, Glyph&& glyph, Lost&& lostCells,
              Cleared&& cleared) {
    bool& placed = walk.placed;
    int &low = walk.low, &high = walk.high, &row = walk.row;
    std::optional<TerminalColours>& colours = walk.colours;
    const int kColumns = CallerTerminal::kColumns;
    const auto lost = [&] {
        lostCells();
        placed = false;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == 0x1b) {
            if (i + 1 >= text.size() || text[i + 1] != '[') {
                lost();
                colours.reset();
                ++i;
                continue;
            }
            std::size_t end = i + 2;
            while (end < text.size() && (text[end] < 0x40 || text[end] > 0x7E))
                ++end;
            if (end >= text.size()) {
                lost();
                colours.reset();
                break;
            }
            const std::string_view sequence = text.substr(i, end + 1 - i);
            const std::string_view parameter = text.substr(i + 2, end - i - 2);
            const char final = text[end];
            i = end;
            if (final == 'm') {
                if (!colours && beginsWithReset(sequence)) colours = TerminalColours{};
                if (colours) colours = coloursAfter(*colours, sequence);
            } else if (final == 'H') {
                placed = parameter.empty();
                low = high = row = 1;
            } else if (final == 'A' || final == 'B' || final == 'C' || final == 'D') {
                // As followCursor takes a step: within the screen, one or two digits.
                int n = parameter.empty() ? 1 : 0;
                bool plain = parameter.size() <= 2;
                for (const char digit : parameter) {
                    plain = plain && digit >= '0' && digit <= '9';
                    n = n * 10 + (digit - '0');
                }
                const int along = final == 'C' ? n : final == 'D' ? -n : 0;
                low += along;
                high += along;
                row += final == 'B' ? n : final == 'A' ? -n : 0;
                placed = placed && plain && n > 0 && low >= 1 && high <= kLastTrackedColumn &&
                         row >= 1 && row <= kLastTrackedRow;
            } else if (final == 'J' && parameter == "2" && colours) {
                cleared(*colours);
            } else {
                // Another erase, or anything else: the cells are no longer followed.
                lost();
            }
        } else if (c == '\r') {
            low = high = 1;
        } else if (c == '\n') {
            if (placed && row < kLastTrackedRow) {
                ++row;
            } else {
                lost();
            }
        } else if (c == 0x07) {
            // The bell draws nothing.
        } else if (c == '\b') {
            low = std::max(1, low - 1);
            high = std::max(1, high - 1);
        } else if (!placed || c < 0x10 || c == 0x7F) {
            lost();
        } else if (c < 0x20) {
            // A glyph of the PC's below the blank: an ANSI-BBS terminal draws it,
            // others may draw nothing and leave the cursor.
            if (high >= kColumns) {
                lost();
                continue;
            }
            glyph(low, high, row, std::optional<ShownCell>());
            ++high;
        } else {
            glyph(low, high, row,
                  low == high && colours ? std::optional<ShownCell>(ShownCell{c, *colours})
                                         : std::nullopt);
            // A glyph in the last column leaves the cursor where terminals differ.
            if (high < kColumns) {
                ++low;
                ++high;
            } else if (low == high) {
                placed = false;
            } else {
                lost();
            }
        }
    }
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
    // A step of one needs no number: every terminal takes it as one.
    const auto steps = [](int n, char final) {
        return "\x1b[" + (n == 1 ? std::string() : std::to_string(n)) + final;
    };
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
    // What was held back was not sent; what it replaces is not known either.
    before_.fill(std::nullopt);
    beforeBelowClear_ = false;
    beforeCursor_.reset();
    beforeColours_.reset();
    withheldLost_ = true;
    attribute_.reset();
    colours_.reset();
    forgetCursor();
    forgetCells();
}

void CallerTerminal::screenCleared() {
    ++screensLost_;
}

std::string& CallerTerminal::sink(std::string& bytes) {
    if (!trackColour_ || !trackCursor_) return bytes;
    if (!redrawing_) {
        redrawing_ = true;
        withheld_.clear();
        withheldLost_ = false;
        clearedSince_ = false;
        patches_.clear();
        drawnSince_.fill(false);
        patchOwned_.fill(false);
        before_ = cells_;
        beforeBelowClear_ = belowClear_;
        beforeCursor_ = cursor();
        beforeColours_ = colours();
    }
    return withheld_;
}

namespace {
// The colours in a sequence that does not depend on those before it.
std::string fullColours(const TerminalColours& colours) {
    std::string sequence = changeSequence(TerminalColours{}, colours);
    if (sequence.empty()) return "\x1b[0m";
    return sequence.substr(0, 2) == "\x1b[" && sequence.substr(2, 1) == "0"
               ? sequence
               : "\x1b[0;" + sequence.substr(2);
}
}  // namespace

std::string CallerTerminal::changeTo(const Cells& from, std::optional<std::pair<int, int>> cursor,
                                     std::optional<TerminalColours> colours) const {
    std::string out;
    // Where the cursor stands, while `placed`.
    bool placed = cursor.has_value();
    int atColumn = cursor ? cursor->first : 1, atRow = cursor ? cursor->second : 1;
    const auto setColours = [&](const TerminalColours& to) {
        out += colours ? changeSequence(*colours, to) : fullColours(to);
        colours = to;
    };
    const auto at = [](int column, int row) {
        return static_cast<std::size_t>((row - 1) * kColumns + column - 1);
    };
    // Whether the cell looks as `target` does when written in the colours in force.
    const auto inForce = [&colours](const ShownCell& target) {
        return colours && looksAlike(ShownCell{target.character, *colours}, target);
    };
    // Each patch goes out where the first of its cells comes, as it was drawn
    // (unless the caller's screen shows it already), and nothing else draws on
    // its cells.
    std::array<bool, kColumns * kRows> patched{};
    std::array<const Patch*, kColumns * kRows> patchFrom{};
    for (const Patch& patch : patches_) {
        for (const std::size_t cell : patch.cells)
            patched[cell] = true;
        if (!patch.shown) patchFrom[patch.cells.front()] = &patch;
    }
    for (int row = 1; row <= kRows; ++row) {
        for (int column = 1; column <= kColumns; ++column) {
            if (const Patch* patch = patchFrom[at(column, row)]) {
                out += placed ? shortestCursorMove(atColumn, atRow, patch->column, patch->row)
                              : fullCursorPosition(patch->column, patch->row);
                setColours(patch->colours);
                out += patch->bytes;
                colours = patch->coloursAfter;
                placed = false;
            }
            if (patched[at(column, row)]) continue;
            // Cells not known here were not known before either, and nothing drew them.
            if (!cells_[at(column, row)]) continue;
            const ShownCell& target = *cells_[at(column, row)];
            if (from[at(column, row)] && looksAlike(*from[at(column, row)], target)) continue;
            if (!placed || atColumn != column || atRow != row) {
                const std::string move = placed ? shortestCursorMove(atColumn, atRow, column, row)
                                                : fullCursorPosition(column, row);
                // The cells between written again, where they look the same in the
                // colours in force and that is shorter than the move.
                bool rewrite = placed && atRow == row && atColumn < column &&
                               static_cast<std::size_t>(column - atColumn) < move.size();
                for (int c = atColumn; rewrite && c < column; ++c)
                    rewrite = cells_[at(c, row)] && inForce(*cells_[at(c, row)]);
                if (rewrite) {
                    for (int c = atColumn; c < column; ++c)
                        out += static_cast<char>(cells_[at(c, row)]->character);
                } else {
                    out += move;
                }
            }
            if (!inForce(target)) {
                // A blank shows only its background and blink: the fewer bytes of
                // its own colours or those in force with its background.
                TerminalColours to = target.colours;
                if (colours && target.character == ' ') {
                    const TerminalColours kept{colours->foreground, to.background, colours->bold,
                                               to.blink};
                    if (changeSequence(*colours, kept).size() < changeSequence(*colours, to).size())
                        to = kept;
                }
                setColours(to);
            }
            out += static_cast<char>(target.character);
            // A glyph in the last column leaves the cursor where terminals differ.
            placed = column < kColumns;
            atColumn = column + 1;
            atRow = row;
        }
    }
    if (!placed || atColumn != *column_ || atRow != *row_) {
        out += placed ? shortestCursorMove(atColumn, atRow, *column_, *row_)
                      : fullCursorPosition(*column_, *row_);
    }
    setColours(*this->colours());
    return out;
}

void CallerTerminal::finishRedraw(std::string& bytes) {
    if (!redrawing_) return;
    redrawing_ = false;
    if (withheld_.empty()) return;  // nothing was drawn
    // The cells drawn are all followed: a cell is not known now only where it was
    // not known before and nothing drew on it.
    bool followed = !withheldLost_ && column_ && row_ && colours();
    bool allKnown = true;
    // A byte at least for each cell that a form must write: those that changed,
    // and those that do not look blank in the colours of the clear.
    std::size_t changed = 0, unlikeBlank = 0;
    const ShownCell blankCell{' ', clearedIn_};
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        allKnown = allKnown && cells_[i].has_value();
        followed = followed && (cells_[i] || !before_[i] || patchOwned_[i]);
        if (!cells_[i]) continue;
        if (!before_[i] || !looksAlike(*before_[i], *cells_[i])) ++changed;
        if (!looksAlike(blankCell, *cells_[i])) ++unlikeBlank;
    }
    // What the patches drew is on the caller's screen, whichever form goes.
    const auto patchesShown = [this] {
        if (withheldLost_) {
            shownPatches_.clear();
        } else {
            for (Patch& patch : patches_)
                shownPatches_.push_back(std::move(patch));
            if (shownPatches_.size() > kMostPatches) shownPatches_.clear();
        }
        patches_.clear();
    };
    if (!followed) {
        bytes += withheld_;
        patchesShown();
        return;
    }
    std::string best = withheld_;
    const auto consider = [&best](std::string form) {
        if (form.size() < best.size()) best = std::move(form);
    };
    // From what the caller had, where nothing below the rows followed may show
    // (a clear drawn since blanked them, unless they were blank already).
    if ((!clearedSince_ || beforeBelowClear_) && changed < best.size())
        consider(changeTo(before_, beforeCursor_, beforeColours_));
    // From a clear in the colours the drawing cleared in, where the rows below
    // those followed are blank in them when drawn as they stand.
    if (allKnown && belowClear_ && patches_.empty() && unlikeBlank + 7 < best.size()) {
        Cells blank;
        blank.fill(blankCell);
        std::string form = (beforeColours_ ? changeSequence(*beforeColours_, clearedIn_)
                                           : fullColours(clearedIn_)) +
                           "\x1b[2J\x1b[H";
        consider(form + changeTo(blank, std::pair{1, 1}, clearedIn_));
    }
    bytes += best;
    patchesShown();
}

void CallerTerminal::forgetCells() {
    cells_.fill(std::nullopt);
    belowClear_ = false;
    shownPatches_.clear();
}

void CallerTerminal::heldText(std::optional<std::pair<int, int>> start,
                              std::optional<TerminalColours> startColours, std::string_view bytes) {
    std::sort(textCells_.begin(), textCells_.end());
    textCells_.erase(std::unique(textCells_.begin(), textCells_.end()), textCells_.end());
    bool overlaps = false;  // with what another text of the held bytes drew
    for (const std::size_t at : textCells_)
        overlaps = overlaps || drawnSince_[at];
    // A patch's cells are drawn by nothing else while held.
    for (const std::size_t at : textCells_)
        if (patchOwned_[at]) withheldLost_ = true;
    if (textUnknown_) {
        if (!start || !startColours || overlaps || clearedSince_ || withheldLost_) {
            withheldLost_ = true;
        } else {
            Patch patch{start->first, start->second, *startColours, std::string(bytes),
                        textCells_,   colours(),     false};
            for (const Patch& shown : shownPatches_) {
                patch.shown =
                    patch.shown || (shown.column == patch.column && shown.row == patch.row &&
                                    shown.colours == patch.colours && shown.bytes == patch.bytes &&
                                    shown.cells == patch.cells);
            }
            for (const std::size_t at : textCells_)
                patchOwned_[at] = true;
            patches_.push_back(std::move(patch));
        }
    }
    for (const std::size_t at : textCells_) {
        drawnSince_[at] = true;
        std::erase_if(shownPatches_, [at](const Patch& shown) {
            return std::binary_search(shown.cells.begin(), shown.cells.end(), at);
        });
    }
}

std::optional<ShownCell> CallerTerminal::cell(int column, int row) const {
    if (column < 1 || column > kColumns || row < 1 || row > kRows) return std::nullopt;
    return cells_[static_cast<std::size_t>((row - 1) * kColumns + column - 1)];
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
        sendColour(attribute, sink(bytes));
    }
}

void CallerTerminal::move(int column, int row, std::string& bytes) {
    if (trackCursor_) {
        pendingColumn_ = column;
        pendingRow_ = row;
    } else {
        sendMove(column, row, sink(bytes));
    }
}

void CallerTerminal::sendColour(std::uint8_t attribute, std::string& to) {
    std::string& bytes = sink(to);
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

void CallerTerminal::sendAsked(std::string& bytes) {
    if (pendingColumn_ && pendingRow_) sendPendingCursor(sink(bytes));
    if (pendingAttribute_ || !pendingColours_.empty())
        sendPendingColour(pendingColoursAttribute_, sink(bytes));
}

void CallerTerminal::sendPending(std::string& bytes) {
    sendAsked(bytes);
    finishRedraw(bytes);
}

void CallerTerminal::raw(std::string_view text, std::string& bytes) {
    sendPending(bytes);
    bytes += text;
    forgetCursor();
    forgetCells();
}

void CallerTerminal::text(std::string_view text, std::uint8_t attributeAfter, std::string& to) {
    if (text.empty()) return;
    if (onlyBells(text)) {
        // A bell draws nothing and moves nothing: what is pending can wait. The
        // caller sees the screen drawn so far when it rings.
        finishRedraw(to);
        to += text;
        return;
    }
    std::string& bytes = sink(to);
    // A bell among other bytes rings where it stands only in the bytes as drawn.
    if (redrawing_ && text.find('\a') != std::string_view::npos) withheldLost_ = true;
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
    const std::optional<std::pair<int, int>> start = cursor();
    const std::optional<TerminalColours> startColours = colours();
    const std::size_t from = bytes.size();
    appendRecoloured(text, bytes);
    textCells_.clear();
    textUnknown_ = false;
    follow(text, attributeAfter);
    if (redrawing_) heldText(start, startColours, std::string_view(bytes).substr(from));
    // Screens drawn one after another without a wait (keys typed ahead) are not
    // held back without end: past a few screens' worth the redraw goes as it stands.
    if (redrawing_ && withheld_.size() > kMostWithheld) finishRedraw(to);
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
    followCells(text);
    followColours(text, attributeAfter);
}

void CallerTerminal::followCells(std::string_view text) {
    Walk walk{column_ && row_, column_.value_or(1), column_.value_or(1), row_.value_or(1),
              trackColour_ ? colours() : std::nullopt};
    walkText(
        text, walk,
        [this](int low, int high, int row, const std::optional<ShownCell>& cell) {
            for (int column = low; column <= high; ++column) {
                const auto at = static_cast<std::size_t>((row - 1) * kColumns + column - 1);
                cells_[at] = low == high ? cell : std::nullopt;
                textCells_.push_back(at);
            }
            if (low != high || !cell) textUnknown_ = true;
        },
        [this] {
            forgetCells();
            belowClear_ = false;
            withheldLost_ = true;
        },
        [this](const TerminalColours& colours) {
            cells_.fill(ShownCell{' ', colours});
            belowClear_ = true;
            clearedIn_ = colours;
            clearedSince_ = true;
            // What a patch drew is cleared away: only the bytes as drawn keep
            // it before the clear.
            if (!patches_.empty()) withheldLost_ = true;
            shownPatches_.clear();
        });
    if (walk.placed && walk.low == walk.high) {
        column_ = walk.low;
        row_ = walk.row;
    } else {
        forgetCursor();
    }
}

bool CallerTerminal::shows(int column, int row, std::string_view text,
                           const TerminalColours& colours) const {
    if (!trackColour_ || !trackCursor_) return false;
    Walk walk{column >= 1 && column <= kColumns && row >= 1 && row <= kLastTrackedRow, column,
              column, row, colours};
    bool same = walk.placed;
    walkText(
        text, walk,
        [this, &same](int low, int high, int onRow, const std::optional<ShownCell>& drawn) {
            same = same && low == high && drawn && cell(low, onRow) == drawn;
        },
        [&same] { same = false; }, [&same](const TerminalColours&) { same = false; });
    return same;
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
