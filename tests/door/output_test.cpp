#include "door/output.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "door/remote_output_fixture.hpp"
#include "door/text_attribute.hpp"
#include "helpers/vt_screen.hpp"
#include "platform/line.hpp"
#include "testing/manual_clock.hpp"
#include "testing/manual_waiter.hpp"
#include "testing/memory_line.hpp"

namespace zentar::door {
namespace {

// An attribute holds the foreground in bits 0 to 2, bright in bit 3, the background in bits 4 to 6
// and blink in bit 7. PC and ANSI numbers swap red and blue, so 0x1E is foreground 6 (ANSI 33),
// bright (1) and background 1 (ANSI 44): 0;1;33;44. The leading 0 clears what was on before, and
// blink (5) comes ahead of bright.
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

// TerminalColours lists foreground, background, bright and blink, with the colours in ANSI numbers
// and -1 for the terminal's own default. An empty result means the colours can no longer be told
// from the text. 0x9E gives {3, 4, true, true}: PC 6 becomes 3, PC 1 becomes 4, and bits 3 and 7
// are set.
TEST(TerminalColours, FollowTheColourSequences) {
    const TerminalColours white = terminalColours(0x0F);
    const struct {
        const char* what;
        TerminalColours start;
        const char* text;
        std::optional<TerminalColours> after;
    } cases[] = {
        {"no sequence", white, "Cherry!", white},
        {"the foreground", white, "\x1b[31mCherry!", TerminalColours{1, 0, true, false}},
        {"ANSI numbers, not PC ones", terminalColours(0x01), "",
         TerminalColours{4, 0, false, false}},
        {"a reset leaves the defaults", white, "\x1b[0mBar", TerminalColours{-1, -1, false, false}},
        {"then bright and blink", white, "\x1b[0;1m\x1b[5m", TerminalColours{-1, -1, true, true}},
        {"a cursor move changes nothing", white, "\x1b[D", white},
        {"both colours", TerminalColours{}, "\x1b[34;44m", TerminalColours{4, 4, false, false}},
        {"a blinking background", terminalColours(0x9E), "", TerminalColours{3, 4, true, true}},
        {"reverse video is not followed", white, "\x1b[7m", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(coloursAfter(c.start, c.text), c.after);
    }
}

// From colours with a terminal default, only what differs, unless brightness or
// blink must go off.
TEST(TerminalColours, ChangeSequenceFromADefault) {
    // From bright on default colours, 0x0F needs just 37;40, because bright is already on. 0x07
    // has to switch bright off, which is done with the reset 0, and the reset loses the colours
    // too, so both follow it. A default of -1 differs even from black, hence the 40.
    const struct {
        TerminalColours from;
        std::uint8_t to;
        const char* sequence;
    } cases[] = {
        {{-1, -1, true, false}, 0x0F, "\x1b[37;40m"},
        {{6, -1, true, false}, 0x1F, "\x1b[37;44m"},
        {{-1, -1, false, false}, 0x8A, "\x1b[5;1;32;40m"},
        {{-1, -1, true, false}, 0x07, "\x1b[0;37;40m"},
        {{7, 0, true, false}, 0x0F, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(changeSequence(c.from, c.to), c.sequence) << int{c.to};
    }
}

// To colours with a terminal default: back to a default only by the reset. Each
// sequence, read by a terminal emulator in the colours before, leaves the colours after.
TEST(TerminalColours, ChangeSequenceToADefault) {
    const struct {
        TerminalColours from, to;
        const char* sequence;
    } cases[] = {
        {{2, -1, false, false}, {2, 4, false, false}, "\x1b[44m"},
        {{2, 4, false, false}, {2, -1, false, false}, "\x1b[0;32m"},
        {{-1, -1, true, false}, {-1, -1, false, false}, "\x1b[0m"},
        {{-1, 3, false, false}, {-1, 3, true, true}, "\x1b[5;1m"},
        {{6, -1, true, false}, {6, -1, true, false}, ""},
    };
    const auto sgr = [](const TerminalColours& c) {
        std::string s = "\x1b[0";
        if (c.blink) s += ";5";
        if (c.bold) s += ";1";
        if (c.foreground >= 0) s += ";3" + std::to_string(c.foreground);
        if (c.background >= 0) s += ";4" + std::to_string(c.background);
        return s + "m";
    };
    for (const auto& c : cases) {
        EXPECT_EQ(changeSequence(c.from, c.to), c.sequence);
        helpers::VtScreen vt(10, 2, helpers::VtEncoding::cp437);
        vt.feed(sgr(c.from) + changeSequence(c.from, c.to));
        const helpers::VtCell pen = vt.pen();
        EXPECT_EQ((TerminalColours{pen.foreground, pen.background, pen.bold, pen.blink}), c.to)
            << c.sequence;
    }
}

// Sends each of the 256 attributes through the sequence and the console's own reading of it, so a
// bit lost in either direction shows up.
TEST(ColorSequence, TheConsoleReadsItBackAsTheSameAttribute) {
    for (int a = 0; a < 256; ++a) {
        // A new console for each value keeps the attribute of the round before from hiding a
        // sequence that sets too little.
        Console console;
        localWrite(console, colorSequence(static_cast<std::uint8_t>(a)));
        ASSERT_EQ(textAttribute(console), a);
    }
}

class Remote : public RemoteOutput {};

TEST_F(Remote, WriteTextShowsAndSendsTheSameBytes) {
    writeText(out, "\033[1;31mHi\b");
    EXPECT_EQ(sent(), "\033[1;31mHi\b");
    EXPECT_EQ(console.video.character(1, 1), 'H');
    EXPECT_EQ(console.video.character(2, 1), ' ');  // the console's backspace erases
    // ANSI red 1 is PC red 4, and bright adds 8: 0x0C on black.
    EXPECT_EQ(console.video.attribute(1, 1), 0x0C);
}

// A buffer that fills in the middle of a colour sequence is handed on as it
// stands: the cursor move waiting to go after the colour stays after it, rather
// than going out inside the sequence (which the caller would see as text).
TEST(RemoteBuffer, AFullBufferInTheMiddleOfAColourLeavesTheSequenceWhole) {
    // What the caller receives after `fill` bytes of text for a colour, a move and a text.
    const auto tail = [](std::size_t fill) {
        test::MemoryLine line;
        DoorOutput host{&line};
        host.call.baudRate = 2400;
        Output& out = host.out;
        sendText(out, std::string(fill, 'x'));
        setColor(out, 13, 0);
        gotoXY(out, 11, 23);
        writeText(out, "<E>");
        flushOutput(out);
        return line.sent().substr(fill);
    };
    const std::string whole = tail(1);
    ASSERT_EQ(whole.substr(whole.size() - 3), "<E>");
    for (std::size_t fill = kLineBufferBytes - 24; fill <= kLineBufferBytes; ++fill)
        EXPECT_EQ(tail(fill), whole) << "the buffer full after " << fill << " bytes";
}

TEST_F(Remote, BackspaceInColumnOneReachesTheCallerOnly) {
    writeText(out, "\b");
    EXPECT_EQ(sent(), "\b");
    // The console has nowhere to go back to from column 1, so neither its cursor nor its cells
    // change.
    EXPECT_EQ(console.window.column(), 1);
    EXPECT_EQ(console.video.character(1, 1), ' ');
}

TEST_F(Remote, WriteLineEndsInLightGreyAndRestoresTheColour) {
    setColor(out, 14, 1);
    // The flush in here also sends the waiting yellow on blue, so what follows shows the line end
    // alone, from a colour the caller already has.
    clearSent();
    // Row 23 is the last of the window, so the line end scrolls and a new row has to be filled.
    console.window.moveTo(1, 23);
    writeLine(out, "");
    // The grey on black goes out before the line end, so that a row scrolling in is not blue.
    // After 0;37;40 nothing has to be switched off, so the way back to 0x1E is 1;33;44 without a
    // second reset.
    EXPECT_EQ(sent(), "\033[0;37;40m\r\n\033[1;33;44m");
    EXPECT_EQ(textAttribute(console), 0x1E);
    // The row that scrolled in is blank black, not blue.
    EXPECT_EQ(console.video.attribute(40, 23), 0x07);
    EXPECT_EQ(console.window.row(), 23);
}

TEST_F(Remote, WriteLineRestoresTheColourTheTextLeft) {
    // The colour to restore has to be taken after the text is written, as the text sets green
    // itself. Taken before, it would put back the starting 0x07.
    writeLine(out, "\033[0;32mgreen");
    EXPECT_EQ(textAttribute(console), 0x02);
    // After the text's own reset the caller's background is the terminal's own
    // default, not black: the grey before the line end sets it.
    EXPECT_EQ(sent(), "\033[0;32mgreen\033[37;40m\r\n\033[32m");
    EXPECT_EQ(console.window.row(), 2);
    EXPECT_EQ(console.window.column(), 1);
}

// What the caller is sent for a run of colours and line ends: with the colour
// tracked, and as every colour once was sent in full (the reference).
TEST_F(Remote, ColoursGoToTheCallerOnlyWhenTheyChangeSomething) {
    struct Case {
        const char* what;
        std::function<void()> steps;
        const char* tracked;
        const char* reference;
    } cases[] = {
        {"the same colour twice",
         [&] {
             setColor(out, 12, 0);
             setColor(out, 12, 0);
         },
         "\033[0;1;31;40m", "\033[0;1;31;40m\033[0;1;31;40m"},
        {"the foreground alone changes",
         [&] {
             setColor(out, 3, 0);
             writeText(out, "x");
             setColor(out, 5, 0);
         },
         "\033[0;36;40mx\033[35m", "\033[0;36;40mx\033[0;35;40m"},
        {"bright and blink switched on",
         [&] {
             setColor(out, 7, 0);
             writeText(out, "x");
             setColor(out, 15, 9);
         },
         "\033[0;37;40mx\033[5;1;44m", "\033[0;37;40mx\033[0;5;1;37;44m"},
        {"bright switched off needs the reset",
         [&] {
             setColor(out, 14, 0);
             writeText(out, "x");
             setColor(out, 6, 0);
         },
         "\033[0;1;33;40mx\033[0;33;40m", "\033[0;1;33;40mx\033[0;33;40m"},
        {"colours that nothing is drawn in are not sent",
         [&] {
             setColor(out, 14, 0);
             setColor(out, 6, 1);
             writeText(out, "\033[1m");
             setColor(out, 2, 0);
             writeText(out, "x");
         },
         "\033[0;32;40mx", "\033[0;1;33;40m\033[0;33;44m\033[1m\033[0;32;40mx"},
        {"nor before a text that resets them, or before a bell",
         [&] {
             setColor(out, 14, 0);
             writeText(out, "\a");
             writeText(out, "\033[0;31mx");
         },
         "\a\033[0;31mx", "\033[0;1;33;40m\a\033[0;31mx"},
        {"a line end over black",
         [&] {
             setColor(out, 14, 0);
             writeLine(out, "x");
         },
         "\033[0;1;33;40mx\r\n", "\033[0;1;33;40mx\033[0;37;40m\r\n\033[0;1;33;40m"},
        {"a line end over blue",
         [&] {
             setColor(out, 15, 1);
             writeLine(out, "x");
         },
         "\033[0;1;37;44mx\033[0;37;40m\r\n\033[1;44m",
         "\033[0;1;37;44mx\033[0;37;40m\r\n\033[0;1;37;44m"},
        {"a line end over blue on a row above the last scrolls nothing",
         [&] {
             setColor(out, 15, 1);
             gotoXY(out, 1, 5);
             writeLine(out, "x");
             writeText(out, "y");
         },
         "\033[0;1;37;44m\033[5;1Hx\r\ny",
         "\033[0;1;37;44m\033[5;1Hx\033[0;37;40m\r\n\033[0;1;37;44my"},
        {"but on the last row it may",
         [&] {
             setColor(out, 15, 1);
             gotoXY(out, 1, 24);
             writeLine(out, "x");
         },
         "\033[0;1;37;44m\033[24;1Hx\033[0;37;40m\r\n\033[1;44m",
         "\033[0;1;37;44m\033[24;1Hx\033[0;37;40m\r\n\033[0;1;37;44m"},
        {"a text's colour already in force is left out",
         [&] {
             setColor(out, 2, 0);
             writeText(out, "x");
             writeText(out, "\033[0;32;40my");
         },
         "\033[0;32;40mxy", "\033[0;32;40mx\033[0;32;40my"},
        {"and one that changes goes in the fewest bytes",
         [&] {
             setColor(out, 14, 0);
             writeText(out, "x");
             writeText(out, "\033[1;36mz\033[0;1;36mz");
         },
         "\033[0;1;33;40mx\033[36mz\033[0;1;36mz", "\033[0;1;33;40mx\033[1;36mz\033[0;1;36mz"},
        {"a colour pending that a text's first colour makes needless",
         [&] {
             setColor(out, 14, 0);
             writeText(out, "x");
             setColor(out, 6, 0);
             writeText(out, "\033[5C\033[1;36mz");
         },
         "\033[0;1;33;40mx\033[5C\033[36mz", "\033[0;1;33;40mx\033[0;33;40m\033[5C\033[1;36mz"},
        {"but not one the text's colour leaves in part",
         [&] {
             setColor(out, 14, 0);
             writeText(out, "x");
             setColor(out, 6, 1);
             writeText(out, "\033[5C\033[1;36mz");
         },
         "\033[0;1;33;40mx\033[0;33;44m\033[5C\033[1;36mz",
         "\033[0;1;33;40mx\033[0;33;44m\033[5C\033[1;36mz"},
        {"a text's own PC colours are followed",
         [&] {
             setColor(out, 2, 0);
             writeText(out, "x");
             writeText(out, "\033[1m");
             writeText(out, "x");
             setColor(out, 10, 1);
             writeText(out, "x");
         },
         "\033[0;32;40mx\033[1mx\033[44mx", "\033[0;32;40mx\033[1mx\033[0;1;32;44mx"},
        {"so are they from a reset that sets both colours",
         [&] {
             writeText(out, "\033[0;1;36;40m");
             writeText(out, "x");
             setColor(out, 11, 0);
             writeText(out, "x");
             setColor(out, 11, 1);
             writeText(out, "x");
         },
         "\033[0;1;36;40mxx\033[44mx", "\033[0;1;36;40mx\033[0;1;36;40mx\033[0;1;36;44mx"},
        {"a reset leaves the terminal's default background",
         [&] {
             writeText(out, "\033[0;36m");
             writeText(out, "x");
             setColor(out, 3, 0);
             writeText(out, "x");
         },
         "\033[0;36mx\033[40mx", "\033[0;36mx\033[0;36;40mx"},
        {"and a reset with bright on leaves it bright",
         [&] {
             writeText(out, "\033[0;1mx");
             setColor(out, 15, 1);
             writeText(out, "x");
             setColor(out, 7, 0);
             writeText(out, "x");
         },
         "\033[0;1mx\033[37;44mx\033[0;37;40mx", "\033[0;1mx\033[0;1;37;44mx\033[0;37;40mx"},
        {"a colour alone is not enough when the rest is not known",
         [&] {
             writeText(out, "\033[36;40m");
             writeText(out, "x");
             setColor(out, 3, 0);
             writeText(out, "x");
         },
         "\033[36;40mx\033[0;36;40mx", "\033[36;40mx\033[0;36;40mx"},
        {"reverse video makes the colour unknown",
         [&] {
             setColor(out, 2, 0);
             writeText(out, "x");
             writeText(out, "\033[7m");
             writeText(out, "x");
             setColor(out, 2, 0);
             writeText(out, "x");
         },
         "\033[0;32;40mx\033[7mx\033[0;32;40mx", "\033[0;32;40mx\033[7mx\033[0;32;40mx"},
        {"colours of a text that a colour set after it replaces are not sent",
         [&] {
             setColor(out, 2, 0);
             writeText(out, "x\033[0;1m");
             setColor(out, 3, 0);
             writeText(out, "x");
         },
         "\033[0;32;40mx\033[36mx", "\033[0;32;40mx\033[0;1m\033[0;36;40mx"},
        {"cursor moves and clears do not",
         [&] {
             setColor(out, 2, 0);
             gotoXY(out, 3, 4);
             clearScreen(out);
             setColor(out, 2, 0);
         },
         // Tracked, the move that the clear's home makes needless is left out too.
         "\033[0;32;40m\033[2J\033[H", "\033[0;32;40m\033[4;3H\033[2J\033[H\033[0;32;40m"},
    };
    for (const auto& c : cases) {
        for (const bool tracked : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.what << (tracked ? "" : " (reference)"));
            out.caller.setTracking(tracked, true);
            out.caller.invalidate();
            clearSent();
            c.steps();
            EXPECT_EQ(sent(), tracked ? c.tracked : c.reference);
        }
    }
}

// The caller's cursor is moved the shortest way from where the output last put
// it, and libvterm puts it where a full position would.
TEST_F(Remote, CursorMovesTakeTheShortestFormFromAKnownPlace) {
    struct Case {
        const char* what;
        std::function<void()> before;
        int column, row;
        const char* move;  // the caller's bytes for the move
    } cases[] = {
        {"not known at the start", [] {}, 10, 5, "\033[5;10H"},
        {"already there", [&] { gotoXY(out, 10, 5); }, 10, 5, ""},
        {"after text in the row", [&] { gotoXY(out, 10, 5), writeText(out, "Lemon  "); }, 26, 5,
         "\033[9C"},
        {"back along the row", [&] { gotoXY(out, 40, 5); }, 12, 5, "\033[28D"},
        {"start of the row", [&] { gotoXY(out, 40, 5); }, 1, 5, "\r"},
        {"down the column", [&] { gotoXY(out, 40, 5); }, 40, 9, "\033[4B"},
        {"up the column", [&] { gotoXY(out, 40, 9); }, 40, 5, "\033[4A"},
        {"start of the next row", [&] { gotoXY(out, 40, 9); }, 1, 10, "\r\n"},
        {"elsewhere", [&] { gotoXY(out, 40, 9); }, 3, 20, "\033[20;3H"},
        {"colours move nothing", [&] { gotoXY(out, 5, 5), setColor(out, 14, 1); }, 5, 5, ""},
        {"a line end", [&] { gotoXY(out, 5, 5), writeLine(out, "ab"); }, 1, 6, ""},
        {"a bell moves nothing", [&] { gotoXY(out, 5, 5), writeText(out, "\a"); }, 5, 5, ""},
        {"a clear homes it", [&] { gotoXY(out, 5, 5), clearScreen(out); }, 3, 1, "\033[2C"},
        {"a sequence not followed, then the home",
         [&] { gotoXY(out, 5, 5), writeText(out, "\033[s\033[Hab"); }, 1, 1, "\r"},
        {"steps are followed", [&] { gotoXY(out, 10, 5), writeText(out, "ab\033[Dc\033[2B"); }, 20,
         7, "\033[8C"},
        {"a step off the screen loses it", [&] { gotoXY(out, 2, 5), writeText(out, "\033[5D"); }, 1,
         5, "\033[5;1H"},
        {"a step of 0 loses it", [&] { gotoXY(out, 2, 5), writeText(out, "\033[0C"); }, 3, 5,
         "\033[5;3H"},
        {"a backspace steps back", [&] { gotoXY(out, 5, 5), writeText(out, "\b"); }, 4, 5, ""},
        {"and stays in the first column", [&] { gotoXY(out, 1, 5), writeText(out, "\b"); }, 2, 5,
         "\033[C"},
        {"a PC glyph below the blank loses it", [&] { gotoXY(out, 5, 5), writeText(out, "\x1e"); },
         5, 5, "\033[5;5H"},
        {"another sequence loses it", [&] { gotoXY(out, 5, 5), writeText(out, "\033[s"); }, 5, 5,
         "\033[5;5H"},
        {"the last column loses it", [&] { gotoXY(out, 80, 5), writeText(out, "x"); }, 1, 6,
         "\033[6;1H"},
        {"a line feed at the bottom loses it", [&] { gotoXY(out, 5, 24), writeText(out, "\n"); }, 5,
         24, "\033[24;5H"},
        {"raw bytes lose it", [&] { gotoXY(out, 5, 5), sendText(out, "x"); }, 6, 5, "\033[5;6H"},
        {"row 25 is not known", [&] { gotoXY(out, 5, 25); }, 5, 25, "\033[25;5H"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        out.caller.invalidate();
        clearSent();
        helpers::VtScreen vt(80, 25, helpers::VtEncoding::cp437);
        c.before();
        const std::string before = sent();
        clearSent();
        gotoXY(out, c.column, c.row);
        EXPECT_EQ(sent(), c.move);
        vt.feed(before + sent());
        EXPECT_EQ(vt.cursorColumn(), c.column);
        EXPECT_EQ(vt.cursorRow(), c.row);
    }
    // Untracked, every move is the full position.
    out.caller.setTracking(true, false);
    gotoXY(out, 7, 7);
    clearSent();
    gotoXY(out, 7, 7);
    EXPECT_EQ(sent(), "\033[7;7H");
}

// The output of a remote call on a memory line, the console in the door's window.
struct CallerOutput {
    CallerOutput() {
        call.baudRate = 2400;
        console.window.setWindow(platform::kDoorWindow);
    }
    test::MemoryLine line;
    DoorOutput host{&line};
    DoorCall& call = host.call;
    Console& console = host.console;
    Output& out = host.out;
};

// What a caller's terminal shows after `steps`, drawn after `before` (its bytes
// not counted) for a caller whose colour and cursor are tracked, or not: the
// bytes of `steps` and the emulator's screen after both.
struct Drawn {
    std::string bytes;
    std::vector<helpers::VtCell> cells;
    int column = 0, row = 0;
};

// A terminal that is not an ANSI-BBS one passes over the PC's glyphs below the
// blank: it draws nothing for them and leaves the cursor.
std::string passedOver(std::string bytes) {
    std::erase_if(bytes, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x10 && byte < 0x20 && byte != 0x1b;
    });
    return bytes;
}

Drawn drawAfter(bool tracked, const std::function<void(Output&)>& before,
                const std::function<void(Output&)>& steps, bool passing = false) {
    CallerOutput caller;
    Output& out = caller.out;
    test::MemoryLine& line = caller.line;
    out.caller.setTracking(tracked, tracked);
    helpers::VtScreen vt(80, 25, helpers::VtEncoding::cp437);
    before(out);
    flushOutput(out);
    vt.feed(passing ? passedOver(line.sent()) : line.sent());
    line.clearSent();
    steps(out);
    flushOutput(out);
    Drawn drawn{line.sent(), {}, 0, 0};
    vt.feed(passing ? passedOver(drawn.bytes) : drawn.bytes);
    for (int r = 1; r <= 25; ++r) {
        for (int c = 1; c <= 80; ++c)
            drawn.cells.push_back(vt.cell(c, r));
    }
    drawn.column = vt.cursorColumn();
    drawn.row = vt.cursorRow();
    return drawn;
}

// A drawing's steps, and what the bytes sent for them must be.
struct RedrawCase {
    const char* what;
    std::function<void(Output&)> steps;
    std::function<void(const std::string&)> check;
};

// The tracked drawing shows what the full one shows, and the cursor stands in
// the same place: a blank by its background and blink alone.
void expectSameScreen(const Drawn& full, const Drawn& tracked) {
    for (std::size_t i = 0; i < full.cells.size(); ++i) {
        const helpers::VtCell &a = full.cells[i], &b = tracked.cells[i];
        const bool blanks = a.text == " " && b.text == " ";
        ASSERT_TRUE(a.text == b.text && a.background == b.background && a.blink == b.blink &&
                    (blanks || (a.foreground == b.foreground && a.bold == b.bold)))
            << "row " << i / 80 + 1 << " column " << i % 80 + 1;
    }
    EXPECT_EQ(tracked.column, full.column);
    EXPECT_EQ(tracked.row, full.row);
}

// A screen cleared and drawn again goes to the caller at the next flush, or bell,
// as the fewest bytes that turn what it showed into the new screen: a terminal
// emulator then shows what it shows from every byte of the drawing.
TEST(Redraw, AClearedScreenGoesAsTheChangeFromTheScreenBefore) {
    const auto page = [](std::string_view name) {
        return [name](Output& out) {
            setColor(out, 7, 0);
            clearScreen(out);
            setColor(out, 14, 1);
            gotoXY(out, 10, 3);
            writeText(out, "Top Players");
            setColor(out, 7, 0);
            gotoXY(out, 10, 5);
            writeText(out, name);
            gotoXY(out, 1, 20);
        };
    };
    const RedrawCase cases[] = {
        {"the same page again", page("Ann"),
         [](const std::string& bytes) { EXPECT_EQ(bytes, ""); }},
        {"a name changed", page("Bob"),
         [](const std::string& bytes) { EXPECT_EQ(bytes, "\033[5;10HBob\033[20;1H"); }},
        {"nothing drawn after the clear: the clear",
         [](Output& out) {
             setColor(out, 7, 0);
             clearScreen(out);
             gotoXY(out, 1, 1);
         },
         [](const std::string& bytes) { EXPECT_EQ(bytes, "\033[2J\033[H"); }},
        {"a drawing not followed goes as it is",
         [](Output& out) {
             clearScreen(out);
             writeText(out, "\033[sAnn");
         },
         [](const std::string& bytes) { EXPECT_EQ(bytes, "\033[2J\033[H\033[sAnn"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Drawn tracked = drawAfter(true, page("Ann"), c.steps);
        const Drawn full = drawAfter(false, page("Ann"), c.steps);
        c.check(tracked.bytes);
        EXPECT_LE(tracked.bytes.size(), full.bytes.size());
        expectSameScreen(full, tracked);
    }
}

// Between any two flushes, not only after a clear, the caller gets the fewer
// bytes of the change from what its screen showed and the drawing as it was
// done; a blank is changed only where its background or blink would show.
TEST(Redraw, EveryFlushSendsTheLeastChange) {
    // A menu in yellow on black over a black screen, the cursor left below it.
    const auto menu = [](Output& out) {
        setColor(out, 7, 0);
        clearScreen(out);
        setColor(out, 14, 0);
        gotoXY(out, 10, 3);
        writeText(out, "Play   Odds");
        gotoXY(out, 1, 20);
    };
    const struct {
        const char* what;
        std::function<void(Output&)> steps;
        const char* bytes;
    } cases[] = {
        {"the menu drawn again with one word changed",
         [](Output& out) {
             setColor(out, 14, 0);
             gotoXY(out, 10, 3);
             writeText(out, "Play   Exit");
             gotoXY(out, 1, 20);
         },
         "\x1b[3;17HExit\x1b[20;1H"},
        {"a word drawn and rubbed out again before the flush",
         [](Output& out) {
             setColor(out, 12, 0);
             gotoXY(out, 30, 10);
             writeText(out, "Win!");
             setColor(out, 14, 0);
             gotoXY(out, 30, 10);
             writeText(out, "    ");
             gotoXY(out, 1, 20);
         },
         ""},
        {"blanks drawn in another foreground",
         [](Output& out) {
             setColor(out, 12, 0);
             gotoXY(out, 30, 10);
             writeText(out, "      ");
             setColor(out, 14, 0);
             gotoXY(out, 1, 20);
         },
         ""},
        {"blanks drawn in another background",
         [](Output& out) {
             setColor(out, 12, 1);
             gotoXY(out, 30, 10);
             writeText(out, "  ");
             setColor(out, 7, 0);
             gotoXY(out, 1, 20);
         },
         // The foreground in force, which costs fewer bytes.
         "\x1b[10;30H\x1b[44m  \x1b[20;1H\x1b[0;37;40m"},
        {"blanks drawn blinking",
         [](Output& out) {
             setColor(out, 7, 8);
             gotoXY(out, 30, 10);
             writeText(out, " ");
             setColor(out, 7, 0);
             gotoXY(out, 1, 20);
         },
         "\x1b[10;30H\x1b[5m \x1b[20;1H\x1b[0;37;40m"},
        {"only the cells that differ, wherever the drawing went",
         [](Output& out) {
             setColor(out, 14, 0);
             gotoXY(out, 10, 3);
             writeText(out, "Pl");
             gotoXY(out, 60, 3);
             writeText(out, "X");
         },
         "\x1b[3;60HX"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Drawn tracked = drawAfter(true, menu, c.steps);
        const Drawn full = drawAfter(false, menu, c.steps);
        EXPECT_EQ(tracked.bytes, c.bytes);
        expectSameScreen(full, tracked);
    }
}

// A text with a glyph that terminals draw differently (one the PC has below the
// blank) leaves cells that are not known, but its bytes from the same place in
// the same colours leave the same cells on any one terminal: a flush draws it as
// it was drawn, or not at all where the caller's screen shows it already; where
// anything else of the same flush draws on its cells, the flush goes as drawn.
TEST(Redraw, AGlyphTerminalsDrawDifferentlyIsDrawnAsItWasOrLeftAsItIs) {
    const auto bell = [](Output& out, int column, int row) {
        setColor(out, 7, 0);
        gotoXY(out, column, row);
        writeText(out, "\x1b[1;33mBell\x1b[5m \x1b[D\x1e \x1b[0;1m");
    };
    // The glyph's text is drawn after the flush of the clear: after a clear the
    // flush is the bytes as drawn.
    // A line long enough that drawing it again makes the bytes as drawn the more.
    const auto rules = [](Output& out) {
        setColor(out, 7, 0);
        gotoXY(out, 1, 5);
        writeText(out, std::string(70, '-'));
    };
    const auto screen = [&bell, &rules](Output& out) {
        setColor(out, 7, 0);
        clearScreen(out);
        gotoXY(out, 10, 3);
        writeText(out, "Play");
        rules(out);
        flushOutput(out);
        bell(out, 30, 10);
        gotoXY(out, 1, 20);
    };
    const RedrawCase cases[] = {
        {"drawn again where it is, beside a change",
         [&bell](Output& out) {
             setColor(out, 7, 0);
             gotoXY(out, 10, 3);
             writeText(out, "Stay");
             bell(out, 30, 10);
             gotoXY(out, 1, 20);
         },
         [](const std::string& bytes) {
             EXPECT_EQ(bytes, "\x1b[3;10H\x1b[0;37;40mSt\x1b[20;1H\x1b[0;1m");
         }},
        {"drawn somewhere new",
         [&bell](Output& out) {
             bell(out, 50, 12);
             gotoXY(out, 1, 20);
         },
         [](const std::string& bytes) {
             EXPECT_NE(bytes.find("\x1b[12;50H\x1b[1;33mBell\x1b[5m \x1b[D\x1e "),
                       std::string::npos);
         }},
        {"drawn over what the same flush drew",
         [&bell, &rules](Output& out) {
             rules(out);
             setColor(out, 2, 0);
             gotoXY(out, 50, 12);
             writeText(out, "XXXXXXXX");
             bell(out, 50, 12);
             gotoXY(out, 1, 20);
         },
         [](const std::string& bytes) {
             EXPECT_NE(bytes.find("XXXXXXXX\x1b[8D\x1b[1;33mBell"), std::string::npos) << bytes;
         }},
        {"drawn over by the same flush",
         [&bell, &rules](Output& out) {
             rules(out);
             bell(out, 50, 12);
             setColor(out, 2, 0);
             gotoXY(out, 52, 12);
             writeText(out, "XXXXXXXX");
             gotoXY(out, 1, 20);
         },
         [](const std::string& bytes) {
             EXPECT_NE(bytes.find("\x1e \x1b[0;32;40m\x1b[12;52HXXXXXXXX"), std::string::npos)
                 << bytes;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool passing : {false, true}) {
            SCOPED_TRACE(passing ? "a terminal that passes over the glyph" : "an ANSI-BBS one");
            const Drawn tracked = drawAfter(true, screen, c.steps, passing);
            const Drawn full = drawAfter(false, screen, c.steps, passing);
            c.check(tracked.bytes);
            expectSameScreen(full, tracked);
        }
    }
}

// A bell among other bytes rings where it stands, the screen drawn so far before
// it: such a drawing goes as it was done.
TEST(Redraw, ABellInsideATextRingsAfterWhatCameBeforeIt) {
    const auto blank = [](Output& out) {
        setColor(out, 7, 0);
        clearScreen(out);
    };
    const Drawn tracked = drawAfter(true, blank, [](Output& out) {
        gotoXY(out, 5, 5);
        writeText(out, "Win\a!");
        gotoXY(out, 5, 5);
        writeText(out, "    ");
    });
    EXPECT_EQ(tracked.bytes, "\x1b[5;5HWin\a!\x1b[4D    ");
}

// A bell rung while a screen is drawn after a clear: the caller sees the screen
// as far as it was drawn when the bell rings.
TEST(Redraw, ABellShowsTheScreenDrawnSoFar) {
    CallerOutput caller;
    Output& out = caller.out;
    test::MemoryLine& line = caller.line;
    setColor(out, 7, 0);
    clearScreen(out);
    gotoXY(out, 5, 5);
    writeText(out, "Win");
    writeText(out, "\a");
    gotoXY(out, 5, 6);
    writeText(out, "More");
    flushOutput(out);
    const std::string& bytes = line.sent();
    const std::size_t bell = bytes.find('\a');
    ASSERT_NE(bell, std::string::npos) << bytes;
    helpers::VtScreen vt(80, 25, helpers::VtEncoding::cp437);
    vt.feed(bytes.substr(0, bell + 1));
    EXPECT_EQ(vt.textAt(5, 5, 3), "Win");
    EXPECT_EQ(vt.textAt(5, 6, 4), "    ");
    vt.feed(bytes.substr(bell + 1));
    EXPECT_EQ(vt.textAt(5, 6, 4), "More");
}

// Screens drawn one after another without a wait (keys typed ahead) are not held
// back without end: the caller gets bytes before the next flush, and the last
// screen at it.
TEST(Redraw, ScreensDrawnWithoutAWaitAreNotHeldBackWithoutEnd) {
    CallerOutput caller;
    for (int i = 0; i < 40; ++i) {
        clearScreen(caller.out);
        gotoXY(caller.out, 1, 2);
        writeText(caller.out, std::string(700, static_cast<char>('a' + i % 26)));
    }
    EXPECT_FALSE(caller.out.lineBuffer.empty() && caller.line.sent().empty());
    flushOutput(caller.out);
    helpers::VtScreen vt(80, 25, helpers::VtEncoding::cp437);
    vt.feed(caller.line.sent());
    EXPECT_EQ(vt.textAt(1, 2, 3), "nnn");
    EXPECT_EQ(vt.textAt(1, 1, 3), "   ");
}

// Bit 3 of the background number lands on the blink bit of the attribute: 9 is blue 1 plus 8,
// giving 0x9F and a 5 in the sequence. backgroundColor returns the 9, not the 1.
TEST_F(Remote, ABrightBackgroundBlinks) {
    setColor(out, 15, 9);
    EXPECT_EQ(sent(), "\033[0;5;1;37;44m");
    EXPECT_EQ(textAttribute(console), 0x9F);
    EXPECT_EQ(foregroundColor(console), 15);
    EXPECT_EQ(backgroundColor(console), 9);
}

TEST_F(Remote, SavedColoursGiveTheAttributeBackExactly) {
    for (int a = 0; a < 256; ++a) {
        localWrite(console, colorSequence(static_cast<std::uint8_t>(a)));
        const int fg = foregroundColor(console);
        const int bg = backgroundColor(console);
        // Changes the attribute in between, so that the next setColor has to rebuild it from the
        // two numbers alone. For 0x9F these are 15 and 9.
        setColor(out, 7, 0);
        setColor(out, fg, bg);
        ASSERT_EQ(textAttribute(console), a);
    }
}

TEST_F(Remote, GotoXYSendsRowFirst) {
    gotoXY(out, 10, 5);
    EXPECT_EQ(sent(), "\033[5;10H");
    EXPECT_EQ(console.window.column(), 10);
    EXPECT_EQ(console.window.row(), 5);
}

TEST_F(Remote, WriteIntegerHasNoPadding) {
    // The numbers follow each other with nothing between them, so -42 and 0 read as -420. The last
    // two are the ends of the 16-bit range.
    writeInteger(out, -42);
    writeInteger(out, 0);
    writeInteger(out, 32767);
    writeInteger(out, -32768);
    EXPECT_EQ(sent(),
              "-420"
              "32767"
              "-32768");
}

TEST_F(Remote, ClearScreenClearsAndRedrawsTheStatusLine) {
    int redraws = 0;
    out.redrawStatusLine = [&redraws] { ++redraws; };
    writeText(out, "text");
    clearScreen(out);
    // The home after the clear: a terminal whose clear leaves the cursor where it
    // was starts at the top left as well.
    EXPECT_EQ(sent(), "text\033[2J\033[H");
    EXPECT_EQ(console.video.character(1, 1), ' ');
    EXPECT_EQ(redraws, 1);
    // The caller's cursor is known to be there: what is drawn next moves from it.
    gotoXY(out, 1, 1);
    writeText(out, "a");
    gotoXY(out, 5, 1);
    writeText(out, "b");
    EXPECT_EQ(sent(), "text\033[2J\033[Ha\033[3Cb");
}

// The console neither clears nor moves: the sequence is not acted on there, and the text is not
// shown.
TEST_F(Remote, SendTextReachesTheCallerOnly) {
    sendText(out, "\033[2Jcaller");
    EXPECT_EQ(sent(), "\033[2Jcaller");
    EXPECT_EQ(console.video.character(1, 1), ' ');
    EXPECT_EQ(console.window.column(), 1);
}

TEST_F(Remote, WithoutAnsiColoursAndMovesAreSkippedOnBothSides) {
    // The console skips the colour and the move as well, so the sysop's screen does not show a
    // layout the caller lacks.
    call.ansiEnabled = false;
    console.window.moveTo(3, 3);
    setColor(out, 14, 1);
    gotoXY(out, 10, 5);
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(textAttribute(console), 0x07);
    EXPECT_EQ(console.window.column(), 3);

    writeLine(out, "x");
    EXPECT_EQ(sent(), "x\r\n");
    clearSent();

    clearScreen(out);
    // A caller without ANSI gets a form feed as the clear, in place of \033[2J.
    EXPECT_EQ(sent(), "\f");
    EXPECT_EQ(console.video.character(1, 3), ' ');
    EXPECT_EQ(console.window.row(), 1);
}

TEST_F(Remote, WithoutAnsiSequencesInsideTextsStillGoThrough) {
    // The setting governs the sequences that setColor, gotoXY, writeLine and clearScreen make.
    // writeText does not filter the ones in its text, and the console acts on them too.
    call.ansiEnabled = false;
    writeText(out, "\033[1;33mgold");
    EXPECT_EQ(sent(), "\033[1;33mgold");
    EXPECT_EQ(textAttribute(console), 0x0E);
}

TEST(LocalCall, SendsNothingAndShowsEverything) {
    test::MemoryLine line;
    DoorOutput host{&line};  // baudRate 0
    Output& out = host.out;
    Console& console = host.console;
    setColor(out, 14, 0);
    gotoXY(out, 5, 2);
    writeLine(out, "local");
    writeInteger(out, 7);
    clearScreen(out);
    writeText(out, "after");
    flushOutput(out);
    EXPECT_EQ(line.sent(), "");
    EXPECT_EQ(console.video.character(1, 1), 'a');
    EXPECT_EQ(console.video.attribute(1, 1), 0x0E);
}

TEST(RemoteCallWithoutAPort, SendsNothingAndStillShows) {
    DoorOutput host;
    host.call.baudRate = 9600;
    Output& out = host.out;
    Console& console = host.console;
    setColor(out, 10, 0);
    writeLine(out, "no port");
    EXPECT_EQ(console.video.character(1, 1), 'n');
    EXPECT_EQ(console.video.attribute(1, 1), 0x0A);
}

// A caller's line that counts what is asked of it. Each send takes as many bytes
// as the next entry of `rooms` says (everything once the script is used up, or
// nothing at all when `stuck`).
class ScriptedLine final : public platform::Line {
  public:
    int pollDescriptor() const override { return -1; }
    std::size_t receive(char*, std::size_t) override { return 0; }
    std::size_t send(std::string_view bytes) override {
        ++sends;
        std::size_t room = stuck ? 0 : bytes.size();
        if (!rooms.empty()) {
            room = std::min(rooms.front(), bytes.size());
            rooms.erase(rooms.begin());
        }
        received.append(bytes.substr(0, room));
        return room;
    }
    bool carrier() override { return true; }

    std::vector<std::size_t> rooms;
    bool stuck = false;
    int sends = 0;
    // Holds what was taken, not what was offered: a refused byte appears here only if it is sent
    // again.
    std::string received;
};

class CallerLine : public ::testing::Test {
  protected:
    CallerLine() { call.baudRate = 2400; }
    ScriptedLine line;
    DoorOutput host{&line};
    DoorCall& call = host.call;
    Console& console = host.console;
    Output& out = host.out;
};

TEST_F(CallerLine, BytesCollectUntilAFlushAndThenGoInOneSend) {
    setColor(out, 14, 1);
    gotoXY(out, 10, 5);
    writeLine(out, "Bet?");
    writeInteger(out, -42);
    EXPECT_EQ(line.sends, 0) << "nothing is sent byte by byte";
    flushOutput(out);
    EXPECT_EQ(line.sends, 1);
    // A line end on row 5 scrolls nothing: no grey, and the colour stays.
    EXPECT_EQ(line.received, "\033[0;1;33;44m\033[5;10HBet?\r\n-42");
    EXPECT_TRUE(out.lineBuffer.empty());
    flushOutput(out);
    EXPECT_EQ(line.sends, 1) << "an empty buffer costs no call";
}

// A buffer that fills goes at once, with the whole of the step that filled it in
// the same write: no write ends inside a step's bytes.
TEST_F(CallerLine, AFullBufferIsHandedOnAtOnceInOrder) {
    const std::string first(kLineBufferBytes - 3, 'a');
    sendText(out, first);
    EXPECT_EQ(line.sends, 0) << "a buffer not yet full waits for the flush";
    std::string text;
    for (std::size_t i = 0; i < kLineBufferBytes + 10; ++i)
        text += static_cast<char>('a' + i % 26);
    sendText(out, text);
    EXPECT_EQ(line.sends, 1);
    EXPECT_EQ(line.received, first + text);
    flushOutput(out);
    EXPECT_EQ(line.sends, 1) << "nothing was left for the flush";
}

TEST_F(CallerLine, WithoutALineNothingIsKeptForLater) {
    host.door.detachLine();
    writeText(out, "no port");
    EXPECT_TRUE(out.lineBuffer.empty());
    host.door.attachLine(line);
    flushOutput(out);
    EXPECT_EQ(line.sends, 0);
}

}  // namespace
}  // namespace zentar::door
