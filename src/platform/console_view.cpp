#include "platform/console_view.hpp"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "platform/cp437.hpp"
#include "platform/system_calls.hpp"

namespace zentar::platform {

namespace {

constexpr TerminalSize kPcScreen{kScreenColumns, kScreenRows};
// write(2) on the terminal the program was started on, once poll() says it has
// room: a terminal that has stopped taking bytes is not waited for here, the
// door's loop waits for it. Its descriptor is shared with the shell that started
// the program, so it stays blocking, and a refresh goes in one write call, so
// that the terminal shows it whole.
long writeToDescriptor(int fd, const char* data, std::size_t size) {
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, 0) == 0) {
        errno = EAGAIN;
        return -1;
    }
    return ::write(fd, data, size);
}

void appendNumber(std::string& out, int n) {
    out += std::to_string(n);
}

// CSI n letter, with n left out when it is 1 (the default).
std::string csi(int n, char letter) {
    std::string s = "\x1b[";
    if (n != 1) appendNumber(s, n);
    s += letter;
    return s;
}

// Cursor to column, row (absolute, 1-based); CUP with defaults left out.
std::string absoluteMove(int column, int row) {
    std::string s = "\x1b[";
    if (row != 1 || column != 1) appendNumber(s, row);
    if (column != 1) {
        s += ';';
        appendNumber(s, column);
    }
    s += 'H';
    return s;
}

// Same-row move from column `from` to `to`. From a pending wrap only CR and the
// column-absolute CHA are trusted.
std::string horizontalMove(int from, int to, bool pending) {
    if (!pending && from == to) return {};
    std::string best = csi(to, 'G');  // CHA
    auto consider = [&best](std::string s) {
        if (s.size() < best.size()) best = std::move(s);
    };
    if (to == 1) consider("\r");
    if (to > 1) consider("\r" + csi(to - 1, 'C'));
    if (!pending && to > from) consider(csi(to - from, 'C'));
    if (!pending && to < from) {
        const int n = from - to;
        consider(n <= 3 ? std::string(static_cast<std::size_t>(n), '\b') : csi(n, 'D'));
    }
    return best;
}

std::string verticalMove(int from, int to) {
    if (to > from) return csi(to - from, 'B');
    if (to < from) return csi(from - to, 'A');
    return {};
}

std::size_t glyphBytes(std::uint8_t character) {
    const char32_t c = kCp437ToUnicode[character];
    return c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
}

}  // namespace

ConsoleView::ConsoleView(const VideoMemory& video, int fd)
    : ConsoleView(
          video,
          [fd](const char* data, std::size_t size) { return writeToDescriptor(fd, data, size); },
          terminalSize(fd).value_or(kPcScreen), fd) {}

ConsoleView::ConsoleView(const VideoMemory& video, WriteCall write, TerminalSize size, int waitFd)
    : video_(video), write_(std::move(write)), size_(size), waitFd_(waitFd) {
    place();
}

void ConsoleView::bell() {
    ++bells_;
}

void ConsoleView::setSize(TerminalSize size) {
    if (size == size_) return;
    size_ = size;
    place();
    invalidate();
}

void ConsoleView::invalidate() {
    shownKnown_ = false;
    pen_ = -1;
    cursor_.known = false;
    cursorShown_.reset();
}

void ConsoleView::place() {
    Placement p;
    p.notice = size_.columns < kScreenColumns || size_.rows < kScreenRows;
    p.firstRow = p.notice ? 2 : 1;
    const int rowsLeft = size_.rows - p.firstRow + 1;
    p.column = size_.columns > kScreenColumns ? (size_.columns - kScreenColumns) / 2 + 1 : 1;
    p.row = p.firstRow + (rowsLeft > kScreenRows ? (rowsLeft - kScreenRows) / 2 : 0);
    placement_ = p;
}

bool ConsoleView::visible(int column, int row) const {
    const int x = column + placement_.column - 1;
    const int y = row + placement_.row - 1;
    return x >= 1 && x <= size_.columns && y >= placement_.firstRow && y <= size_.rows;
}

