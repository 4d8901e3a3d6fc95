#include "platform/screen_mirror.hpp"

#include <algorithm>

#include "platform/cp437.hpp"

namespace zentar::platform {

namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kBright = 0x08;
constexpr std::uint8_t kBlink = 0x80;
constexpr int kTabWidth = 8;

}  // namespace

ScreenMirror::ScreenMirror(VideoMemory& video) : video_(video) {
    video_ = VideoMemory();
}

int ScreenMirror::takeBells() {
    const int bells = bells_;
    bells_ = 0;
    return bells;
}

void ScreenMirror::feed(std::string_view bytes) {
    for (const char byte : bytes) {
        const auto c = static_cast<std::uint8_t>(byte);
        switch (state_) {
            case State::ground:
                if (utf8Left_ > 0 && (c & 0xC0) == 0x80) {
                    utf8Value_ = (utf8Value_ << 6) | (c & 0x3F);
                    if (--utf8Left_ == 0) glyph(unicodeToCp437(utf8Value_).value_or('?'));
                    break;
                }
                if (utf8Left_ > 0) {  // a character cut short by a foreign byte
                    utf8Left_ = 0;
                    glyph('?');
                }
                if (c == kEsc) {
                    state_ = State::escape;
                    intermediate_ = false;
                } else if (c < 0x20 || c == 0x7F) {
                    control(c);
                } else if (c < 0x80) {
                    glyph(c);
                } else if ((c & 0xE0) == 0xC0) {
                    utf8Value_ = c & 0x1F;
                    utf8Left_ = 1;
                } else if ((c & 0xF0) == 0xE0) {
                    utf8Value_ = c & 0x0F;
                    utf8Left_ = 2;
                } else if ((c & 0xF8) == 0xF0) {
                    utf8Value_ = c & 0x07;
                    utf8Left_ = 3;
                } else {
                    glyph('?');
                }
                break;
            case State::escape:
            case State::escapeIntermediate:
                if (c == '[' && state_ == State::escape) {
                    state_ = State::csi;
                    parameterCount_ = 0;
                    parameterBegun_ = false;
                    privateMarker_ = false;
                    intermediate_ = false;
                    std::fill(std::begin(parameters_), std::end(parameters_), 0);
                } else if ((c == ']' || c == 'P' || c == '_' || c == '^' || c == 'X') &&
                           state_ == State::escape) {
                    state_ = State::string;
                } else if (c >= 0x20 && c <= 0x2F) {
                    state_ = State::escapeIntermediate;  // ESC ( B and the like
                } else if (c == kEsc) {
                    state_ = State::escape;
                } else if (c < 0x20) {
                    control(c);  // executed where it stands, as a terminal does
                } else {
                    if (state_ == State::escape) dispatchEscape(c);
                    state_ = State::ground;
                }
                break;
            case State::csi:
                if (c >= '0' && c <= '9') {
                    if (parameterCount_ == 0) parameterCount_ = 1;
                    if (parameterCount_ <= kMaxParameters) {
                        int& p = parameters_[parameterCount_ - 1];
                        p = std::min(kMaxParameterValue, p * 10 + (c - '0'));
                    }
                    parameterBegun_ = true;
                } else if (c == ';' || c == ':') {
                    if (parameterCount_ == 0) parameterCount_ = 1;
                    ++parameterCount_;
                } else if (c >= '<' && c <= '?') {
                    privateMarker_ = true;
                } else if (c >= 0x20 && c <= 0x2F) {
                    intermediate_ = true;
                } else if (c >= 0x40 && c <= 0x7E) {
                    dispatchCsi(c);
                    state_ = State::ground;
                } else if (c == kEsc) {
                    state_ = State::escape;
                } else if (c < 0x20) {
                    control(c);
                } else {
                    state_ = State::ground;  // not a sequence after all
                }
                break;
            case State::string:
                // Ends with BEL or ESC \, or is cut short by CAN or SUB; nothing of
                // it is kept, so its length costs nothing.
                if (c == 0x07 || c == 0x18 || c == 0x1A) {
                    state_ = State::ground;
                } else if (c == kEsc) {
                    state_ = State::stringEscape;
                }
                break;
            case State::stringEscape:
                state_ = c == '\\' ? State::ground : State::string;
                break;
        }
    }
    video_.cursorColumn = column_;
    video_.cursorRow = row_;
}

