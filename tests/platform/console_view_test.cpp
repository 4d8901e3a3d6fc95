#include "platform/console_view.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "helpers/vt_screen.hpp"
#include "platform/cp437.hpp"
#include "platform/text_window.hpp"

namespace zentar::platform {
namespace {

// Every cell of the emulator shows what the video memory holds: glyph, colours,
// bright as bold, blink; and the cursor is where the video memory has it. The
// screen's top left corner stands at terminal column `left`, row `top`; cells that
// fall outside the terminal, or above `firstRow`, are not looked at (they are not
// shown), and a cursor there must be hidden.
::testing::AssertionResult showsVideo(const helpers::VtScreen& emulator, const VideoMemory& video,
                                      int left = 1, int top = 1, int firstRow = 1) {
    const auto onTerminal = [&](int column, int row) {
        const int x = column + left - 1;
        const int y = row + top - 1;
        return x >= 1 && x <= emulator.columns() && y >= firstRow && y <= emulator.rows();
    };
    for (int row = 1; row <= kScreenRows; ++row) {
        for (int column = 1; column <= kScreenColumns; ++column) {
            if (!onTerminal(column, row)) continue;
            const helpers::VtCell cell = emulator.cell(column + left - 1, row + top - 1);
            const std::uint8_t ch = video.character(column, row);
            const std::uint8_t a = video.attribute(column, row);
            const char32_t want = kCp437ToUnicode[ch];
            std::size_t at = 0;
            const char32_t got = decodeUtf8(cell.text, at);
            if (got != want || cell.foreground != pcToAnsiColour(a & 7) ||
                cell.background != pcToAnsiColour((a >> 4) & 7) || cell.bold != ((a & 0x08) != 0) ||
                cell.blink != ((a & 0x80) != 0)) {
                return ::testing::AssertionFailure()
                       << "cell " << column << "," << row << ": want U+" << std::hex
                       << static_cast<unsigned>(want) << " attribute " << int(a) << ", got U+"
                       << static_cast<unsigned>(got) << " fg " << std::dec << cell.foreground
                       << " bg " << cell.background << " bold " << cell.bold << " blink "
                       << cell.blink;
            }
        }
    }
    if (video.cursorVisible && onTerminal(video.cursorColumn, video.cursorRow)) {
        if (!emulator.cursorVisible()) return ::testing::AssertionFailure() << "cursor hidden";
        if (emulator.cursorColumn() != video.cursorColumn + left - 1 ||
            emulator.cursorRow() != video.cursorRow + top - 1) {
            return ::testing::AssertionFailure()
                   << "cursor at " << emulator.cursorColumn() << "," << emulator.cursorRow()
                   << ", want " << video.cursorColumn + left - 1 << ","
                   << video.cursorRow + top - 1;
        }
    } else if (emulator.cursorVisible()) {
        return ::testing::AssertionFailure() << "cursor shown";
    }
    if (emulator.altScreenUsed()) return ::testing::AssertionFailure() << "alternate screen used";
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
    // Empties the record, so the next call returns only what was written since and the emulator
    // never gets the same bytes twice.
    std::string take() {
        std::string s = all();
        writes.clear();
        return s;
    }
    ConsoleView::WriteCall writer() {
        // The callback holds a pointer to this Capture, which must therefore outlive the view and
        // not be moved. It reports every byte as accepted, so the view has no reason to retry.
        return [this](const char* data, std::size_t size) {
            writes.emplace_back(data, size);
            return static_cast<long>(size);
        };
    }
};

// Fills characters and attributes alike, so control codes, blink and every colour can turn up. The
// callers use fixed seeds, which makes a failure repeatable.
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
    helpers::VtScreen emulator(80, 25);
    view.refresh();
    // Even with the whole screen to draw, the output is gathered and handed over in a single call.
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
    helpers::VtScreen emulator(80, 25);
    view.refresh();
    emulator.feed(capture.take());
    video.put(40, 12, 'Q', 0x07);
    video.put(41, 12, 'R', 0x07);
    view.refresh();
    const std::string update = capture.take();
    // The limit rules out a redraw of the row: an absolute move such as ESC[12;40H takes 8 bytes
    // and the letters 2, which leaves 6 for the way back.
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
    helpers::VtScreen emulator(80, 25);
    for (int round = 0; round < 300; ++round) {
        const int changes = static_cast<int>(random() % 40);
        for (int i = 0; i < changes; ++i) {
            const int column = static_cast<int>(random() % 80) + 1;
            const int row = static_cast<int>(random() % 25) + 1;
            const int run = static_cast<int>(random() % 6) + 1;
            // Two times in three the attribute is 7 to 10, so neighbouring runs often match or
            // differ in few parts, and 7 to 8 crosses the bright bit. Otherwise it is any byte.
            const auto attribute =
                static_cast<std::uint8_t>(random() % 3 ? random() % 4 + 7 : random());
            // A run is cut at the right edge: 6 cells from column 78 fill only 78, 79 and 80.
            for (int k = 0; k < run && column + k <= 80; ++k)
                video.put(column + k, row, static_cast<std::uint8_t>(random()), attribute);
        }
        video.cursorVisible = random() % 5 != 0;
        // Column 80 is chosen more than a quarter of the time, because a terminal that has just
        // written its last column holds the wrap back and a relative move from there is easily
        // off.
        video.cursorColumn = random() % 4 == 0 ? 80 : static_cast<int>(random() % 80) + 1;
        video.cursorRow = static_cast<int>(random() % 25) + 1;
        view.refresh();
        // A round may change nothing, so no write at all is allowed too.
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
    helpers::VtScreen emulator(80, 25);
    window.setAttribute(0x1E);
    window.moveTo(1, 23);
    window.write("\xC9\xCD\xCD\xBB Slots \x03\x04\x05\x06");
    window.setAttribute(0x8C);
    window.moveTo(80, 23);
    // Writing in the last column of row 23 moves the text up one line, which is why it is looked
    // for in row 22 below.
    window.write("!");  // scrolls the window
    view.refresh();
    emulator.feed(capture.take());
    EXPECT_TRUE(showsVideo(emulator, video));
    // 18 is a count of UTF-8 bytes: four box glyphs of 3 bytes each, then the 6 of " Slots".
    EXPECT_EQ(emulator.writtenRow(22).substr(0, 18), "\u2554\u2550\u2550\u2557 Slots");
}

TEST(ConsoleView, TheCursorFollowsAndHides) {
    VideoMemory video;
    Capture capture;
    ConsoleView view(video, capture.writer(), {80, 25});
    helpers::VtScreen emulator(80, 25);
    video.cursorColumn = 12;
    video.cursorRow = 7;
    view.refresh();
    emulator.feed(capture.take());
    EXPECT_TRUE(showsVideo(emulator, video));
    video.cursorVisible = false;
    view.refresh();
    const std::string hide = capture.take();
    // Hiding sends this code alone, with no cursor move and no cells.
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
    // The window only reports the bell; the view counts it and sends it with its next output. The
    // lambda refers to the view, so the window must not write after the view is gone.
    window.onBell = [&view] { view.bell(); };
    view.refresh();
    capture.writes.clear();
    window.write("\a\a");
    EXPECT_TRUE(capture.writes.empty());
    helpers::VtScreen emulator(80, 25);
    view.refresh();
    ASSERT_EQ(capture.writes.size(), 1u);
    emulator.feed(capture.take());
    EXPECT_EQ(emulator.bells(), 2);
    // The count was used up by the refresh before, so the bells are not rung again.
    view.refresh();
    EXPECT_TRUE(capture.writes.empty());
}

// A larger terminal shows the screen centred, a smaller one the size it needs on
// its top line and below it what fits; every size is drawn through an emulator of
// that size, so a byte written past the edge would wrap or scroll and show.
TEST(ConsoleView, TheScreenIsCentredOrCutToTheTerminal) {
    struct Case {
        TerminalSize size;
        int left, top, firstRow;
        const char* notice;  // row 1 when the terminal is too small
    };
    const Case cases[] = {
        {{80, 25}, 1, 1, 1, nullptr},
        {{100, 30}, 11, 3, 1, nullptr},
        {{81, 26}, 1, 1, 1, nullptr},
        {{132, 50}, 27, 13, 1, nullptr},
        {{70, 20}, 1, 2, 2, "Please make this terminal at least 80 x 25 (it is 70 x 20)."},
        {{100, 20}, 11, 2, 2, "Please make this terminal at least 80 x 25 (it is 100 x 20)."},
        {{60, 40}, 1, 9, 2, "Please make this terminal at least 80 x 25 (it is 60 x 40)."},
        {{30, 5}, 1, 2, 2, "Please make this terminal at "},  // one short of the width
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size.columns) + " x " + std::to_string(c.size.rows));
        std::mt19937 random(3);
        VideoMemory video;
        fillRandom(video, random);
        Capture capture;
        ConsoleView view(video, capture.writer(), c.size);
        helpers::VtScreen emulator(c.size.columns, c.size.rows);
        emulator.feed("\033[5;5Hstale text the first refresh must clear");
        for (int round = 0; round < 60; ++round) {
            for (int i = 0; i < 30; ++i) {
                video.put(static_cast<int>(random() % 80) + 1, static_cast<int>(random() % 25) + 1,
                          static_cast<std::uint8_t>(random()),
                          static_cast<std::uint8_t>(random() % 2 ? 7 : random()));
            }
            video.cursorVisible = random() % 4 != 0;
            video.cursorColumn = random() % 4 == 0 ? 80 : static_cast<int>(random() % 80) + 1;
            video.cursorRow = random() % 4 == 0 ? 25 : static_cast<int>(random() % 25) + 1;
            view.refresh();
            ASSERT_LE(capture.writes.size(), 1u);
            emulator.feed(capture.take());
            ASSERT_TRUE(showsVideo(emulator, video, c.left, c.top, c.firstRow)) << round;
        }
        EXPECT_EQ(view.placement().column, c.left);
        EXPECT_EQ(view.placement().row, c.top);
        if (c.notice != nullptr) {
            EXPECT_EQ(emulator.writtenRow(1), c.notice);
        } else {
            EXPECT_FALSE(view.placement().notice);
        }
        // What lies around a centred screen is blank.
        if (c.left > 1) {
            EXPECT_EQ(emulator.cell(c.left - 1, c.top + 3).text, " ");
        }
        if (c.top > c.firstRow) {
            EXPECT_EQ(emulator.writtenRow(c.top - 1), "");
        }
    }
}