void ConsoleView::refresh() {
    std::string out;
    const bool cursorOnTerminal =
        video_.cursorVisible && visible(video_.cursorColumn, video_.cursorRow);
    if (!cursorOnTerminal && cursorShown_ != false) {
        out += "\x1b[?25l";  // hidden before anything moves
        cursorShown_ = false;
    }
    const bool whole = !shownKnown_;
    if (whole) startFullRedraw(out);
    for (int row = 1; row <= kScreenRows; ++row) {
        for (int column = 1; column <= kScreenColumns; ++column) {
            const Cell& shown = shown_[row - 1][column - 1];
            if ((whole || video_.character(column, row) != shown.character ||
                 video_.attribute(column, row) != shown.attribute) &&
                visible(column, row)) {
                drawCell(out, column, row);
            }
        }
    }
    if (cursorOnTerminal) {
        moveCursor(out, video_.cursorColumn + placement_.column - 1,
                   video_.cursorRow + placement_.row - 1);
        if (cursorShown_ != true) {
            out += "\x1b[?25h";
            cursorShown_ = true;
        }
    }
    out.append(static_cast<std::size_t>(bells_), '\a');
    bells_ = 0;
    if (!out.empty()) send(out);
}

void ConsoleView::restore() {
    std::string out;
    if (shownKnown_) {
        if (visible(video_.cursorColumn, video_.cursorRow)) {
            const int column =
                video_.cursorColumn == 1 ? 1 : video_.cursorColumn + placement_.column - 1;
            moveCursor(out, column, video_.cursorRow + placement_.row - 1);
        } else {
            // Below everything drawn: the last row, then a line of its own.
            moveCursor(out, 1, size_.rows);
            out += "\r\n";
            cursor_.known = false;
        }
    }
    out += kTerminalRestoreBytes;
    send(out);
    pen_ = -1;
    cursorShown_ = true;
}

// One line at the top of the terminal, cut to its width so it never wraps.
void ConsoleView::drawTooSmallNotice(std::string& out) {
    std::string notice = "Please make this terminal at least " + std::to_string(kScreenColumns) +
                         " x " + std::to_string(kScreenRows) + " (it is " +
                         std::to_string(size_.columns) + " x " + std::to_string(size_.rows) + ").";
    if (size_.columns > 1 && notice.size() > static_cast<std::size_t>(size_.columns - 1)) {
        notice.resize(static_cast<std::size_t>(size_.columns - 1));
    }
    out += notice;
    cursor_ = Cursor{true, static_cast<int>(notice.size()) + 1, 1, false};
}

// The terminal's contents are unknown: drop any scrolling region another program
// left, clear it (also what lies beyond 80 x 25), say the size needed when it is
// too small; the caller then draws every cell that fits.
void ConsoleView::startFullRedraw(std::string& out) {
    out += "\x1b[0m\x1b[r\x1b[H\x1b[2J";
    pen_ = -1;
    cursor_ = Cursor{true, 1, 1, false};
    if (placement_.notice) drawTooSmallNotice(out);
    shownKnown_ = true;
}

void ConsoleView::drawCell(std::string& out, int column, int row) {
    const std::uint8_t character = video_.character(column, row);
    const std::uint8_t attribute = video_.attribute(column, row);
    const int x = column + placement_.column - 1;
    moveCursor(out, x, row + placement_.row - 1);
    setPen(out, attribute);
    appendCp437AsUtf8(out, character);
    shown_[row - 1][column - 1] = Cell{character, attribute};
    if (x < size_.columns) {
        cursor_.column = x + 1;
    } else {
        cursor_.pending = true;
    }
}

