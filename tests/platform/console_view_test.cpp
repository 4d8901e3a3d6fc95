/*
 * Checks that ConsoleView brings a terminal into step with a VideoMemory, and does so with little
 * output. Tests change the video memory, call refresh(), and feed the bytes the view wrote to a
 * VtScreen emulator, which showsVideo() then compares cell by cell with the memory. Capture stands
 * in for the terminal's write call and keeps each call apart, so tests can count writes as well as
 * read them. The emulator keeps its state between feeds, so all output must reach it in order,
 * unless a test starts a fresh one to prove that a redraw needs nothing from before.
 */
#include "platform/console_view.hpp"

#include <gtest/gtest.h>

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
// bright as bold, blink; and the cursor is where the video memory has it.
::testing::AssertionResult showsVideo(const helpers::VtScreen& emulator, const VideoMemory& video) {
    // Columns and rows count from 1 in both the emulator and the video memory.
    for (int row = 1; row <= kScreenRows; ++row) {
        for (int column = 1; column <= kScreenColumns; ++column) {
            const helpers::VtCell cell = emulator.cell(column, row);
            const std::uint8_t ch = video.character(column, row);
            const std::uint8_t a = video.attribute(column, row);
            // Attribute bits 0-2 are the foreground, 3 bright, 4-6 the background and 7 blink. So
            // 0x9E is foreground 6, bright, on background 1, blinking. The colour numbers need
            // converting because the PC has blue as 1 and red as 4, and ANSI the other way round.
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
    // Position counts only while the cursor is shown; a hidden cursor may stand anywhere.
    if (video.cursorVisible) {
        if (!emulator.cursorVisible()) return ::testing::AssertionFailure() << "cursor hidden";
        if (emulator.cursorColumn() != video.cursorColumn ||
            emulator.cursorRow() != video.cursorRow) {
            return ::testing::AssertionFailure()
                   << "cursor at " << emulator.cursorColumn() << "," << emulator.cursorRow()
                   << ", want " << video.cursorColumn << "," << video.cursorRow;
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

TEST(ConsoleView, ASmallTerminalGetsOneLineSayingTheSizeNeeded) {
    VideoMemory video;
    // Must not show through: on a terminal that is too small, the notice is drawn in place of the
    // screen.
    video.put(1, 1, 'X', 0x4F);
    Capture capture;
    ConsoleView view(video, capture.writer(), {60, 20});
    helpers::VtScreen small(60, 20);
    view.refresh();
    small.feed(capture.take());
    // The notice is 59 characters, so it just fits a width of 60 with the last column left free.
    EXPECT_EQ(small.writtenRow(1), "Please make this terminal at least 80 x 25 (it is 60 x 20).");
    EXPECT_EQ(small.writtenRow(2), "");
    view.refresh();
    EXPECT_TRUE(capture.writes.empty());  // said once

    helpers::VtScreen tiny(30, 5);
    // A new size makes the view speak again, although the video memory has not changed.
    view.setSize({30, 5});
    view.refresh();
    tiny.feed(capture.take());
    // Cut to 29 characters for a width of 30; filling the last column could wrap the line onto row
    // 2.
    EXPECT_EQ(tiny.writtenRow(1), "Please make this terminal at ");  // one short of the width
    EXPECT_EQ(tiny.writtenRow(2), "");

    // Large enough again: the whole screen comes back.
    helpers::VtScreen large(100, 30);
    large.feed(small.writtenRow(1));  // stale text the redraw must clear
    view.setSize({100, 30});
    view.refresh();
    large.feed(capture.take());
    EXPECT_TRUE(showsVideo(large, video));
    // Rows past 25 and columns past 80 lie outside the video memory and must come out blank.
    EXPECT_EQ(large.writtenRow(26), "");
    EXPECT_EQ(large.cell(81, 1).text, " ");
}

TEST(ConsoleView, RestoreOnASmallTerminalLeavesTheNoticeOnALineOfItsOwn) {
    VideoMemory video;
    video.cursorColumn = 1;
    video.cursorRow = 24;
    Capture capture;
    ConsoleView view(video, capture.writer(), {60, 20});
    helpers::VtScreen small(60, 20);
    view.refresh();
    // The video cursor is at row 24, which a terminal of 20 rows does not have, so restore() must
    // go by the notice instead and leave the cursor on the line below it.
    view.restore();
    small.feed(capture.take());
    small.feed("$ ");  // the shell's prompt after the door
    EXPECT_EQ(small.writtenRow(1), "Please make this terminal at least 80 x 25 (it is 60 x 20).");
    EXPECT_EQ(small.writtenRow(2), "$ ");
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