TEST(ConsoleView, ANewSizeDrawsTheWholeScreenWhereItNowStands) {
    std::mt19937 random(8);
    VideoMemory video;
    fillRandom(video, random);
    Capture capture;
    ConsoleView view(video, capture.writer(), {80, 25});
    view.refresh();
    capture.writes.clear();
    const TerminalSize sizes[] = {{100, 30}, {70, 20}, {100, 30}, {80, 25}};
    for (const TerminalSize size : sizes) {
        SCOPED_TRACE(std::to_string(size.columns) + " x " + std::to_string(size.rows));
        // The terminal reflows on a resize: what it shows is taken as unknown.
        helpers::VtScreen emulator(size.columns, size.rows);
        emulator.feed("\033[2;3Hleft over from before the resize");
        view.setSize(size);
        view.refresh();
        ASSERT_EQ(capture.writes.size(), 1u);
        emulator.feed(capture.take());
        const ConsoleView::Placement p = view.placement();
        EXPECT_TRUE(showsVideo(emulator, video, p.column, p.row, p.firstRow));
    }
    view.setSize({80, 25});
    view.refresh();
    EXPECT_TRUE(capture.writes.empty()) << "the same size again changes nothing";
}

TEST(ConsoleView, RestoreLeavesWhatFollowsOnALineOfItsOwnBelowTheScreen) {
    struct Case {
        TerminalSize size;
        int promptColumn, promptRow;
    };
    // The door leaves its cursor at row 24, column 1.
    const Case cases[] = {
        {{80, 25}, 1, 24},
        {{100, 30}, 1, 26},  // centred: row 24 of the screen is row 26, at the left edge
        {{60, 20}, 1, 20},   // row 24 is not shown: a fresh line at the bottom
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size.columns) + " x " + std::to_string(c.size.rows));
        VideoMemory video;
        video.put(1, 19, 'Z', 0x07);
        video.cursorColumn = 1;
        video.cursorRow = 24;
        Capture capture;
        ConsoleView view(video, capture.writer(), c.size);
        helpers::VtScreen emulator(c.size.columns, c.size.rows);
        view.refresh();
        view.restore();
        emulator.feed(capture.take());
        emulator.feed("$ ");  // the shell's prompt after the door
        EXPECT_TRUE(emulator.cursorVisible());
        EXPECT_EQ(emulator.cursorRow(), c.promptRow);
        EXPECT_EQ(emulator.cursorColumn(), c.promptColumn + 2);
        EXPECT_EQ(emulator.cell(c.promptColumn, c.promptRow).text, "$");
    }
}

