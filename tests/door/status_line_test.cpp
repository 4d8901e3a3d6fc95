// The sysop status line on rows 24 and 25, the sysop keys and the cursor, read
// back from video memory.

#include <gtest/gtest.h>

#include <string>

#include "door/door.hpp"
#include "door/door_test_support.hpp"
#include "platform/key_decoder.hpp"
#include "testing/typed_keys.hpp"

namespace zentar::door {
namespace {

using namespace test_door;

TEST(StatusLine, CallerPageColumns) {
    struct Case {
        std::int32_t baudRate;
        std::string title;
        std::string speedText;
        int speedColumn;
        int titleColumn;
    };
    // Both texts are centred with the half length rounded down. A title starts at 40 - length / 2,
    // so 25 characters start at 40 - 12 = 28. The speed text starts at 55 - length / 2, so
    // "(2400)" starts at 55 - 3 = 52.
    const Case cases[] = {
        {0, "", "(LOCAL)", 52, 0},
        {2400, "Zentar", "(2400)", 52, 37},
        {300, std::string(25, 'T'), "(300)", 53, 28},
        {115200, "X", "(115200)", 51, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speedText);
        DoorFixture f;
        // The call's fields are set before startCall because it draws the status line; nothing
        // here draws it again.
        f.door.call.userName = "Ann Lee";
        f.door.call.programTitle = c.title;
        f.door.call.baudRate = c.baudRate;
        f.door.call.securityLevel = -7;
        startCall(f.door);
        const auto& video = f.door.console.video;
        EXPECT_EQ(columnOf(video, 24, "Ann Lee "), 2);
        // columnOf gives 0 for a text it does not find, and an empty title leaves nothing to look
        // for.
        if (!c.title.empty()) {
            EXPECT_EQ(columnOf(video, 24, c.title), c.titleColumn);
        }
        EXPECT_EQ(columnOf(video, 24, "Time On  :   0"), 66);
        EXPECT_EQ(columnOf(video, 25, "Security Level: -7"), 2);
        EXPECT_EQ(columnOf(video, 25, "[HOME] For Help"), 33);
        EXPECT_EQ(columnOf(video, 25, c.speedText), c.speedColumn);
        EXPECT_EQ(columnOf(video, 25, "Time Left : 60"), 66);
        // Both rows must be black on light grey over their whole width, the gaps between the texts
        // included.
        for (int column = 1; column <= 80; ++column) {
            EXPECT_EQ(video.attribute(column, 24), 0x70);
            EXPECT_EQ(video.attribute(column, 25), 0x70);
        }
    }
}

TEST(StatusLine, NumbersAreRightAlignedInThreeAndWiderOnesTakeTheirRoom) {
    DoorFixture f;
    startCall(f.door);
    // The clock counts milliseconds, so this is ten minutes on line. Time left is the limit less
    // that time: 1010 - 10 = 1000, whose fourth digit takes the place of the blank after the
    // colon.
    f.clock.advance(10 * 60000);
    f.door.call.timeLimitMinutes = 1010;
    drawStatusLine(f.door, true);
    EXPECT_EQ(columnOf(f.door.console.video, 24, "Time On  :  10"), 66);
    EXPECT_EQ(columnOf(f.door.console.video, 25, "Time Left :1000"), 66);
    EXPECT_EQ(columnOf(f.door.console.video, 24, "Time On"), 66) << "nothing scrolled";
    // A limit below the time used gives a negative number, 5 - 10 = -5, which is shown as it is.
    f.door.call.timeLimitMinutes = 5;
    drawStatusLine(f.door, true);
    EXPECT_EQ(columnOf(f.door.console.video, 25, "Time Left : -5"), 66);
    f.door.call.timeLimitMinutes = 32000;  // cut at column 80, never wrapped
    drawStatusLine(f.door, true);
    // The time left is 31990. The 11 characters of "Time Left :" fill columns 66 to 76, so only
    // four digits fit before the row ends at column 80. Index 65 of the row's text is column 66.
    EXPECT_EQ(rowText(f.door.console.video, 25).substr(65), "Time Left :3199");
    EXPECT_EQ(columnOf(f.door.console.video, 24, "Time On  :  10"), 66);
}

TEST(StatusLine, F6TwiceTakesTenMinutesAndTheLineShowsItAtOnce) {
    DoorFixture f;
    startCall(f.door);
    f.clock.advance(10 * 60000);
    test::typeKeys(f.door.keyboard, std::string(kF6) + kF6 + "z");
    // A sysop key is acted on inside readLocalKey, which then returns 0. Each call takes one key,
    // so the z is still waiting after both F6 presses.
    EXPECT_EQ(readLocalKey(f.door), 0);
    EXPECT_EQ(readLocalKey(f.door), 0);
    // Two presses take 60 down to 50, and with ten minutes used 40 are left. The test never calls
    // drawStatusLine, so the new number on the row comes from the key's own handling.
    EXPECT_EQ(f.door.call.timeLimitMinutes, 50);
    EXPECT_EQ(columnOf(f.door.console.video, 25, "Time Left : 40"), 66);
    EXPECT_EQ(readLocalKey(f.door), 'z');
    test::typeKeys(f.door.keyboard, kF7);
    EXPECT_EQ(readLocalKey(f.door), 0);
    EXPECT_EQ(f.door.call.timeLimitMinutes, 55);
    EXPECT_EQ(columnOf(f.door.console.video, 25, "Time Left : 45"), 66);
}

TEST(StatusLine, HomeTogglesTheHelpPageOnFreshlyClearedRows) {
    DoorFixture f;
    // This name covers columns 2 to 41 of row 24, while the help page has a gap at columns 21 to
    // 29. Letters of the name would show there if the row were not cleared first.
    f.door.call.userName = "A very long caller name that reaches far";
    startCall(f.door);
    test::typeKeys(f.door.keyboard, kHome);
    EXPECT_EQ(readLocalKey(f.door), 0);
    const auto& video = f.door.console.video;
    const std::string help24 = " [F6] Take 5 Minutes" + std::string(9, ' ') +
                               "[ALT]+[D] Drop To DOS" + std::string(14, ' ') + "[F9] Quit Door";
    // The whole row is compared, padded with blanks to 80, so anything left over from the caller
    // page fails the test.
    EXPECT_EQ(rowText(video, 24), help24 + std::string(80 - help24.size(), ' '));
    const std::string help25 = " [F7] Give 5 Minutes" + std::string(9, ' ') + "[F10] Chat Mode";
    EXPECT_EQ(rowText(video, 25), help25 + std::string(80 - help25.size(), ' '));
    test::typeKeys(f.door.keyboard, kHome);
    EXPECT_EQ(readLocalKey(f.door), 0);
    EXPECT_FALSE(f.door.status.helpPageShown);
    EXPECT_EQ(columnOf(video, 24, "[F6]"), 0) << "the help page is cleared away";
    EXPECT_EQ(columnOf(video, 24, "A very long caller"), 2);
}

TEST(StatusLine, ATitleLeftOfColumnOneStartsWhereTheNameEnded) {
    DoorFixture f;
    f.door.call.userName = "Ann";
    f.door.call.programTitle = std::string(82, 'T');  // column 40 - 41 = -1
    startCall(f.door);
    // The name and the blank after it end at column 5, so the title's first T stands in column 6.
    // "Time On" is written after the title and so still appears at 66.
    EXPECT_EQ(rowText(f.door.console.video, 24).substr(0, 6), " Ann T");
    EXPECT_EQ(columnOf(f.door.console.video, 24, "Time On"), 66) << "the title is overwritten";
}

TEST(StatusLine, WithoutClearingOldTextStaysWhereTheNewDoesNotReach) {
    DoorFixture f;
    f.door.call.userName = "Christopher";
    startCall(f.door);
    f.door.call.userName = "Bo";
    drawStatusLine(f.door, false);
    // "Bo " covers just the first three letters of "Christopher", and "istopher" stays. The second
    // argument of drawStatusLine decides whether the rows are blanked first.
    EXPECT_EQ(columnOf(f.door.console.video, 24, "Bo istopher"), 2);
    drawStatusLine(f.door, true);
    EXPECT_EQ(columnOf(f.door.console.video, 24, "Bo    "), 2);
}

TEST(StatusLine, CursorWindowAndAttributeAreKept) {
    DoorFixture f;
    startCall(f.door);
    auto& window = f.door.console.window;
    // Position and colour are set to values the status line does not use itself (its attribute is
    // 0x70), so a state that was not put back would show.
    window.moveTo(12, 7);
    window.setAttribute(0x1E);
    drawStatusLine(f.door, true);
    EXPECT_EQ(window.window(), platform::kDoorWindow);
    EXPECT_EQ(window.column(), 12);
    EXPECT_EQ(window.row(), 7);
    EXPECT_EQ(window.attribute(), 0x1E);
    EXPECT_TRUE(f.door.console.video.cursorVisible);
}

TEST(StatusLine, ClearScreenRedrawsIt) {
    DoorFixture f;
    f.door.call.userName = "Ann";
    startCall(f.door);
    writeText(f.door.out, "text");
    // An X over the first letter of the name spoils the row. Without it the old status line would
    // satisfy the check below even if clearScreen drew nothing.
    f.door.console.video.put(2, 24, 'X', 0x07);
    clearScreen(f.door.out);
    EXPECT_EQ(columnOf(f.door.console.video, 24, "Ann "), 2);
    EXPECT_EQ(columnOf(f.door.console.video, 1, "text"), 0);
}

TEST(StatusLine, UnknownExtendedKeysAreDroppedWithoutATrace) {
    DoorFixture f;
    startCall(f.door);
    const auto before = f.door.console.video.bytes;
    test::typeKeys(f.door.keyboard,
                   "\x1b[A\x1b[23~\x1b"
                   "x");  // Up, F11, Alt-X: no sysop keys
    // Sysop keys return 0 as well, so the result alone does not show that a key was dropped. The
    // video memory, the time limit and the help page flag are compared for that.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(readLocalKey(f.door), 0);
    EXPECT_EQ(f.door.console.video.bytes, before);
    EXPECT_EQ(f.door.call.timeLimitMinutes, 60);
    EXPECT_FALSE(f.door.status.helpPageShown);
}

TEST(Cursor, HideKeepsTheFirstVisibilityAndRestoreGivesItBack) {
    DoorFixture f;
    auto& video = f.door.console.video;
    // Whichever of hideCursor and restoreCursor runs first reads the visibility, and later calls
    // do not read it again. Here that first value is hidden, so setting the cursor visible
    // afterwards does not change what restoreCursor gives back.
    video.cursorVisible = false;
    restoreCursor(f.door);  // reads the state once: hidden
    video.cursorVisible = true;
    hideCursor(f.door);
    EXPECT_FALSE(video.cursorVisible);
    restoreCursor(f.door);
    EXPECT_FALSE(video.cursorVisible) << "the state read first is the one given back";

    // The state is read once per door, so the other order needs a new fixture. The second
    // hideCursor finds the cursor already hidden and must not keep that as the state to restore.
    DoorFixture g;
    hideCursor(g.door);
    hideCursor(g.door);
    EXPECT_FALSE(g.door.console.video.cursorVisible);
    restoreCursor(g.door);
    EXPECT_TRUE(g.door.console.video.cursorVisible);
}

}  // namespace
}  // namespace zentar::door
