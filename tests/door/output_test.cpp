#include "door/output.hpp"

#include <gtest/gtest.h>

#include <string>

#include "door/text_attribute.hpp"

namespace zentar::door {
namespace {

TEST(ColorSequence, NamesBothColoursAfterAReset) {
    const struct {
        std::uint8_t attribute;
        const char* sequence;
    } cases[] = {
        {0x07, "\033[0;37;40m"},     {0x0E, "\033[0;1;33;40m"}, {0x1E, "\033[0;1;33;44m"},
        {0x8C, "\033[0;5;1;31;40m"}, {0x00, "\033[0;30;40m"},   {0xFF, "\033[0;5;1;37;47m"},
        {0x70, "\033[0;30;47m"},     {0x25, "\033[0;35;42m"},   {0x63, "\033[0;36;43m"},
        {0x51, "\033[0;34;45m"},     {0x36, "\033[0;33;46m"},   {0x80, "\033[0;5;30;40m"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(colorSequence(c.attribute), c.sequence) << int(c.attribute);
}

TEST(ColorSequence, TheConsoleReadsItBackAsTheSameAttribute) {
    for (int a = 0; a < 256; ++a) {
        Console console;
        localWrite(console, colorSequence(static_cast<std::uint8_t>(a)));
        ASSERT_EQ(textAttribute(console), a);
    }
}

// A remote call (2400 bits per second, ANSI on) on a memory line.
class Remote : public ::testing::Test {
  protected:
    Remote() {
        call.baudRate = 2400;
        console.window.setWindow(platform::kDoorWindow);
    }
    DoorCall call;
    Console console;
    platform::MemoryLine line;
    Output out{call, console, &line};
};

TEST_F(Remote, WriteTextShowsAndSendsTheSameBytes) {
    writeText(out, "\033[1;31mHi\b");
    EXPECT_EQ(line.sent(), "\033[1;31mHi\b");
    EXPECT_EQ(console.video.character(1, 1), 'H');
    EXPECT_EQ(console.video.character(2, 1), ' ');  // the console's backspace erases
    EXPECT_EQ(console.video.attribute(1, 1), 0x0C);
}

TEST_F(Remote, BackspaceInColumnOneReachesTheCallerOnly) {
    writeText(out, "\b");
    EXPECT_EQ(line.sent(), "\b");
    EXPECT_EQ(console.window.column(), 1);
    EXPECT_EQ(console.video.character(1, 1), ' ');
}

TEST_F(Remote, WriteLineEndsInLightGreyAndRestoresTheColour) {
    setColor(out, 14, 1);
    line.clearSent();
    console.window.moveTo(1, 23);
    writeLine(out, "");
    EXPECT_EQ(line.sent(), "\033[0;37;40m\r\n\033[0;1;33;44m");
    EXPECT_EQ(textAttribute(console), 0x1E);
    // The row that scrolled in is blank black, not blue.
    EXPECT_EQ(console.video.attribute(40, 23), 0x07);
    EXPECT_EQ(console.window.row(), 23);
}

TEST_F(Remote, WriteLineRestoresTheColourTheTextLeft) {
    writeLine(out, "\033[0;32mgreen");
    EXPECT_EQ(textAttribute(console), 0x02);
    EXPECT_EQ(line.sent(), "\033[0;32mgreen\033[0;37;40m\r\n\033[0;32;40m");
    EXPECT_EQ(console.window.row(), 2);
    EXPECT_EQ(console.window.column(), 1);
}

TEST_F(Remote, SetColorSendsEveryTimeAndBlinksWithABrightBackground) {
    setColor(out, 12, 0);
    setColor(out, 12, 0);
    EXPECT_EQ(line.sent(), "\033[0;1;31;40m\033[0;1;31;40m");
    line.clearSent();
    setColor(out, 15, 9);
    EXPECT_EQ(line.sent(), "\033[0;5;1;37;44m");
    EXPECT_EQ(textAttribute(console), 0x9F);
    EXPECT_EQ(foregroundColor(console), 15);
    EXPECT_EQ(backgroundColor(console), 9);
}

TEST_F(Remote, SavedColoursGiveTheAttributeBackExactly) {
    for (int a = 0; a < 256; ++a) {
        localWrite(console, colorSequence(static_cast<std::uint8_t>(a)));
        const int fg = foregroundColor(console);
        const int bg = backgroundColor(console);
        setColor(out, 7, 0);
        setColor(out, fg, bg);
        ASSERT_EQ(textAttribute(console), a);
    }
}

TEST_F(Remote, GotoXYSendsRowFirst) {
    gotoXY(out, 10, 5);
    EXPECT_EQ(line.sent(), "\033[5;10H");
    EXPECT_EQ(console.window.column(), 10);
    EXPECT_EQ(console.window.row(), 5);
}

TEST_F(Remote, WriteIntegerHasNoPadding) {
    writeInteger(out, -42);
    writeInteger(out, 0);
    writeInteger(out, 32767);
    writeInteger(out, -32768);
    EXPECT_EQ(line.sent(),
              "-420"
              "32767"
              "-32768");
}

TEST_F(Remote, ClearScreenClearsAndRedrawsTheStatusLine) {
    int redraws = 0;
    out.redrawStatusLine = [&redraws] { ++redraws; };
    writeText(out, "text");
    clearScreen(out);
    EXPECT_EQ(line.sent(), "text\033[2J");
    EXPECT_EQ(console.video.character(1, 1), ' ');
    EXPECT_EQ(redraws, 1);
}

TEST_F(Remote, SendTextReachesTheCallerOnly) {
    sendText(out, "\033[2Jcaller");
    EXPECT_EQ(line.sent(), "\033[2Jcaller");
    EXPECT_EQ(console.video.character(1, 1), ' ');
    EXPECT_EQ(console.window.column(), 1);
}

TEST_F(Remote, WithoutAnsiColoursAndMovesAreSkippedOnBothSides) {
    call.ansiEnabled = false;
    console.window.moveTo(3, 3);
    setColor(out, 14, 1);
    gotoXY(out, 10, 5);
    EXPECT_EQ(line.sent(), "");
    EXPECT_EQ(textAttribute(console), 0x07);
    EXPECT_EQ(console.window.column(), 3);

    writeLine(out, "x");
    EXPECT_EQ(line.sent(), "x\r\n");
    line.clearSent();

    clearScreen(out);
    EXPECT_EQ(line.sent(), "\f");
    EXPECT_EQ(console.video.character(1, 3), ' ');
    EXPECT_EQ(console.window.row(), 1);
}

TEST_F(Remote, WithoutAnsiSequencesInsideTextsStillGoThrough) {
    call.ansiEnabled = false;
    writeText(out, "\033[1;33mgold");
    EXPECT_EQ(line.sent(), "\033[1;33mgold");
    EXPECT_EQ(textAttribute(console), 0x0E);
}

TEST(LocalCall, SendsNothingAndShowsEverything) {
    DoorCall call;  // baudRate 0
    Console console;
    platform::MemoryLine line;
    Output out{call, console, &line};
    setColor(out, 14, 0);
    gotoXY(out, 5, 2);
    writeLine(out, "local");
    writeInteger(out, 7);
    clearScreen(out);
    writeText(out, "after");
    EXPECT_EQ(line.sent(), "");
    EXPECT_EQ(console.video.character(1, 1), 'a');
    EXPECT_EQ(console.video.attribute(1, 1), 0x0E);
}

TEST(RemoteCallWithoutAPort, SendsNothingAndStillShows) {
    DoorCall call;
    call.baudRate = 9600;
    Console console;
    Output out{call, console, nullptr};
    setColor(out, 10, 0);
    writeLine(out, "no port");
    EXPECT_EQ(console.video.character(1, 1), 'n');
    EXPECT_EQ(console.video.attribute(1, 1), 0x0A);
}

}  // namespace
}  // namespace zentar::door