TEST(ConsoleView, InvalidateDrawsTheWholeScreenAgain) {
    std::mt19937 random(5);
    VideoMemory video;
    fillRandom(video, random);
    Capture capture;
    ConsoleView view(video, capture.writer(), {80, 25});
    view.refresh();
    capture.writes.clear();
    helpers::VtScreen fresh(80, 25);  // another program left the terminal in some other state
    // Leaves blink, bold and red switched on, the cursor hidden and scrolling limited to rows 3 to
    // 10. The redraw has to undo all of it rather than assume a terminal in its starting state.
    fresh.feed("\033[1;5;31mgarbage\033[?25l\033[3;10r");
    // The video memory has not changed, so without this call the refresh would write nothing.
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
                         // Every third call fails with EINTR and the others take at most 97 bytes.
                         // An output of 250 bytes would go as 97, 97, an interruption, then 56; a
                         // byte skipped or sent twice would spoil the picture.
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
    helpers::VtScreen emulator(80, 25);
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
    // This refresh fails, so the view can no longer know what the terminal shows.
    view.refresh();
    fail = false;
    // With the first screen thrown away, the new emulator sees only the last refresh. Sending just
    // the lost cell would leave the rest unpainted and fail the comparison.
    received.clear();
    view.refresh();
    helpers::VtScreen emulator(80, 25);
    emulator.feed(received);
    EXPECT_TRUE(showsVideo(emulator, video));
}

