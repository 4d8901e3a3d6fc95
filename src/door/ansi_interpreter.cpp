#include "door/ansi_interpreter.hpp"

#include "door/text_attribute.hpp"
#include "platform/ascii.hpp"

namespace zentar::door {

using platform::TextWindow;

namespace {

constexpr std::uint8_t kNul = 0;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kTab = 9;
constexpr std::uint8_t kFormFeed = 12;
constexpr std::uint8_t kEscape = 27;
constexpr std::uint8_t kDelete = 127;

// Reads the parameters of a finished sequence from the front.
class ParameterReader {
  public:
    explicit ParameterReader(std::string_view text) : text_(text) {}

    bool nextIsDigit() const { return pos_ < text_.size() && platform::isAsciiDigit(text_[pos_]); }

    // Takes the run of digits at the front; an empty run reads as 0.
    std::uint16_t number() {
        std::uint16_t n = 0;
        while (nextIsDigit()) {
            n = static_cast<std::uint16_t>(n * 10u + static_cast<unsigned>(text_[pos_] - '0'));
            ++pos_;
        }
        return n;
    }

    // Takes a ";" at the front, if there is one.
    bool separator() {
        if (pos_ < text_.size() && text_[pos_] == ';') {
            ++pos_;
            return true;
        }
        return false;
    }

  private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// Moves by a distance; the target is checked by the window (outside: ignored).
void moveBy(TextWindow& window, int columns, int rows) {
    window.moveTo(window.column() + columns, window.row() + rows);
}

void applyGraphicRendition(TextWindow& window, std::uint16_t n) {
    std::uint8_t a = window.attribute();
    if (n == 0) {
        a = platform::kLightGreyOnBlack;
    } else if (n == 1) {
        a |= 0x08;
    } else if (n == 5) {
        a |= 0x80;
    } else if (n >= 30 && n <= 37) {
        a = static_cast<std::uint8_t>((a & ~0x07) | ansiToPcColour(n - 30));
    } else if (n >= 40 && n <= 47) {
        a = static_cast<std::uint8_t>((a & ~0x70) | (ansiToPcColour(n - 40) << 4));
    }
    window.setAttribute(a);
}

}  // namespace

AnsiInterpreter::AnsiInterpreter() {
    escape_.reserve(kMaxEscapeLength);
}

void AnsiInterpreter::write(TextWindow& window, std::uint8_t c) {
    switch (escape_.size()) {
        case 0:
            break;
        case 1:
            afterEscape(window, c);
            return;
        case 2:
            afterBracket(window, c);
            return;
        default:
            withParameters(window, c);
            return;
    }
    switch (c) {
        case kEscape:
            escape_.push_back(static_cast<char>(kEscape));
            return;
        case kNul:
            return;
        case kBackspace:
        case kDelete:
            if (window.column() > 1) window.write("\b \b");
            return;
        case kTab:
            do {
                window.writeChar(' ');
            } while (window.column() % 8 != 1);
            return;
        case kFormFeed:
            window.clear();
            return;
        default:
            window.writeChar(c);
    }
}

void AnsiInterpreter::afterEscape(TextWindow& window, std::uint8_t c) {
    if (c == '[') {
        escape_.push_back('[');
        return;
    }
    window.writeChar(kEscape);
    if (c == kEscape) return;  // the new ESC waits for the rest of its sequence
    window.writeChar(c);
    escape_.clear();
}

void AnsiInterpreter::afterBracket(TextWindow& window, std::uint8_t c) {
    if (platform::isAsciiDigit(static_cast<char>(c))) {
        escape_.push_back(static_cast<char>(c));
        return;
    }
    escape_.clear();
    switch (c) {
        case 'A':  // CUU: one row up
            moveBy(window, 0, -1);
            break;
        case 'B':  // CUD: one row down
            moveBy(window, 0, 1);
            break;
        case 'C':  // CUF: one column right
            moveBy(window, 1, 0);
            break;
        case 'D':  // CUB: one column left
            moveBy(window, -1, 0);
            break;
        case 'H':  // CUP without parameters: home
        case 'F':
            window.moveTo(1, 1);
            break;
        case 'K':  // EL: clear to the end of the line
            window.clearToEndOfLine();
            break;
        case 's':  // save the cursor
            savedColumn_ = static_cast<std::uint16_t>(window.column());
            savedRow_ = static_cast<std::uint16_t>(window.row());
            break;
        case 'u':  // restore the cursor
            window.moveTo(savedColumn_, savedRow_);
            break;
        default:  // ";", "?" and everything else: dropped
            break;
    }
}

void AnsiInterpreter::withParameters(TextWindow& window, std::uint8_t c) {
    if (platform::isAsciiDigit(static_cast<char>(c)) || c == ';') {
        if (escape_.size() < kMaxEscapeLength) escape_.push_back(static_cast<char>(c));
        return;
    }
    finish(window, static_cast<char>(c));
    escape_.clear();
}

void AnsiInterpreter::finish(TextWindow& window, char final) {
    ParameterReader params(std::string_view(escape_).substr(2));
    switch (final) {
        case 'A':  // CUU n
            moveBy(window, 0, -params.number());
            break;
        case 'B':  // CUD n
            moveBy(window, 0, params.number());
            break;
        case 'C':  // CUF n
            moveBy(window, params.number(), 0);
            break;
        case 'D':  // CUB n
            moveBy(window, -params.number(), 0);
            break;
        case 'H':  // CUP row;column
        case 'F': {
            const int row = params.number();
            if (!params.separator()) {
                window.moveTo(1, row);
            } else if (params.nextIsDigit()) {
                window.moveTo(params.number(), row);
            }
            break;
        }
        case 'J':  // ED: only 2, the whole window
            if (params.number() == 2) window.clear();
            break;
        case 'm':  // SGR n;n;...
            do {
                applyGraphicRendition(window, params.number());
            } while (params.separator());
            break;
        default:
            break;
    }
}

}  // namespace zentar::door