void ScreenMirror::glyph(std::uint8_t character) {
    if (wrapPending_) {
        wrapPending_ = false;
        column_ = 1;
        lineFeed();
    }
    video_.put(column_, row_, character, attribute_);
    if (column_ < kScreenColumns) {
        ++column_;
    } else {
        wrapPending_ = true;
    }
}

void ScreenMirror::control(std::uint8_t c) {
    switch (c) {
        case '\a':
            ++bells_;
            break;
        case '\b':
            if (column_ > 1) --column_;
            wrapPending_ = false;
            break;
        case '\t':
            column_ =
                std::min(kScreenColumns, (column_ - 1) / kTabWidth * kTabWidth + 1 + kTabWidth);
            wrapPending_ = false;
            break;
        case '\n':
        case '\v':
        case '\f':
            lineFeed();
            wrapPending_ = false;
            break;
        case '\r':
            column_ = 1;
            wrapPending_ = false;
            break;
        default:
            break;  // no other control code draws or moves anything
    }
}

void ScreenMirror::lineFeed() {
    if (row_ < kScreenRows) {
        ++row_;
    } else {
        scrollUp();
    }
}

void ScreenMirror::scrollUp() {
    auto& bytes = video_.bytes;
    std::copy(bytes.begin() + kVideoRowBytes, bytes.end(), bytes.begin());
    eraseCells(1, kScreenRows, kScreenColumns, kScreenRows);
}

// Blanks in the pen's background, from one cell to another in reading order.
void ScreenMirror::eraseCells(int fromColumn, int fromRow, int toColumn, int toRow) {
    const auto blank = static_cast<std::uint8_t>((attribute_ & 0x70) | kLightGreyOnBlack);
    for (int row = fromRow; row <= toRow; ++row) {
        const int first = row == fromRow ? fromColumn : 1;
        const int last = row == toRow ? toColumn : kScreenColumns;
        for (int column = first; column <= last; ++column)
            video_.put(column, row, kBlank, blank);
    }
}

int ScreenMirror::parameter(std::size_t index, int fallback) const {
    if (index >= parameterCount_ || index >= kMaxParameters) return fallback;
    return parameters_[index] == 0 ? fallback : parameters_[index];
}

void ScreenMirror::moveTo(int column, int row) {
    column_ = std::clamp(column, 1, kScreenColumns);
    row_ = std::clamp(row, 1, kScreenRows);
    wrapPending_ = false;
}

void ScreenMirror::dispatchEscape(std::uint8_t final) {
    switch (final) {
        case '7':  // DECSC
            savedColumn_ = column_;
            savedRow_ = row_;
            break;
        case '8':  // DECRC
            moveTo(savedColumn_, savedRow_);
            break;
        default:
            break;
    }
}

