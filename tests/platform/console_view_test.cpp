#include "platform/console_view.hpp"

#include <gtest/gtest.h>
#include <vterm.h>

#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "platform/cp437.hpp"
#include "platform/text_window.hpp"

namespace zentar::platform {
namespace {

// An independent terminal emulator that reads what the view writes.
class Emulator {
  public:
    explicit Emulator(int columns = 80, int rows = 25) : columns_(columns) {
        vt_ = vterm_new(rows, columns);
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        callbacks_.settermprop = [](VTermProp prop, VTermValue* value, void* user) {
            if (prop == VTERM_PROP_CURSORVISIBLE)
                static_cast<Emulator*>(user)->cursorVisible_ = value->boolean;
            if (prop == VTERM_PROP_ALTSCREEN && value->boolean)
                static_cast<Emulator*>(user)->altScreen_ = true;
            return 1;
        };
        callbacks_.bell = [](void* user) {
            ++static_cast<Emulator*>(user)->bells_;
            return 1;
        };
        vterm_screen_set_callbacks(screen_, &callbacks_, this);
        vterm_screen_enable_altscreen(screen_, 1);
        vterm_screen_reset(screen_, 1);
    }
    ~Emulator() { vterm_free(vt_); }
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    void feed(const std::string& bytes) {
        vterm_input_write(vt_, bytes.data(), bytes.size());
        vterm_screen_flush_damage(screen_);
    }

    VTermScreenCell cell(int column, int row) const {
        VTermScreenCell c{};
        vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &c);
        return c;
    }

    std::string rowText(int row) const {
        std::string s(static_cast<std::size_t>(columns_) * 4, '\0');
        const std::size_t n = vterm_screen_get_text(screen_, s.data(), s.size(),
                                                    VTermRect{row - 1, row, 0, columns_});
        s.resize(n);
        return s;
    }

