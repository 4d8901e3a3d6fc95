// Chat between the sysop and the caller, on a manual clock with the caller on a
// line in memory: what each side types, how words wrap at the right margin, what
// ends a chat and what does not, and the game's screen painted back afterwards.

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>

#include "door/call_limits.hpp"
#include "door/chat.hpp"
#include "door/door.hpp"
#include "door/door_test_support.hpp"
#include "door/repaint.hpp"
#include "door/text_attribute.hpp"
#include "helpers/program_ending.hpp"
#include "platform/line.hpp"
#include "platform/wakeup.hpp"
#include "testing/memory_line.hpp"
#include "testing/typed_keys.hpp"

namespace zentar::door {
namespace {

using namespace test_door;

constexpr const char* kF10 = "\x1b[21~";
// A lone ESC ends the chat once its key delay has run out (the waiter moves the
// clock on by that delay).
constexpr const char* kEscape = "\x1b";

struct RemoteChat {
    explicit RemoteChat(bool ansi = true) {
        helpers::attachCaller(door, line);
        // Every colour in full, so that the expectations can name each one by its
        // sequence; what the caller sees is the same either way (CallerScreens).
        door.out.caller.setTracking(false, true);
        door.call.ansiEnabled = ansi;
        startCall(door);
    }
    DoorFixture f;
    Door& door = f.door;
    test::MemoryLine line;

