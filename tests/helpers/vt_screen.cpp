/*
 * Runs a program's output through libvterm and answers questions about the resulting screen. Bytes
 * enter through feed(), which adds cursor homing where that is switched on, brings the input to
 * whole UTF-8 characters and writes it to the emulator. During that write libvterm calls back to
 * record replies, bells, cursor visibility and use of the alternate screen. The text queries are
 * built on cell(), except writtenRow(), which asks libvterm for the row itself. Callers count
 * columns and rows from 1, libvterm from 0, so the conversion is made wherever a position crosses
 * between them.
 */
#include "helpers/vt_screen.hpp"

#include <vterm.h>

#include <stdexcept>

#include "platform/cp437.hpp"

namespace zentar::helpers {

namespace {

// Picks the shortest UTF-8 form by range, then spreads the bits six to a continuation byte: U+2500
// becomes E2 94 80.
void appendUtf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

int colourIndex(const VTermColor& c, bool foreground) {
    // The default test comes first: libvterm marks a default colour with a flag beside its indexed
    // or RGB type, so the next test could otherwise report it as a palette entry.
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
    if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
    return -2;
}

}  // namespace

void VtScreen::onOutput(const char* bytes, std::size_t length, void* user) {
    static_cast<VtScreen*>(user)->replies_.append(bytes, length);
}

VtScreen::VtScreen(int columns, int rows, VtEncoding encoding)
    : columns_(columns), rows_(rows), encoding_(encoding) {
    // libvterm takes rows before columns, the reverse of this constructor.
    vt_ = vterm_new(rows, columns);
    if (vt_ == nullptr) throw std::runtime_error("vterm_new failed");
    vterm_set_utf8(vt_, 1);  // CP437 input is turned into UTF-8 before it gets here
    // libvterm keeps `this` as a bare pointer, here and for the screen callbacks, so the object
    // must stay at one address; the deleted copy operations see to that.
    vterm_output_set_callback(vt_, onOutput, this);
    screen_ = vterm_obtain_screen(vt_);
    // Static because libvterm keeps the pointer to this table instead of copying it.
    static const VTermScreenCallbacks callbacks = {
        nullptr,  // damage
        nullptr,  // moverect
        nullptr,  // movecursor
        [](VTermProp prop, VTermValue* value, void* user) {
            auto* self = static_cast<VtScreen*>(user);
            if (prop == VTERM_PROP_CURSORVISIBLE) self->cursorVisible_ = value->boolean != 0;
            if (prop == VTERM_PROP_ALTSCREEN) {
                self->altScreen_ = value->boolean != 0;
                // Latches: leaving the alternate screen clears altScreen_ but not this one.
                self->altScreenUsed_ = self->altScreenUsed_ || self->altScreen_;
            }
            return 1;
        },
        [](void* user) {
            ++static_cast<VtScreen*>(user)->bells_;
            return 1;
        },
        nullptr,  // resize
        nullptr,  // sb_pushline
        nullptr,  // sb_popline
    };
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    vterm_screen_enable_altscreen(screen_, 1);  // so a switch to it would show
    // A screen must be reset before its first input. The callbacks are already set, so property
    // changes made by the reset are recorded too.
    vterm_screen_reset(screen_, 1);
}

VtScreen::~VtScreen() {
    vterm_free(vt_);
}

// Copies the bytes while tracking one control sequence in sequence_, which is empty outside a
// sequence. As it is a member, ESC[2 at the end of one feed and J at the start of the next still
// match, and the homing follows the J.
std::string VtScreen::withHomingClears(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + 8);
    for (const char c : bytes) {
        out.push_back(c);
        // An ESC starts over even inside an unfinished sequence.
        if (c == '\x1b') {
            sequence_.assign(1, c);
            continue;
        }
        if (sequence_.empty()) continue;
        sequence_.push_back(c);
        if (sequence_.size() == 2) {
            // Only sequences opened by ESC[ are followed; after another second byte, tracking
            // stops.
            if (c != '[') sequence_.clear();
            continue;
        }
        if (c < 0x40 || c > 0x7E) continue;  // a parameter: the sequence goes on
        // The whole sequence is compared, so ESC[J or ESC[12J adds nothing.
        if (sequence_ == "\x1b[2J") out += "\x1b[H";
        sequence_.clear();
    }
    return out;
}

void VtScreen::feed(std::string_view raw) {
    // Declared out here because `bytes` may view it until the end of the call.
    std::string homed;
    if (clearHomes_) homed = withHomingClears(raw);
    const std::string_view bytes = clearHomes_ ? std::string_view(homed) : raw;
    if (encoding_ == VtEncoding::utf8) {
        std::string text = std::move(partialCharacter_);
        text.append(bytes);
        // A moved-from string has unspecified contents, so it is emptied explicitly.
        partialCharacter_.clear();
        // Where the last character starts, and how many bytes it needs.
        std::size_t start = text.size();
        // An unfinished character has at most three bytes, so looking back three is enough. With
        // E2 94 at the end, back = 2 finds a lead byte that needs three, and both bytes are held;
        // with E2 94 80 the length equals back and nothing is held.
        for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
            const auto b = static_cast<unsigned char>(text[text.size() - back]);
            if ((b & 0xC0) != 0x80) {
                const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
                if (length > back) start = text.size() - back;
                break;
            }
        }
        partialCharacter_ = text.substr(start);
        vterm_input_write(vt_, text.data(), start);
    } else {
        std::string utf8;
        utf8.reserve(bytes.size() * 2);
        for (char ch : bytes) {
            const auto b = static_cast<unsigned char>(ch);
            if (b == 0x0C) {
                // Added after the homing pass, so it carries its own ESC[H and homes whatever
                // clearHomes_ says.
                utf8 += "\x1b[2J\x1b[H";  // an ANSI-BBS terminal clears on form feed
            } else if (b >= 0x7F) {
                platform::appendCp437AsUtf8(utf8, b);
            } else {
                utf8.push_back(ch);
            }
        }
        vterm_input_write(vt_, utf8.data(), utf8.size());
    }
    vterm_screen_flush_damage(screen_);
}