    VTermPos cursor() const {
        VTermPos pos{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
        return pos;
    }

    bool cursorVisible() const { return cursorVisible_; }
    bool altScreen() const { return altScreen_; }
    int bells() const { return bells_; }

  private:
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    VTermScreenCallbacks callbacks_{};
    int columns_;
    bool cursorVisible_ = true;
    bool altScreen_ = false;
    int bells_ = 0;
};

int colourIndex(const VTermColor& c) {
    return VTERM_COLOR_IS_INDEXED(&c) ? c.indexed.idx : -1;
}

// Every cell of the emulator shows what the video memory holds: glyph, colours,
// bright as bold, blink; and the cursor is where the video memory has it.
::testing::AssertionResult showsVideo(const Emulator& emulator, const VideoMemory& video) {
    for (int row = 1; row <= kScreenRows; ++row) {
        for (int column = 1; column <= kScreenColumns; ++column) {
            const VTermScreenCell cell = emulator.cell(column, row);
            const std::uint8_t ch = video.character(column, row);
            const std::uint8_t a = video.attribute(column, row);
            const char32_t want = kCp437ToUnicode[ch];
            const char32_t got = cell.chars[0] == 0 ? U' ' : cell.chars[0];
            if (got != want || colourIndex(cell.fg) != pcToAnsiColour(a & 7) ||
                colourIndex(cell.bg) != pcToAnsiColour((a >> 4) & 7) ||
                cell.attrs.bold != ((a & 0x08) != 0) || cell.attrs.blink != ((a & 0x80) != 0)) {
                return ::testing::AssertionFailure()
                       << "cell " << column << "," << row << ": want U+" << std::hex
                       << static_cast<unsigned>(want) << " attribute " << int(a) << ", got U+"
                       << static_cast<unsigned>(got) << " fg " << std::dec << colourIndex(cell.fg)
                       << " bg " << colourIndex(cell.bg) << " bold " << cell.attrs.bold << " blink "
                       << cell.attrs.blink;
            }
        }
    }
    if (video.cursorVisible) {
        if (!emulator.cursorVisible()) return ::testing::AssertionFailure() << "cursor hidden";
        const VTermPos pos = emulator.cursor();
        if (pos.col != video.cursorColumn - 1 || pos.row != video.cursorRow - 1) {
            return ::testing::AssertionFailure()
                   << "cursor at " << pos.col + 1 << "," << pos.row + 1 << ", want "
                   << video.cursorColumn << "," << video.cursorRow;
        }
    } else if (emulator.cursorVisible()) {
        return ::testing::AssertionFailure() << "cursor shown";
    }
    if (emulator.altScreen()) return ::testing::AssertionFailure() << "alternate screen used";
    return ::testing::AssertionSuccess();
}

// The view writing into a capture: every write call is recorded.
struct Capture {
    std::vector<std::string> writes;
    std::string all() const {
        std::string s;
        for (const auto& w : writes)
            s += w;
        return s;
    }
    std::string take() {
        std::string s = all();
        writes.clear();
        return s;
    }
    ConsoleView::WriteCall writer() {
        return [this](const char* data, std::size_t size) {
            writes.emplace_back(data, size);
            return static_cast<long>(size);
        };
    }
};

void fillRandom(VideoMemory& video, std::mt19937& random) {
    for (auto& b : video.bytes)
        b = static_cast<std::uint8_t>(random());
}

TEST(ConsoleView, AFullScreenIsDrawnInOneWrite) {
    std::mt19937 random(7);
    VideoMemory video;
    fillRandom(video, random);
    video.cursorColumn = 33;
    video.cursorRow = 17;
    Capture capture;
    ConsoleView view(video, capture.writer(), {80, 25});
    Emulator emulator;
    view.refresh();
    ASSERT_EQ(capture.writes.size(), 1u);
    emulator.feed(capture.take());
    EXPECT_TRUE(showsVideo(emulator, video));
}

TEST(ConsoleView, NothingChangedMeansNothingWritten) {
    VideoMemory video;
    Capture capture;
    ConsoleView view(video, capture.writer(), {80, 25});
    view.refresh();
    capture.writes.clear();
    view.refresh();
    view.refresh();
    EXPECT_TRUE(capture.writes.empty());
}

TEST(ConsoleView, OnlyChangedCellsAreSent) {
    VideoMemory video;
    Capture capture;
    ConsoleView view(video, capture.writer(), {80, 25});
    Emulator emulator;
    view.refresh();
    emulator.feed(capture.take());
    video.put(40, 12, 'Q', 0x07);
    video.put(41, 12, 'R', 0x07);
    view.refresh();
    const std::string update = capture.take();
    EXPECT_LE(update.size(), 16u) << update;  // a cursor move, two letters, the cursor back
    emulator.feed(update);
    EXPECT_TRUE(showsVideo(emulator, video));
}

// Many rounds of scattered changes, each checked through the emulator. This is where
// the cursor moves (relative, absolute, after the last column) and the colour
// changes (parts or full) must all come out right.
TEST(ConsoleView, RandomUpdatesStayInStepWithTheEmulator) {
    std::mt19937 random(99);
    VideoMemory video;
    Capture capture;
    ConsoleView view(video, capture.writer(), {80, 25});
    Emulator emulator;
    for (int round = 0; round < 300; ++round) {
        const int changes = static_cast<int>(random() % 40);
        for (int i = 0; i < changes; ++i) {
            const int column = static_cast<int>(random() % 80) + 1;
            const int row = static_cast<int>(random() % 25) + 1;
            const int run = static_cast<int>(random() % 6) + 1;
            const auto attribute =
                static_cast<std::uint8_t>(random() % 3 ? random() % 4 + 7 : random());
            for (int k = 0; k < run && column + k <= 80; ++k)
                video.put(column + k, row, static_cast<std::uint8_t>(random()), attribute);
        }
        video.cursorVisible = random() % 5 != 0;
        video.cursorColumn = random() % 4 == 0 ? 80 : static_cast<int>(random() % 80) + 1;
        video.cursorRow = static_cast<int>(random() % 25) + 1;
        view.refresh();
        ASSERT_LE(capture.writes.size(), 1u);
        emulator.feed(capture.take());
        ASSERT_TRUE(showsVideo(emulator, video)) << "round " << round;
    }
}

TEST(ConsoleView, ShowsTheInterpretedDoorScreen) {
    VideoMemory video;
    TextWindow window(video);
    window.setWindow(kDoorWindow);
    Capture capture;
    ConsoleView view(video, capture.writer(), {80, 25});
    Emulator emulator;
    window.setAttribute(0x1E);
    window.moveTo(1, 23);
    window.write("\xC9\xCD\xCD\xBB Slots \x03\x04\x05\x06");
    window.setAttribute(0x8C);
    window.moveTo(80, 23);
    window.write("!");  // scrolls the window
    view.refresh();
    emulator.feed(capture.take());
    EXPECT_TRUE(showsVideo(emulator, video));
    EXPECT_EQ(emulator.rowText(22).substr(0, 18), "\u2554\u2550\u2550\u2557 Slots");
}

TEST(ConsoleView, TheCursorFollowsAndHides) {
    VideoMemory video;
    Capture capture;
    ConsoleView view(video, capture.writer(), {80, 25});
    Emulator emulator;
    video.cursorColumn = 12;
    video.cursorRow = 7;
    view.refresh();
    emulator.feed(capture.take());
    EXPECT_TRUE(showsVideo(emulator, video));
    video.cursorVisible = false;
    view.refresh();
    const std::string hide = capture.take();
    EXPECT_EQ(hide, "\033[?25l");
    emulator.feed(hide);
    EXPECT_FALSE(emulator.cursorVisible());
    video.cursorVisible = true;
    video.cursorColumn = 1;
    video.cursorRow = 24;
    view.refresh();
    emulator.feed(capture.take());
    EXPECT_TRUE(showsVideo(emulator, video));
}

TEST(ConsoleView, BellsAreRungAtTheNextRefresh) {
    VideoMemory video;
    TextWindow window(video);
    Capture capture;
    ConsoleView view(video, capture.writer(), {80, 25});
    window.onBell = [&view] { view.bell(); };
    view.refresh();
    capture.writes.clear();
    window.write("\a\a");
    EXPECT_TRUE(capture.writes.empty());
    Emulator emulator;
    view.refresh();
    ASSERT_EQ(capture.writes.size(), 1u);
    emulator.feed(capture.take());
    EXPECT_EQ(emulator.bells(), 2);
    view.refresh();
    EXPECT_TRUE(capture.writes.empty());
}

TEST(ConsoleView, ASmallTerminalGetsOneLineSayingTheSizeNeeded) {
    VideoMemory video;
    video.put(1, 1, 'X', 0x4F);
    Capture capture;
    ConsoleView view(video, capture.writer(), {60, 20});
    Emulator small(60, 20);
    view.refresh();
    small.feed(capture.take());
    EXPECT_EQ(small.rowText(1), "Please make this terminal at least 80 x 25 (it is 60 x 20).");
    EXPECT_EQ(small.rowText(2), "");
    view.refresh();
    EXPECT_TRUE(capture.writes.empty());  // said once

    Emulator tiny(30, 5);
    view.setSize({30, 5});
    view.refresh();
    tiny.feed(capture.take());
    EXPECT_EQ(tiny.rowText(1), "Please make this terminal at ");  // one short of the width
    EXPECT_EQ(tiny.rowText(2), "");

    // Large enough again: the whole screen comes back.
    Emulator large(100, 30);
    large.feed(small.rowText(1));  // stale text the redraw must clear
    view.setSize({100, 30});
    view.refresh();
    large.feed(capture.take());
    EXPECT_TRUE(showsVideo(large, video));
    EXPECT_EQ(large.rowText(26), "");
    EXPECT_EQ(large.cell(81, 1).chars[0], 0u);
}

TEST(ConsoleView, RestoreOnASmallTerminalLeavesTheNoticeOnALineOfItsOwn) {
    VideoMemory video;
    video.cursorColumn = 1;
    video.cursorRow = 24;
    Capture capture;
    ConsoleView view(video, capture.writer(), {60, 20});
    Emulator small(60, 20);
    view.refresh();
    view.restore();
    small.feed(capture.take());
    small.feed("$ ");  // the shell's prompt after the door
    EXPECT_EQ(small.rowText(1), "Please make this terminal at least 80 x 25 (it is 60 x 20).");
    EXPECT_EQ(small.rowText(2), "$ ");
    EXPECT_TRUE(small.cursorVisible());
}

TEST(ConsoleView, InvalidateDrawsTheWholeScreenAgain) {
    std::mt19937 random(5);
    VideoMemory video;
    fillRandom(video, random);
    Capture capture;
    ConsoleView view(video, capture.writer(), {80, 25});
    view.refresh();
    capture.writes.clear();
    Emulator fresh;  // another program left the terminal in some other state
    fresh.feed("\033[1;5;31mgarbage\033[?25l\033[3;10r");
    view.invalidate();
    view.refresh();
    fresh.feed(capture.take());
    EXPECT_TRUE(showsVideo(fresh, video));
}

TEST(ConsoleView, ShortAndInterruptedWritesAreContinued) {
    std::mt19937 random(11);
    VideoMemory video;
    fillRandom(video, random);
    std::string received;
    int calls = 0;
    ConsoleView view(video,
                     [&](const char* data, std::size_t size) -> long {
                         if (++calls % 3 == 0) {
                             errno = EINTR;
                             return -1;
                         }
                         const std::size_t n = std::min<std::size_t>(size, 97);
                         received.append(data, n);
                         return static_cast<long>(n);
                     },
                     {80, 25});
    view.refresh();
    Emulator emulator;
    emulator.feed(received);
    EXPECT_TRUE(showsVideo(emulator, video));
}

TEST(ConsoleView, AFailedWriteLeadsToAWholeRedraw) {
    VideoMemory video;
    bool fail = false;
    std::string received;
    ConsoleView view(video,
                     [&](const char* data, std::size_t size) -> long {
                         if (fail) {
                             errno = EIO;
                             return -1;
                         }
                         received.append(data, size);
                         return static_cast<long>(size);
                     },
                     {80, 25});
    view.refresh();
    fail = true;
    video.put(5, 5, 'L', 0x0A);  // lost
    view.refresh();
    fail = false;
    received.clear();
    view.refresh();
    Emulator emulator;
    emulator.feed(received);
    EXPECT_TRUE(showsVideo(emulator, video));
}

TEST(ConsoleView, RestoreResetsColoursAndShowsTheCursor) {
    VideoMemory video;
    video.put(1, 1, 'B', 0x9E);
    video.cursorVisible = false;  // hidden, yet the shell goes on where it stands
    video.cursorColumn = 1;
    video.cursorRow = 24;
    Capture capture;
    ConsoleView view(video, capture.writer(), {80, 25});
    Emulator emulator;
    view.refresh();
    view.restore();
    ASSERT_EQ(capture.writes.size(), 2u);
    EXPECT_TRUE(capture.writes[1].ends_with(kTerminalRestoreBytes));
    emulator.feed(capture.take());
    EXPECT_TRUE(emulator.cursorVisible());
    emulator.feed("n");  // what the shell writes next is in the terminal's own colours
    const VTermScreenCell cell = emulator.cell(1, 24);
    EXPECT_EQ(cell.chars[0], U'n');
    EXPECT_FALSE(cell.attrs.bold);
    EXPECT_FALSE(cell.attrs.blink);
    EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&cell.fg));
    EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&cell.bg));
    EXPECT_EQ(emulator.cell(1, 1).chars[0], U'B');  // the last screen stays
}

}  // namespace
}  // namespace zentar::platform