    // Everything the caller received so far.
    std::string sent() {
        flushOutput(door.out);
        return line.sent();
    }
    // Runs the chat; `during` is scheduled first (keys typed, the carrier...).
    void chat() { chatMode(door); }
    // Calls `look` once, as the wait of the chat's closing pause begins: the
    // first wait after "Chat mode ended" reached the caller, before the repaint.
    void inClosingPause(std::function<void()> look) {
        f.waiter.onWait = [this, look = std::move(look)](int) {
            if (line.sent().find("Chat mode ended") == std::string::npos) return;
            f.waiter.onWait = nullptr;
            look();
        };
    }
};

std::string repeated(const std::string& word, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += word;
    return text;
}

TEST(Chat, EntersAndEndsWithItsMessagesAndAPauseBeforeTheRepaint) {
    RemoteChat c;
    test::typeKeys(c.door.keyboard, kEscape);
    c.chat();
    const std::string sent = c.sent();
    const std::string magenta = colorSequence(13);
    // setColor 13, an empty line, the message, an empty line.
    const std::string lineEnd = colorSequence(7) + "\r\n" + magenta;
    EXPECT_NE(sent.find(magenta + lineEnd + "Chat mode entered.........." + lineEnd + lineEnd),
              std::string::npos)
        << sent;
    const std::size_t ended = sent.find("Chat mode ended..........");
    ASSERT_NE(ended, std::string::npos);
    EXPECT_LT(sent.find("Chat mode entered"), ended);
    EXPECT_FALSE(c.door.chatActive);
}

// The closing pause lasts its second while both sides read the message. A key
// typed meanwhile, by either side, is kept for the game in its order; the
// sysop's time keys are carried out at once, as in any wait; a stop signal, a
// hang-up or the sysop's F9 ends the call at once, without the repaint.
TEST(Chat, TheClosingPauseKeepsWhatIsTypedAndEndsAtOnceForAStop) {
    struct Case {
        const char* name;
        std::function<void(RemoteChat&)> act;
        platform::WaitResult woke;
        bool ends;
    };
    const Case cases[] = {
        {"typed keys",
         [](RemoteChat& c) {
             test::typeKeys(c.door.keyboard, std::string("s") + kF7);
             c.line.type("c");
         },
         platform::WaitResult{.consoleReady = true, .lineReady = true}, false},
        {"a hang-up", [](RemoteChat& c) { c.line.dropCarrier(); },
         platform::WaitResult{.lineHangUp = true}, true},
        {"SIGTERM", [](RemoteChat&) { std::raise(SIGTERM); }, platform::WaitResult{.wakeup = true},
         true},
        {"F9", [](RemoteChat& c) { test::typeKeys(c.door.keyboard, kF9); },
         platform::WaitResult{.consoleReady = true}, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        RemoteChat c;
        platform::SignalWakeup wakeup;
        ASSERT_TRUE(wakeup.installed());
        c.door.wakeup = &wakeup;
        const int limit = c.door.call.timeLimitMinutes;
        test::typeKeys(c.door.keyboard, kEscape);
        std::int64_t pausedAt = -1;
        std::size_t sentBefore = 0;
        c.inClosingPause([&] {
            pausedAt = c.f.clock.steadyMilliseconds();
            sentBefore = c.line.sent().size();
            c.f.waiter.after(
                300, [&] { k.act(c); }, k.woke);
        });
        const auto end = helpers::endingOf([&] { c.chat(); });
        ASSERT_GE(pausedAt, 0) << "no closing pause";
        EXPECT_EQ(end.has_value(), k.ends);
        if (k.ends) {
            EXPECT_EQ(end->exitCode, 0);
            EXPECT_EQ(c.f.clock.steadyMilliseconds() - pausedAt, 300) << "ended at once";
            EXPECT_EQ(c.line.sent().size(), sentBefore) << "no repaint";
            continue;
        }
        EXPECT_EQ(c.f.clock.steadyMilliseconds() - pausedAt, 1000) << "the whole pause";
        EXPECT_EQ(c.door.call.timeLimitMinutes, limit + 5) << "F7 carried out";
        const std::string after = c.sent().substr(sentBefore);
        EXPECT_EQ(after.find(colorSequence(15) + "s"), std::string::npos) << "not the chat's";
        EXPECT_EQ(after.find(colorSequence(11) + "c"), std::string::npos) << "not the chat's";
        EXPECT_EQ(readKey(c.door), 's');
        EXPECT_EQ(readKey(c.door), 'c');
    }
}

// No limit acts in a chat, and the chat's end starts the inactivity afresh: a
// caller who holds the output with XOFF in a long chat, and while the game is
// painted back after it, is not ended for the minutes the chat took.
TEST(Chat, ALongChatCountsAsNoInactivityForASendHeldInItOrAfterIt) {
    RemoteChat c;
    c.f.waiter.after(1'000, [&] { c.line.type("\x13"); });
    c.f.waiter.after(5'000, [&] { test::typeKeys(c.door.keyboard, "hello"); });
    c.f.waiter.after(
        300'000, [&] { c.line.type("\x11"); }, platform::WaitResult{.lineReady = true});
    c.f.waiter.after(
        595'000, [&] { c.line.type("\x13"); }, platform::WaitResult{.lineReady = true});
    c.f.waiter.after(
        600'000, [&] { test::typeKeys(c.door.keyboard, kEscape); },
        platform::WaitResult{.consoleReady = true});
    c.f.waiter.after(
        700'000, [&] { c.line.type("\x11"); }, platform::WaitResult{.lineReady = true});
    EXPECT_TRUE(helpers::returns([&] { c.chat(); })) << "ended by a limit";
    EXPECT_NE(c.sent().find("Chat mode ended"), std::string::npos);
}

// A chat that outlasts the caller's time, and the caller's XOFF during its
// closing pause: the game's screen painted back is longer than the line buffer,
// so it is held part way. The time limit acts at readKey's next wait, once the
// caller has let the whole screen through, wherever the buffer happened to fill;
// a caller who never lets it go is ended by the inactivity limit, counted from
// the chat's end, rather than holding the node.
TEST(Chat, ATimeLimitRunOutInAChatWaitsForTheWholeRepaintHeldOrNot) {
    struct Case {
        const char* name;
        std::int64_t xonAfterMs;  // after the XOFF; -1: never
        std::string_view message;
        bool wholeRepaint;
    };
    const Case cases[] = {
        {"let go", 2'000, kTimeExpiredMessage, true},
        {"held and left", -1, kInactivityMessage, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        RemoteChat c;
        Output& out = c.door.out;
        // A colour for every cell: the repaint is several line buffers long.
        for (int row = 1; row <= 22; ++row) {
            gotoXY(out, 1, row);
            for (int column = 1; column <= 80; ++column) {
                setColor(out, column % 2 == 0 ? 10 : 12, 0);
                writeText(out, "x");
            }
        }
        gotoXY(out, 1, 23);
        writeText(out, "LASTROW");
        c.sent();
        c.line.clearSent();
        c.door.call.timeLimitMinutes = 3;
        c.f.waiter.after(
            5 * 60'000, [&] { test::typeKeys(c.door.keyboard, kEscape); },
            platform::WaitResult{.consoleReady = true});
        std::int64_t chatEnded = -1;
        c.inClosingPause([&] {
            chatEnded = c.f.clock.steadyMilliseconds();
            c.f.waiter.after(
                500, [&] { c.line.type("\x13"); }, platform::WaitResult{.lineReady = true});
            if (k.xonAfterMs < 0) return;
            c.f.waiter.after(
                500 + k.xonAfterMs, [&] { c.line.type("\x11"); },
                platform::WaitResult{.lineReady = true});
        });
        const auto end = helpers::endingOf([&] {
            c.chat();
            readKey(c.door);
        });
        ASSERT_TRUE(end.has_value()) << "no limit ended the call";
        EXPECT_EQ(end->exitCode, 0);
        const std::string sent = c.line.sent();
        const std::size_t message = sent.find(k.message);
        ASSERT_NE(message, std::string::npos)
            << sent.substr(sent.size() > 200 ? sent.size() - 200 : 0);
        EXPECT_EQ(sent.find("LASTROW") < message, k.wholeRepaint);
        if (!k.wholeRepaint) {
            // Counted from the chat's end, then the notice's pause of a second.
            ASSERT_GE(chatEnded, 0);
            const std::int64_t heldFor = c.f.clock.steadyMilliseconds() - chatEnded;
            EXPECT_GE(heldFor, kInactivityMs) << "ended before the inactivity limit";
            EXPECT_LE(heldFor, kInactivityMs + 2'000) << "held past the inactivity limit";
        }
    }
}

TEST(Chat, EachSideTypesInItsOwnColourOnBothScreens) {
    RemoteChat c;
    test::typeKeys(c.door.keyboard, "s");
    c.line.type("c");
    c.f.waiter.after(100, [&] { test::typeKeys(c.door.keyboard, kEscape); });
    c.chat();
    const std::string sent = c.sent();
    EXPECT_NE(sent.find(colorSequence(15) + "s"), std::string::npos) << "the sysop in white";
    EXPECT_NE(sent.find(colorSequence(11) + "c"), std::string::npos) << "the caller in light cyan";
    // The sysop's key came first: the console is served before the caller.
    EXPECT_LT(sent.find(colorSequence(15) + "s"), sent.find(colorSequence(11) + "c"));
}

TEST(Chat, EnterFromEitherSideGivesAnEmptyLine) {
    for (const bool fromSysop : {true, false}) {
        SCOPED_TRACE(fromSysop ? "sysop" : "caller");
        RemoteChat c;
        test::typeKeys(c.door.keyboard, "Q");
        if (fromSysop) {
            test::typeKeys(c.door.keyboard, "\rZ");
        } else {
            c.f.waiter.after(10, [&] { c.line.type("\r"); });
            c.f.waiter.after(20, [&] { test::typeKeys(c.door.keyboard, "Z"); });
        }
        c.f.waiter.after(100, [&] { test::typeKeys(c.door.keyboard, kEscape); });
        test::typeKeys(c.door.keyboard, "");
        // Look at the console before the repaint: stop at the pause.
        std::string console;
        c.inClosingPause([&] {
            for (int row = 1; row <= 23; ++row)
                console += rowText(c.door.console.video, row) + "\n";
        });
        c.chat();
        const std::size_t a = console.find("Q");
        const std::size_t b = console.find("Z");
        ASSERT_NE(a, std::string::npos) << console;
        ASSERT_NE(b, std::string::npos) << console;
        // Q, then one empty row, then Z at the start of the row after it.
        EXPECT_EQ(b - (a - a % 81), 2u * 81) << console;
    }
}

TEST(Chat, OnlyTheSysopsEscapeEndsItTheCallersIsEchoed) {
    RemoteChat c;
    c.line.type("\x1b");
    c.f.waiter.after(50, [&] { c.line.type("x"); });
    c.f.waiter.after(5000, [&] { test::typeKeys(c.door.keyboard, kEscape); });
    c.chat();
    const std::string sent = c.sent();
    EXPECT_NE(sent.find(colorSequence(11) + "\x1b" + colorSequence(11) + "x"), std::string::npos)
        << "the caller's ESC is written like any other key";
    EXPECT_GE(c.f.clock.steadyMilliseconds(), 5000) << "the chat went on after it";
}

TEST(Chat, NoLimitActsDuringAChatAndTheStatusLineIsRedrawnEachMinute) {
    RemoteChat c;
    c.door.call.timeLimitMinutes = 3;
    // Twenty minutes without a key from anybody, far past both limits.
    c.f.waiter.after(20 * 60 * 1000, [&] { test::typeKeys(c.door.keyboard, kEscape); });
    c.chat();
    EXPECT_NE(columnOf(c.door.console.video, 25, "Time Left :-17"), 0)
        << rowText(c.door.console.video, 25);
    // The chat slept a minute at a time: no spinning, no wait longer than the
    // minute of the status line.
    for (const int timeout : c.f.waiter.timeouts())
        EXPECT_LE(timeout, 61000);
    EXPECT_LE(c.f.waiter.timeouts().size(), 25u);
}

TEST(Chat, ACallerWhoHangsUpEndsTheCall) {
    RemoteChat c;
    c.f.waiter.after(30000, [&] { c.line.dropCarrier(); });
    EXPECT_EQ(helpers::exitCodeOf([&] { c.chat(); }), 0);
    EXPECT_LE(c.f.clock.steadyMilliseconds(), 31000);
    EXPECT_EQ(c.sent().find("Chat mode ended"), std::string::npos);
}

TEST(Chat, F10DuringAChatDoesNothingAndF9EndsTheCall) {
    RemoteChat c;
    test::typeKeys(c.door.keyboard, kF10);
    test::typeKeys(c.door.keyboard, kF9);
    EXPECT_EQ(helpers::exitCodeOf([&] { c.chat(); }), 0);
    const std::string sent = c.sent();
    EXPECT_EQ(sent.find("Chat mode entered"), sent.rfind("Chat mode entered")) << "no second chat";
}

TEST(Chat, F10FromReadKeyOpensTheChatAndTheWaitGoesOn) {
    RemoteChat c;
    test::typeKeys(c.door.keyboard, kF10);
    test::typeKeys(c.door.keyboard, "h");
    c.f.waiter.after(100, [&] { test::typeKeys(c.door.keyboard, kEscape); });
    c.f.waiter.after(5000, [&] { c.line.type("g"); });
    EXPECT_EQ(readKey(c.door), 'g') << "chat keys never reach the game";
    EXPECT_NE(c.sent().find("Chat mode ended"), std::string::npos);
}

TEST(Chat, TheCallersBytesNeverOpenAChatOrTheShell) {
    RemoteChat c;
    const std::string keys = std::string(kF10) + "\x1b" + "d";
    c.line.type(keys);
    for (const char expected : keys)
        EXPECT_EQ(readKey(c.door), expected);
    EXPECT_FALSE(c.door.chatActive);
    const std::string sent = c.sent();
    EXPECT_EQ(sent.find("Chat mode"), std::string::npos);
    EXPECT_EQ(sent.find("dropped to DOS"), std::string::npos);
}

TEST(Chat, AltDDuringAChatComesBackToTheChat) {
    // Without a console terminal the shell has nowhere to run: it returns at once,
    // and the chat's own screen is painted again.
    RemoteChat c;
    test::typeKeys(c.door.keyboard,
                   "Q\x1b"
                   "dZ");
    c.f.waiter.after(100, [&] { test::typeKeys(c.door.keyboard, kEscape); });
    std::string console;
    c.inClosingPause([&] {
        for (int row = 1; row <= 23; ++row)
            console += rowText(c.door.console.video, row) + "\n";
    });
    c.chat();
    const std::string sent = c.sent();
    const std::size_t dropped = sent.find("Your sysop has dropped to DOS.....");
    ASSERT_NE(dropped, std::string::npos) << sent;
    EXPECT_NE(sent.find("Chat mode entered", dropped), std::string::npos)
        << "the chat's screen painted again after the shell";
    EXPECT_NE(console.find("Chat mode entered"), std::string::npos) << console;
    EXPECT_NE(console.find("QZ"), std::string::npos) << "typing goes on where it was\n" << console;
    EXPECT_EQ(console.find("dropped to DOS"), std::string::npos);
}

// The sysop's row of typing, as the console shows it, and what the caller got.
struct WrapCase {
    const char* name;
    std::string typed;   // typed from column 1
    std::string row1;    // the first row afterwards, trailing blanks cut
    std::string row2;    // the second row
    std::string caller;  // a piece of what the caller received
};

std::string trimmed(std::string row) {
    row.erase(row.find_last_not_of(' ') + 1);
    return row;
}

TEST(ChatPutChar, TheEightiethCharacterWrapsTheUnfinishedWordOnBothScreens) {
    const std::string words = repeated("abcd ", 15) + "wxyz";  // 79 characters
    const std::string solid(79, 'q');
    const std::string blankFirst = " " + std::string(78, 'r');
    const WrapCase cases[] = {
        {"a word moves down", words + "!", trimmed(repeated("abcd ", 15)), "wxyz!",
         "\b \b\b \b\b \b\b \b " + colorSequence(7) + "\r\n" + colorSequence(7) + "wxyz!"},
        {"no blank wraps plainly", solid + "z", solid + "z", "", solid + "z"},
        {"a blank in cell 1 counts as none", blankFirst + "z", blankFirst + "z", "",
         blankFirst + "z"},
        {"a blank in column 80 is written as it is", words + " ", words, "", words + " "},
    };
    for (const WrapCase& w : cases) {
        SCOPED_TRACE(w.name);
        RemoteChat c;
        // From column 1 of row 1, colour as the chat sets it.
        c.door.console.window.moveTo(1, 1);
        for (const char ch : w.typed) {
            if (ch == ' ') {
                writeText(c.door.out, " ");
            } else {
                chatPutChar(c.door, ch);
            }
        }
        EXPECT_EQ(trimmed(rowText(c.door.console.video, 1)), w.row1);
        EXPECT_EQ(trimmed(rowText(c.door.console.video, 2)), w.row2);
        EXPECT_NE(c.sent().find(w.caller), std::string::npos) << c.sent();
    }
}

TEST(ChatRepaint, BothScreensGetTheGameBackWithTheCursorAndColour) {
    RemoteChat c;
    Output& out = c.door.out;
    setColor(out, 14, 1);
    gotoXY(out, 1, 1);
    writeText(out, "Top row");
    setColor(out, 10, 0);
    gotoXY(out, 5, 22);
    writeText(out, "Near the bottom");
    setColor(out, 12, 0);
    gotoXY(out, 70, 23);
    writeText(out, "LASTCELLS");  // columns 70-78 are sent, 79 and 80 are not
    setColor(out, 3, 0);
    gotoXY(out, 12, 7);
    const auto before = c.door.console.video.bytes;
    c.sent();
    c.line.clearSent();

    test::typeKeys(c.door.keyboard, "hello\r");
    c.line.type("hi there");
    c.f.waiter.after(100, [&] { test::typeKeys(c.door.keyboard, kEscape); });
    std::size_t repaintStarts = 0;
    c.inClosingPause([&] { repaintStarts = c.sent().size(); });
    c.chat();
    const std::string repaint = c.sent().substr(repaintStarts);

    for (int row = 1; row <= 23; ++row) {
        const int columns = row == 23 ? 78 : 80;
        for (int column = 1; column <= columns; ++column) {
            const auto at = platform::VideoMemory::offset(column, row);
            ASSERT_EQ(c.door.console.video.bytes[at], before[at]) << column << "," << row;
            ASSERT_EQ(c.door.console.video.bytes[at + 1], before[at + 1]) << column << "," << row;
        }
    }
    EXPECT_EQ(c.door.console.window.column(), 12);
    EXPECT_EQ(c.door.console.window.row(), 7);
    EXPECT_EQ(textAttribute(c.door.console), 3);
    // What the caller got: the colour, a clear that homes the cursor, the first colour, then
    // each colour once where it changes (the blanks of attribute 7 first need one, as 7 differs
    // from the starting 0), then the colour, " \b" and the cursor.
    const std::string start = colorSequence(3) + "\x1b[2J\x1b[H" + colorSequence(0x1E) + "Top row" +
                              colorSequence(7) + " ";
    EXPECT_EQ(repaint.substr(0, start.size()), start);
    EXPECT_NE(repaint.find(colorSequence(0x0C) + "LASTCELLS"), std::string::npos);
    const std::string end = colorSequence(3) + " \b\x1b[7;12H";
    ASSERT_GE(repaint.size(), end.size());
    EXPECT_EQ(repaint.substr(repaint.size() - end.size()), end);
    EXPECT_EQ(repaint.find("hello"), std::string::npos);
}

TEST(ChatRepaint, WithoutAnsiAFormFeedAndThePlainCharacters) {
    RemoteChat c(false);
    writeText(c.door.out, "Plain game screen");
    c.sent();
    c.line.clearSent();
    test::typeKeys(c.door.keyboard, "typed\r");
    c.f.waiter.after(100, [&] { test::typeKeys(c.door.keyboard, kEscape); });
    std::size_t repaintStarts = 0;
    c.inClosingPause([&] { repaintStarts = c.sent().size(); });
    c.chat();
    const std::string repaint = c.sent().substr(repaintStarts);
    ASSERT_EQ(repaint.size(), 1u + 1838u + 2u);  // form feed, the cells, " \b"
    EXPECT_EQ(repaint[0], '\f');
    EXPECT_EQ(repaint.substr(1, 17), "Plain game screen");
    EXPECT_EQ(repaint.find('\x1b'), std::string::npos);
    EXPECT_EQ(repaint.substr(repaint.size() - 2), " \b");
}

}  // namespace
}  // namespace zentar::door