void ConsoleView::moveCursor(std::string& out, int column, int row) {
    if (cursor_.known && !cursor_.pending && cursor_.column == column && cursor_.row == row) {
        return;
    }
    std::string best = absoluteMove(column, row);
    if (cursor_.known) {
        auto consider = [&best](std::string s) {
            if (s.size() < best.size()) best = std::move(s);
        };
        consider(verticalMove(cursor_.row, row) +
                 horizontalMove(cursor_.column, column, cursor_.pending));
        if (row == cursor_.row + 1 && column == 1) consider("\r\n");
        if (row == cursor_.row && reprintGap(out, column, row, best.size())) return;
    }
    out += best;
    cursor_ = Cursor{true, column, row, false};
}

// Moving right over a few unchanged cells that already have the pen's colour is
// often cheaper done by printing them again. Prints them and returns true when that
// costs fewer bytes than `moveCost`.
bool ConsoleView::reprintGap(std::string& out, int column, int row, std::size_t moveCost) {
    if (cursor_.pending || column <= cursor_.column || pen_ < 0) return false;
    // From terminal positions to the screen's.
    const int first = cursor_.column - placement_.column + 1;
    const int last = column - placement_.column;  // the cell before the target
    const int screenRow = row - placement_.row + 1;
    if (first < 1 || last > kScreenColumns || !VideoMemory::contains(first, screenRow)) {
        return false;
    }
    std::size_t cost = 0;
    for (int x = first; x <= last; ++x) {
        const Cell& shown = shown_[screenRow - 1][x - 1];
        if (shown.attribute != pen_ || shown.character != video_.character(x, screenRow) ||
            shown.attribute != video_.attribute(x, screenRow)) {
            return false;
        }
        cost += glyphBytes(shown.character);
        if (cost >= moveCost) return false;
    }
    for (int x = first; x <= last; ++x)
        appendCp437AsUtf8(out, shown_[screenRow - 1][x - 1].character);
    cursor_.column = column;
    return true;
}

// The fewest SGR bytes from the current pen to `attribute`: either the changed
// parts alone (22 and 25 switch bold and blink off) or a full reset and set.
void ConsoleView::setPen(std::string& out, std::uint8_t attribute) {
    if (pen_ == attribute) return;
    const bool bright = attribute & 0x08;
    const bool blink = attribute & 0x80;
    const int foreground = pcToAnsiColour(attribute & 7);
    const int background = pcToAnsiColour((attribute >> 4) & 7);

    std::string full = "\x1b[0";
    if (bright) full += ";1";
    if (blink) full += ";5";
    full += ";3" + std::to_string(foreground) + ";4" + std::to_string(background) + "m";

    std::string best = std::move(full);
    if (pen_ >= 0) {
        const auto old = static_cast<std::uint8_t>(pen_);
        std::string parts;
        auto add = [&parts](std::string_view p) {
            if (!parts.empty()) parts += ';';
            parts += p;
        };
        if (bright != static_cast<bool>(old & 0x08)) add(bright ? "1" : "22");
        if (blink != static_cast<bool>(old & 0x80)) add(blink ? "5" : "25");
        if ((old & 7) != (attribute & 7)) add("3" + std::to_string(foreground));
        if (((old >> 4) & 7) != ((attribute >> 4) & 7)) add("4" + std::to_string(background));
        std::string diff = "\x1b[" + parts + "m";
        if (diff.size() < best.size()) best = std::move(diff);
    }
    out += best;
    pen_ = attribute;
}

// One write for the whole buffer, after what waits already; what the terminal
// does not take now waits for sendUnsent.
void ConsoleView::send(const std::string& bytes) {
    unsent_ += bytes;
    sendUnsent();
}

// A short write is continued and an interrupted one retried; a full terminal
// keeps the rest. When the terminal refuses the rest, or too much piles up, what
// it shows is unknown and the next refresh draws it whole.
void ConsoleView::sendUnsent() {
    std::size_t done = 0;
    while (done < unsent_.size()) {
        const long n =
            retryOnInterrupt([&] { return write_(unsent_.data() + done, unsent_.size() - done); });
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else {
            unsent_.clear();
            invalidate();
            return;
        }
    }
    unsent_.erase(0, done);
    if (unsent_.size() > kMostUnsentBytes) {
        unsent_.clear();
        invalidate();
    }
}

}  // namespace zentar::platform