// A terminal that takes only part of a refresh (full for now) is not waited
// for: the rest waits in the view, in order, refreshes made meanwhile join it,
// and once the terminal takes bytes again it shows the screen as it stands. Too
// much piled up is dropped, and the next refresh draws the screen whole.
TEST(ConsoleView, WhatAFullTerminalDoesNotTakeIsSentLaterInOrder) {
    for (const bool overflow : {false, true}) {
        SCOPED_TRACE(overflow ? "more than the view keeps" : "a few refreshes");
        VideoMemory video;
        std::size_t room = 100;
        std::string received;
        ConsoleView view(video,
                         [&](const char* data, std::size_t size) -> long {
                             if (room == 0) {
                                 errno = EAGAIN;
                                 return -1;
                             }
                             const std::size_t n = std::min(size, room);
                             room -= n;
                             received.append(data, n);
                             return static_cast<long>(n);
                         },
                         {80, 25});
        view.refresh();
        EXPECT_TRUE(view.hasUnsent());
        EXPECT_EQ(received.size(), 100u);
        const int refreshes = overflow ? 400 : 3;
        for (int i = 0; i < refreshes; ++i) {
            for (int column = 1; column <= 80; ++column)
                video.put(column, 1 + i % 25, static_cast<std::uint8_t>('A' + i % 26), 0x1E);
            view.refresh();
        }
        room = static_cast<std::size_t>(-1);
        view.sendUnsent();
        EXPECT_FALSE(view.hasUnsent());
        if (overflow) view.refresh();  // dropped: drawn whole
        helpers::VtScreen emulator(80, 25);
        emulator.feed(received);
        EXPECT_TRUE(showsVideo(emulator, video));
    }
}

TEST(ConsoleView, RestoreResetsColoursAndShowsTheCursor) {
    VideoMemory video;
    video.put(1, 1, 'B', 0x9E);
    video.cursorVisible = false;  // hidden, yet the shell goes on where it stands
    video.cursorColumn = 1;
    video.cursorRow = 24;
    Capture capture;
    ConsoleView view(video, capture.writer(), {80, 25});
    helpers::VtScreen emulator(80, 25);
    view.refresh();
    view.restore();
    // The first write is the screen, the second comes from restore().
    ASSERT_EQ(capture.writes.size(), 2u);
    EXPECT_TRUE(capture.writes[1].ends_with(kTerminalRestoreBytes));
    emulator.feed(capture.take());
    EXPECT_TRUE(emulator.cursorVisible());
    // Landing at column 1 of row 24 shows that restore() also placed the cursor, which a refresh
    // with a hidden cursor need not have done.
    emulator.feed("n");  // what the shell writes next is in the terminal's own colours
    const helpers::VtCell cell = emulator.cell(1, 24);
    EXPECT_EQ(cell.text, "n");
    EXPECT_FALSE(cell.bold);
    EXPECT_FALSE(cell.blink);
    EXPECT_EQ(cell.foreground, -1);  // the terminal's default colours
    EXPECT_EQ(cell.background, -1);
    EXPECT_EQ(emulator.cell(1, 1).text, "B");  // the last screen stays
}

}  // namespace
}  // namespace zentar::platform
