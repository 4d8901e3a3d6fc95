#include "platform/screen_mirror.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/console_view.hpp"
#include "platform/cp437.hpp"

namespace zentar::platform {
namespace {

// The cells, the cursor and its visibility of two screens agree, a cell's
// character compared as the glyph it shows (0 and 32 are both a blank).
::testing::AssertionResult sameScreen(const VideoMemory& got, const VideoMemory& want) {
    for (int row = 1; row <= kScreenRows; ++row) {
        for (int column = 1; column <= kScreenColumns; ++column) {
            const bool sameGlyph = kCp437ToUnicode[got.character(column, row)] ==
                                   kCp437ToUnicode[want.character(column, row)];
            if (!sameGlyph || got.attribute(column, row) != want.attribute(column, row)) {
                return ::testing::AssertionFailure()
                       << "cell " << column << "," << row << ": got "
                       << int(got.character(column, row)) << "/" << int(got.attribute(column, row))
                       << ", want " << int(want.character(column, row)) << "/"
                       << int(want.attribute(column, row));
            }
        }
    }
    if (got.cursorVisible != want.cursorVisible) {
        return ::testing::AssertionFailure() << "cursor visibility " << got.cursorVisible;
    }
    if (want.cursorVisible &&
        (got.cursorColumn != want.cursorColumn || got.cursorRow != want.cursorRow)) {
        return ::testing::AssertionFailure()
               << "cursor at " << got.cursorColumn << "," << got.cursorRow << ", want "
               << want.cursorColumn << "," << want.cursorRow;
    }
    return ::testing::AssertionSuccess();
}

std::string row(const VideoMemory& video, int r) {
    std::string text;
    for (int column = 1; column <= kScreenColumns; ++column)
        text += static_cast<char>(video.character(column, r));
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// What a door's console view sends, fed to the mirror in pieces cut anywhere:
// the mirror ends up with the door's screen, whatever changed and however the
// bytes were split.
TEST(ScreenMirror, FollowsWhatAConsoleViewDraws) {
    std::mt19937 random(42);
    VideoMemory door;
    std::string sent;
    ConsoleView view(door,
                     [&sent](const char* data, std::size_t size) {
                         sent.append(data, size);
                         return static_cast<long>(size);
                     },
                     {80, 25});
    VideoMemory mirrored;
    ScreenMirror mirror(mirrored);
    int bellsRung = 0;
    for (int round = 0; round < 400; ++round) {
        const int changes = round == 0 ? 4000 : static_cast<int>(random() % 60);
        for (int i = 0; i < changes; ++i) {
            door.put(static_cast<int>(random() % 80) + 1, static_cast<int>(random() % 25) + 1,
                     static_cast<std::uint8_t>(random()),
                     static_cast<std::uint8_t>(random() % 3 ? random() % 4 + 7 : random()));
        }
        door.cursorVisible = random() % 5 != 0;
        door.cursorColumn = random() % 4 == 0 ? 80 : static_cast<int>(random() % 80) + 1;
        door.cursorRow = static_cast<int>(random() % 25) + 1;
        if (random() % 10 == 0) {
            view.bell();
            ++bellsRung;
        }
        if (random() % 25 == 0) view.invalidate();
        view.refresh();
        while (!sent.empty()) {
            const std::size_t piece = std::min<std::size_t>(sent.size(), random() % 300 + 1);
            mirror.feed(sent.substr(0, piece));
            sent.erase(0, piece);
        }
        ASSERT_TRUE(sameScreen(mirrored, door)) << "round " << round;
    }
    EXPECT_EQ(mirror.takeBells(), bellsRung);
    EXPECT_EQ(mirror.takeBells(), 0);
}

// Bytes from the peer that a terminal would act on beyond drawing: each is
// dropped whole, and the text around it lands where it should.
TEST(ScreenMirror, SequencesBeyondDrawingAreDroppedWhole) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* row1;
    };
    const Case cases[] = {
        {"a window title",
         "A\x1b]0;owned\x07"
         "B",
         "AB"},
        {"a title ended by ST", "A\x1b]2;owned\x1b\\B", "AB"},
        {"a device control string", "A\x1bPq#0;2;0;0;0#1~~~\x1b\\B", "AB"},
        {"a status report asked for", "A\x1b[6nB", "AB"},
        {"a device attributes query", "A\x1b[cB\x1b[>cC", "ABC"},
        {"the alternate screen and mouse modes", "A\x1b[?1049h\x1b[?1000hB", "AB"},
        {"a character set chosen", "A\x1b(0qq\x1b(BB", "AqqB"},
        {"a scrolling region", "A\x1b[3;10rB", "AB"},
        {"a colour in 256 or RGB", "A\x1b[38;5;196mB\x1b[48;2;1;2;3mC", "ABC"},
        {"a cut-short character and a stray continuation byte",
         "A\xC3"
         "B\x80"
         "C",
         "A?B?C"},
        {"text beyond the last column wraps, no further", std::string(85, 'x'),
         "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VideoMemory video;
        ScreenMirror mirror(video);
        mirror.feed(c.bytes);
        EXPECT_EQ(row(video, 1), c.row1);
        EXPECT_TRUE(video.cursorVisible);
    }
}

TEST(ScreenMirror, MovesAreKeptOnTheScreenAndStringsOfAnyLengthAreDropped) {
    VideoMemory video;
    ScreenMirror mirror(video);
    mirror.feed("\x1b[999;999HZ");
    EXPECT_EQ(video.character(80, 25), 'Z');
    mirror.feed("\x1b[99999999999999999999A\x1b[0;0fY");
    EXPECT_EQ(video.character(1, 1), 'Y');
    // A string is dropped to its end however long it is; CAN cuts one short.
    mirror.feed("\x1b]0;" + std::string(100'000, 'n') + "\x07\x1b[3;1Hafter");
    EXPECT_EQ(row(video, 3), "after");
    mirror.feed("\x1bPnever ended\x18\x1b[4;1Hcancelled");
    EXPECT_EQ(row(video, 4), "cancelled");

    // A line feed on the last row scrolls; the row brought in is blank.
    mirror.feed("\x1b[1;1Htop\x1b[25;1H\x1b[2Kbottom\n");
    EXPECT_EQ(row(video, 24), "bottom");
    EXPECT_EQ(row(video, 25), "");
    EXPECT_EQ(row(video, 1), "");  // "top" and the scroll's "Y" row went up and out
}

TEST(ScreenMirror, EditingSequencesOfAShellLine) {
    VideoMemory video;
    ScreenMirror mirror(video);
    mirror.feed("$ lsx -l\x1b[4D\x1b[P");  // the x deleted
    EXPECT_EQ(row(video, 1), "$ ls -l");
    mirror.feed("\r\x1b[2C\x1b[2@ab");  // two inserted, then typed over
    EXPECT_EQ(row(video, 1), "$ abls -l");
    mirror.feed("\x1b[3G\x1b[K");
    EXPECT_EQ(row(video, 1), "$");
    mirror.feed("\tT\x1b[1;34;47mC\x1b[0;93mY");
    EXPECT_EQ(video.character(9, 1), 'T');
    EXPECT_EQ(video.attribute(10, 1), 0x79);  // bright blue on light grey
    EXPECT_EQ(video.attribute(11, 1), 0x0E);  // bright yellow on black
    mirror.feed("\x1b[?25l");
    EXPECT_FALSE(video.cursorVisible);
}

TEST(ScreenMirror, IsToldBeforeTheWholeScreenIsErased) {
    VideoMemory video;
    ScreenMirror mirror(video);
    std::vector<std::string> shownBefore;
    mirror.beforeClear = [&] { shownBefore.push_back(row(video, 1)); };
    mirror.feed("last words\x1b[H\x1b[2Jnext");
    ASSERT_EQ(shownBefore.size(), 1u);
    EXPECT_EQ(shownBefore[0], "last words");
    EXPECT_EQ(row(video, 1), "next");
}

}  // namespace
}  // namespace zentar::platform