void VtScreen::resize(int columns, int rows) {
    vterm_set_size(vt_, rows, columns);
    vterm_screen_flush_damage(screen_);
    columns_ = columns;
    rows_ = rows;
}

std::string VtScreen::takeReplies() {
    std::string out;
    // The swap leaves replies_ empty, so a reply is handed out once.
    out.swap(replies_);
    return out;
}

VtCell VtScreen::cell(int column, int row) const {
    VtCell out;
    // A position off the screen gives a default cell, a blank in default colours.
    if (column < 1 || column > columns_ || row < 1 || row > rows_) return out;
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &c);
    // Empty text here keeps a wide character from being followed by a false blank when cells are
    // joined into a row.
    if (c.chars[0] == static_cast<std::uint32_t>(-1) || (c.chars[0] == 0 && c.width == 0)) {
        out.text.clear();  // the right half of a wide character
    } else if (c.chars[0] != 0) {
        out.text.clear();
        // A cell can hold a base character with combining marks; a zero ends the list early.
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i) {
            appendUtf8(out.text, c.chars[i]);
        }
    }
    out.foreground = colourIndex(c.fg, true);
    out.background = colourIndex(c.bg, false);
    out.bold = c.attrs.bold != 0;
    out.blink = c.attrs.blink != 0;
    out.reverse = c.attrs.reverse != 0;
    out.underline = c.attrs.underline != 0;
    return out;
}

VtCell VtScreen::pen() const {
    const VTermState* state = vterm_obtain_state(vt_);
    // One union serves every query, so each result must be copied out before the next call
    // overwrites it.
    VTermValue value{};
    VtCell out;
    vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &value);
    out.foreground = colourIndex(value.color, true);
    vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &value);
    out.background = colourIndex(value.color, false);
    vterm_state_get_penattr(state, VTERM_ATTR_BOLD, &value);
    out.bold = value.boolean != 0;
    vterm_state_get_penattr(state, VTERM_ATTR_BLINK, &value);
    out.blink = value.boolean != 0;
    vterm_state_get_penattr(state, VTERM_ATTR_REVERSE, &value);
    out.reverse = value.boolean != 0;
    vterm_state_get_penattr(state, VTERM_ATTR_UNDERLINE, &value);
    // Underline is a number in libvterm because it has several styles; any but zero counts.
    out.underline = value.number != 0;
    return out;
}

std::string VtScreen::textAt(int column, int row, int count) const {
    std::string out;
    for (int x = column; x < column + count && x <= columns_; ++x)
        out += cell(x, row).text;
    return out;
}

std::string VtScreen::rowText(int row) const {
    return textAt(1, row, columns_);
}

int VtScreen::findInRow(int row, std::string_view text) const {
    for (int x = 1; x <= columns_; ++x) {
        // Tries each column in turn, since a byte offset in UTF-8 is not a column: after one
        // three-byte line character, the next cell is at byte 3 but column 2. The run may end past
        // the text when its last cell has several bytes, so only the prefix is compared.
        std::string run;
        for (int k = x; k <= columns_ && run.size() < text.size(); ++k)
            run += cell(k, row).text;
        if (run.compare(0, text.size(), text) == 0 && run.size() >= text.size()) return x;
    }
    return 0;
}

int VtScreen::findRow(std::string_view text) const {
    for (int y = 1; y <= rows_; ++y) {
        if (rowText(y).find(text) != std::string::npos) return y;
    }
    return 0;
}

std::string VtScreen::writtenRow(int row) const {
    // Room for four bytes a column, the longest UTF-8 form of one character.
    std::string text(static_cast<std::size_t>(columns_) * 4, '\0');
    const std::size_t n = vterm_screen_get_text(screen_, text.data(), text.size(),
                                                VTermRect{row - 1, row, 0, columns_});
    text.resize(n);
    return text;
}

std::string VtScreen::screenText() const {
    std::string out;
    for (int y = 1; y <= rows_; ++y) {
        std::string line = rowText(y);
        // In an all-blank row the search gives npos, and npos + 1 wraps to 0, so the whole line is
        // erased.
        line.erase(line.find_last_not_of(' ') + 1);
        out += line;
        if (y < rows_) out += '\n';
    }
    return out;
}

int VtScreen::cursorColumn() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.col + 1;
}

int VtScreen::cursorRow() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.row + 1;
}

}  // namespace zentar::helpers