void ScreenMirror::dispatchCsi(std::uint8_t final) {
    if (intermediate_) return;
    if (privateMarker_) {
        // ?25h / ?25l: the cursor shown or hidden; every other mode is the terminal's.
        if (final != 'h' && final != 'l') return;
        for (std::size_t i = 0; i < std::min(parameterCount_, kMaxParameters); ++i) {
            if (parameters_[i] == 25) video_.cursorVisible = final == 'h';
        }
        return;
    }
    const int n = parameter(0, 1);
    switch (final) {
        case 'A':  // CUU
            moveTo(column_, row_ - n);
            break;
        case 'B':  // CUD
        case 'e':  // VPR
            moveTo(column_, row_ + n);
            break;
        case 'C':  // CUF
        case 'a':  // HPR
            moveTo(column_ + n, row_);
            break;
        case 'D':  // CUB
            moveTo(column_ - n, row_);
            break;
        case 'E':  // CNL
            moveTo(1, row_ + n);
            break;
        case 'F':  // CPL
            moveTo(1, row_ - n);
            break;
        case 'G':  // CHA
        case '`':  // HPA
            moveTo(n, row_);
            break;
        case 'H':  // CUP
        case 'f':  // HVP
            moveTo(parameter(1, 1), n);
            break;
        case 'd':  // VPA
            moveTo(column_, n);
            break;
        case 'J': {  // ED
            const int mode = parameter(0, 0);
            if (mode == 0) eraseCells(column_, row_, kScreenColumns, kScreenRows);
            if (mode == 1) eraseCells(1, 1, column_, row_);
            if (mode == 2 || mode == 3) {
                if (beforeClear) beforeClear();
                eraseCells(1, 1, kScreenColumns, kScreenRows);
            }
            break;
        }
        case 'K': {  // EL
            const int mode = parameter(0, 0);
            if (mode == 0) eraseCells(column_, row_, kScreenColumns, row_);
            if (mode == 1) eraseCells(1, row_, column_, row_);
            if (mode == 2) eraseCells(1, row_, kScreenColumns, row_);
            break;
        }
        case 'X':  // ECH
            eraseCells(column_, row_, std::min(kScreenColumns, column_ + n - 1), row_);
            break;
        case '@':    // ICH
        case 'P': {  // DCH
            const int count = std::min(n, kScreenColumns - column_ + 1);
            auto* line = video_.bytes.data() + VideoMemory::offset(1, row_);
            const auto at = static_cast<std::size_t>(column_ - 1) * 2;
            const auto width = static_cast<std::size_t>(count) * 2;
            const std::size_t end = kVideoRowBytes;
            if (final == '@') {
                std::copy_backward(line + at, line + end - width, line + end);
                eraseCells(column_, row_, column_ + count - 1, row_);
            } else {
                std::copy(line + at + width, line + end, line + at);
                eraseCells(kScreenColumns - count + 1, row_, kScreenColumns, row_);
            }
            wrapPending_ = false;
            break;
        }
        case 'm':
            selectGraphicRendition();
            break;
        case 's':
            savedColumn_ = column_;
            savedRow_ = row_;
            break;
        case 'u':
            moveTo(savedColumn_, savedRow_);
            break;
        default:
            break;  // scrolling regions, modes, reports: the terminal's own business
    }
}

void ScreenMirror::selectGraphicRendition() {
    const std::size_t count = std::max<std::size_t>(1, std::min(parameterCount_, kMaxParameters));
    for (std::size_t i = 0; i < count; ++i) {
        const int p = parameters_[i];
        if (p == 0) {
            attribute_ = kLightGreyOnBlack;
        } else if (p == 1) {
            attribute_ |= kBright;
        } else if (p == 22) {
            attribute_ &= static_cast<std::uint8_t>(~kBright);
        } else if (p == 5) {
            attribute_ |= kBlink;
        } else if (p == 25) {
            attribute_ &= static_cast<std::uint8_t>(~kBlink);
        } else if (p >= 30 && p <= 37) {
            attribute_ = static_cast<std::uint8_t>((attribute_ & 0xF8) | ansiToPcColour(p - 30));
        } else if (p == 39) {
            attribute_ = static_cast<std::uint8_t>((attribute_ & 0xF8) | 7);
        } else if (p >= 90 && p <= 97) {
            attribute_ =
                static_cast<std::uint8_t>((attribute_ & 0xF8) | ansiToPcColour(p - 90) | kBright);
        } else if (p >= 40 && p <= 47) {
            attribute_ =
                static_cast<std::uint8_t>((attribute_ & 0x8F) | ansiToPcColour(p - 40) << 4);
        } else if (p == 49) {
            attribute_ &= 0x8F;
        } else if (p == 38 || p == 48) {
            // 256 colours or RGB: their numbers are skipped, the pen kept.
            if (i + 1 < count) i += parameters_[i + 1] == 5 ? 2 : parameters_[i + 1] == 2 ? 4 : 1;
        }
    }
}

}  // namespace zentar::platform
