// Chat and the shell as the sysop and the caller see them: the kit driver in a
// pseudo-terminal (the console) with the caller on a second one, both screens
// read by libvterm. F10 and Alt-D as a terminal sends them, words wrapped on
// both screens, the game's screen painted back, the command processor given
// the console terminal, and hang-ups during either.

#include <gtest/gtest.h>
#include <termios.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "door/text_attribute.hpp"
#include "helpers/pty_session.hpp"
#include "helpers/system_call_wait.hpp"
#include "helpers/temp_dir.hpp"

namespace zentar::helpers {
namespace {

constexpr const char* kDriver = ZENTAR_TOOLS_DIR "/door_kit_driver";
constexpr const char* kF10 = "\x1b[21~";
constexpr const char* kAltD =
    "\x1b"
    "d";
constexpr int kWaitMs = 10'000;

// The kit driver with a caller on the line, from a DOOR.SYS of "CAL LER".
struct CallerDoor {
    explicit CallerDoor(bool ansi = true, std::vector<std::string> environment = {},
                        std::string workingDirectory = {}) {
        dir.write("DOOR.SYS",
                  "COM1:\r\n2400\r\n8\r\n1\r\nN\r\nY\r\nY\r\nY\r\nY\r\nCAL LER\r\nCITY\r\nPHONE\r\n"
                  "PHONE2\r\nPASS\r\n50\r\n16\r\n17\r\n18\r\n44\r\n" +
                      std::string(ansi ? "GR" : "NG") + "\r\n");
        dir.write("door.cfg",
                  "GAP\r\n" + dir.path().string() + "\r\nThe BBS\r\nThe Sysop\r\n0\r\n");
        PtyOptions o;
        o.arguments = {kDriver, dir.file("door.cfg").string(), "--line", "{line}"};
        o.callerLine = true;
        o.environment = std::move(environment);
        o.workingDirectory = std::move(workingDirectory);
        session = std::make_unique<PtySession>(o);
        EXPECT_TRUE(s().waitForLineText("ready", kWaitMs)) << s().line().screenText();
        EXPECT_TRUE(s().waitForText("ready", kWaitMs)) << s().console().screenText();
    }
    PtySession& s() { return *session; }

    // Both screens show `text` in some row.
    bool bothShow(const std::string& text, int timeoutMs = kWaitMs) {
        return s().waitUntil(
            [&] { return s().console().findRow(text) != 0 && s().line().findRow(text) != 0; },
            timeoutMs);
    }
    void openChat() {
        s().sendKeys(kF10);
        ASSERT_TRUE(bothShow("Chat mode entered..........")) << s().console().screenText();
    }
    void endChat() {
        s().sendKeys("\x1b");
        ASSERT_TRUE(bothShow("Chat mode ended..........")) << s().console().screenText();
        // The repaint after the pause: the game's screen, the chat gone.
        ASSERT_TRUE(s().waitUntil(
            [&] {
                return s().console().findRow("Chat mode") == 0 &&
                       s().line().findRow("Chat mode") == 0;
            },
            kWaitMs))
            << s().console().screenText();
    }

    TempDir dir;
    std::unique_ptr<PtySession> session;
};

std::string screens(PtySession& s) {
    return "console:\n" + s.console().screenText() + "\nline:\n" + s.line().screenText();
}

std::string repeated(const std::string& word, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += word;
    return text;
}

TEST(ChatEndToEnd, WordsWrapOnBothScreensAndTheGameComesBack) {
    CallerDoor door;
    PtySession& s = door.s();
    door.openChat();

    // 79 characters of words, then an 80th: the unfinished word moves down.
    s.sendKeys(repeated("abcd ", 15) + "wxyz!");
    ASSERT_TRUE(door.bothShow("wxyz!")) << screens(s);
    for (const VtScreen* screen : {&s.console(), &s.line()}) {
        const int row = screen->findRow("wxyz!");
        EXPECT_EQ(screen->findInRow(row, "wxyz!"), 1) << screen->screenText();
        EXPECT_EQ(screen->rowText(row - 1), repeated("abcd ", 15) + "     ")
            << screen->screenText();
    }
    // 79 characters without a blank, then one more: a plain wrap.
    s.sendKeys("\r" + std::string(79, 'q') + "Z");
    ASSERT_TRUE(door.bothShow(std::string(79, 'q') + "Z")) << screens(s);
    // Enter gives an empty line, from either side.
    s.sendKeys("\rSYSOP");
    ASSERT_TRUE(door.bothShow("SYSOP"));
    s.sendToLine("\rCALLER\x1b[7m");  // the caller's ESC starts a sequence on both screens
    ASSERT_TRUE(door.bothShow("CALLER"));
    for (const VtScreen* screen : {&s.console(), &s.line()}) {
        const int sysop = screen->findRow("SYSOP");
        const int caller = screen->findRow("CALLER");
        EXPECT_EQ(caller, sysop + 2) << screen->screenText();
        EXPECT_EQ(screen->rowText(sysop + 1), std::string(80, ' '));
        // SGR colours as the terminal reads them: ANSI white and cyan, bright.
        EXPECT_EQ(screen->cell(1, sysop).foreground, 7) << "the sysop types in white";
        EXPECT_TRUE(screen->cell(1, sysop).bold);
        EXPECT_EQ(screen->cell(1, caller).foreground, 6) << "the caller in light cyan";
        EXPECT_TRUE(screen->cell(1, caller).bold);
    }
    const std::string cyan = door::colorSequence(11);
    // The lone ESC leaves the caller's colour in doubt, so the cyan goes again in full.
    EXPECT_NE(s.lineBytes().find("\x1b" + cyan + "["), std::string::npos)
        << "the caller's ESC was echoed to the caller";

    door.endChat();
    for (const VtScreen* screen : {&s.console(), &s.line()}) {
        EXPECT_EQ(screen->findRow("Door kit driver"), 1) << screen->screenText();
        EXPECT_EQ(screen->findRow("Hello, CAL"), 2);
        EXPECT_EQ(screen->findRow("ready"), 3);
        EXPECT_EQ(screen->findRow("wxyz"), 0);
        EXPECT_EQ(screen->cell(1, 1).foreground, 3) << "the colours come back: yellow";
        EXPECT_TRUE(screen->cell(1, 1).bold);
        EXPECT_EQ(screen->cell(1, 1).background, 4) << "on blue";
        EXPECT_EQ(screen->cursorRow(), 4) << "the cursor where the game left it";
        EXPECT_EQ(screen->cursorColumn(), 1);
    }
    EXPECT_NE(s.console().findInRow(24, "CAL LER"), 0) << "the status line is back";
    // The game goes on where it waited, in its colour.
    s.sendToLine("x");
    ASSERT_TRUE(door.bothShow("key 120"));
    EXPECT_EQ(s.line().findRow("key 120"), 4);
    EXPECT_EQ(s.line().cell(1, 4).foreground, 7);
    s.sendKeys("\x1b[20~");
    const auto status = s.waitForExit(kWaitMs);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->exitCode, 0);
}

TEST(ChatEndToEnd, WithoutAnsiTheRepaintIsAFormFeedAndThePlainCharacters) {
    CallerDoor door(false);
    PtySession& s = door.s();
    door.openChat();
    s.sendKeys("plain words");
    ASSERT_TRUE(door.bothShow("plain words"));
    s.sendKeys("\x1b");
    ASSERT_TRUE(door.bothShow("Chat mode ended.........."));
    const std::size_t ended = s.lineBytes().find("Chat mode ended");
    ASSERT_TRUE(s.waitUntil(
        [&] {
            const std::size_t ff = s.lineBytes().find('\f', ended);
            return ff != std::string::npos && s.lineBytes().size() - ff >= 1 + 1838 + 2;
        },
        kWaitMs));
    const std::string repaint = s.lineBytes().substr(s.lineBytes().find('\f', ended));
    EXPECT_EQ(repaint.size(), 1u + 1838u + 2u);
    EXPECT_EQ(repaint.find('\x1b'), std::string::npos);
    EXPECT_EQ(repaint.substr(1, 15), "Door kit driver");
    EXPECT_EQ(s.line().findRow("Chat mode"), 0);
    EXPECT_EQ(s.line().findRow("Door kit driver"), 1);
}

TEST(ChatEndToEnd, ACallerWhoHangsUpDuringAChatEndsTheCallWithinASecond) {
    CallerDoor door;
    PtySession& s = door.s();
    door.openChat();
    s.hangUpLine();
    const auto status = s.waitForExit(1000);
    ASSERT_TRUE(status) << "still running a second after the hang-up";
    EXPECT_EQ(status->exitCode, 0);
    EXPECT_EQ(status->signal, 0);
    EXPECT_TRUE(s.consoleModeRestored());
}

// A command processor that writes down where and how it ran, then reads a line
// from the terminal (which needs a cooked terminal) before it ends.
struct ShellScript {
    ShellScript() {
        dir.write("shell.sh",
                  "#!/bin/sh\n"
                  "pwd > '" +
                      dir.file("cwd").string() +
                      "'\n"
                      "stty -a > '" +
                      dir.file("modes").string() +
                      "'\n"
                      "echo SHELL-RUNNING\n"
                      "read answer\n"
                      "echo \"$answer\" > '" +
                      dir.file("answer").string() +
                      "'\n"
                      // The sleep in the foreground; SLEEPING shows once it runs.
                      "if [ \"$answer\" = sleep ]; then (sleep 0.3; echo SLEEPING) & sleep 30; fi\n"
                      "if [ \"$answer\" = rmdir ]; then rmdir \"$PWD\"; fi\n"
                      "if [ \"$answer\" = stop ]; then kill -STOP $$; echo RESUMED; read x; fi\n");
        std::filesystem::permissions(dir.file("shell.sh"), std::filesystem::perms::owner_all);
    }
    std::string comspec() const { return "COMSPEC=" + dir.file("shell.sh").string(); }
    TempDir dir;
};

TEST(ShellEndToEnd, TheConsoleIsCookedWhileItRunsAndTheCallersKeysWaitInOrder) {
    ShellScript shell;
    TempDir work;
    CallerDoor door(true, {shell.comspec()}, work.path().string());
    PtySession& s = door.s();
    s.sendKeys(kAltD);
    ASSERT_TRUE(s.waitForText("SHELL-RUNNING", kWaitMs)) << s.console().screenText();
    EXPECT_NE(s.line().findRow("Your sysop has dropped to DOS....."), 0) << s.line().screenText();
    EXPECT_EQ(s.line().findRow("Type EXIT"), 0) << "for the console only";
    EXPECT_EQ(s.console().findRow("Type EXIT to return to the door....."), 1)
        << s.console().screenText();
    EXPECT_TRUE(s.console().cursorVisible());
    const auto modeInShell = s.consoleMode();
    ASSERT_TRUE(modeInShell);
    EXPECT_TRUE(modeInShell->c_lflag & ICANON) << "cooked while the shell runs";
    EXPECT_TRUE(modeInShell->c_lflag & ECHO);

    s.sendToLine("xy");  // the caller types while the sysop is away
    s.sendKeys("fine\r");
    ASSERT_TRUE(door.bothShow("key 120", kWaitMs)) << screens(s);
    ASSERT_TRUE(door.bothShow("key 121", kWaitMs)) << screens(s);
    EXPECT_LT(s.line().findRow("key 120"), s.line().findRow("key 121"));
    EXPECT_EQ(shell.dir.read("answer"), "fine\n");
    EXPECT_EQ(shell.dir.read("cwd"), work.path().string() + "\n");
    const std::string modes = shell.dir.read("modes");
    EXPECT_EQ(modes.find("-icanon"), std::string::npos) << modes;
    EXPECT_EQ(modes.find("-isig"), std::string::npos) << modes;
    EXPECT_EQ(modes.find("-echo "), std::string::npos) << modes;
    const auto modeAfter = s.consoleMode();
    ASSERT_TRUE(modeAfter);
    EXPECT_FALSE(modeAfter->c_lflag & (ICANON | ECHO | ISIG)) << "raw again afterwards";
    EXPECT_EQ(s.console().findRow("Door kit driver"), 1) << "repainted";
    EXPECT_EQ(s.console().findRow("SHELL-RUNNING"), 0);
    EXPECT_NE(s.console().findInRow(24, "CAL LER"), 0);
    s.sendKeys("\x1b[20~");
    const auto status = s.waitForExit(kWaitMs);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->exitCode, 0);
    EXPECT_TRUE(s.consoleModeRestored());
}

TEST(ShellEndToEnd, CtrlCStopsTheShellsCommandAndNotTheDoor) {
    ShellScript shell;
    CallerDoor door(true, {shell.comspec()});
    PtySession& s = door.s();
    s.sendKeys(kAltD);
    ASSERT_TRUE(s.waitForText("SHELL-RUNNING", kWaitMs));
    s.sendKeys("sleep\r");
    ASSERT_TRUE(s.waitForText("SLEEPING", kWaitMs));
    s.sendKeys("\x03");
    // The script and its sleep get the interrupt; the door paints its screen
    // again and waits for keys as before.
    ASSERT_TRUE(s.waitUntil([&] { return s.console().findRow("Door kit driver") == 1; }, kWaitMs))
        << s.console().screenText();
    EXPECT_FALSE(s.exited());
    s.sendToLine("z");
    ASSERT_TRUE(door.bothShow("key 122"));
    s.sendKeys("\x1b[20~");
    const auto status = s.waitForExit(kWaitMs);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->exitCode, 0);
}

TEST(ShellEndToEnd, ACommandProcessorThatStopsIsContinued) {
    ShellScript shell;
    CallerDoor door(true, {shell.comspec()});
    PtySession& s = door.s();
    s.sendKeys(kAltD);
    ASSERT_TRUE(s.waitForText("SHELL-RUNNING", kWaitMs));
    s.sendKeys("stop\r");
    ASSERT_TRUE(s.waitForText("RESUMED", kWaitMs)) << s.console().screenText();
    s.sendKeys("\r");
    ASSERT_TRUE(s.waitUntil([&] { return s.console().findRow("Door kit driver") == 1; }, kWaitMs))
        << s.console().screenText();
}

TEST(ShellEndToEnd, AltDInAChatReturnsToTheChat) {
    ShellScript shell;
    CallerDoor door(true, {shell.comspec()});
    PtySession& s = door.s();
    door.openChat();
    s.sendKeys("before");
    ASSERT_TRUE(door.bothShow("before"));
    s.sendKeys(kAltD);
    ASSERT_TRUE(s.waitForText("SHELL-RUNNING", kWaitMs));
    s.sendKeys("done\r");
    // Back in the chat: its screen painted again, and typing goes on there.
    ASSERT_TRUE(s.waitUntil([&] { return s.console().findRow("SHELL-RUNNING") == 0; }, kWaitMs));
    ASSERT_TRUE(door.bothShow("before"));
    EXPECT_NE(s.console().findRow("Chat mode entered"), 0);
    s.sendKeys(" after");
    ASSERT_TRUE(door.bothShow("after")) << screens(s);
    door.endChat();
    EXPECT_EQ(s.line().findRow("Door kit driver"), 1);
}

TEST(ShellEndToEnd, AHangUpDuringTheShellIsNoticedWhenItReturns) {
    ShellScript shell;
    CallerDoor door(true, {shell.comspec()});
    PtySession& s = door.s();
    s.sendKeys(kAltD);
    ASSERT_TRUE(s.waitForText("SHELL-RUNNING", kWaitMs));
    // The door's wait while the shell runs does not watch the line, so nothing
    // can end the call until the shell returns.
    ASSERT_TRUE(
        s.waitUntilWatching([&] { return pollsWithout(s.pid(), s.linePath()); }, kWaitMs, 1))
        << "the door watches the caller's line during the shell";
    s.hangUpLine();
    s.sendKeys("bye\r");
    const auto status = s.waitForExit(2000);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->exitCode, 0);
    EXPECT_TRUE(s.consoleModeRestored());
}

TEST(ShellEndToEnd, CommandProcessorsThatCannotRunAndAWorkingDirectoryThatIsGone) {
    ShellScript shell;
    struct Case {
        const char* name;
        std::string comspec;
        std::string answer;  // typed in the shell; empty: it never runs
        int exitCode;        // -1: the door goes on
    };
    const Case cases[] = {
        {"missing", "COMSPEC=/nonexistent/command", "", -1},
        {"not executable", "COMSPEC=" + shell.dir.file("cwd").string(), "", -1},
        {"directory removed", shell.comspec(), "rmdir", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir parent;
        const std::filesystem::path work = parent.file("work");
        std::filesystem::create_directory(work);
        shell.dir.write("cwd", "not a program\n");
        CallerDoor door(true, {c.comspec}, work.string());
        PtySession& s = door.s();
        s.sendKeys(kAltD);
        if (!c.answer.empty()) {
            ASSERT_TRUE(s.waitForText("SHELL-RUNNING", kWaitMs));
            s.sendKeys(c.answer + "\r");
        }
        if (c.exitCode >= 0) {
            const auto status = s.waitForExit(kWaitMs);
            ASSERT_TRUE(status);
            EXPECT_EQ(status->exitCode, c.exitCode);
            EXPECT_NE(s.console().findRow("Runtime error 3"), 0) << s.console().screenText();
            continue;
        }
        // Back at once, repainted, no message; the game reads keys again.
        ASSERT_TRUE(s.waitUntil(
            [&] {
                return s.line().findRow("Your sysop has dropped") == 0 &&
                       s.line().findRow("Door kit driver") == 1;
            },
            kWaitMs))
            << screens(s);
        EXPECT_EQ(s.console().findRow("Type EXIT"), 0);
        s.sendToLine("k");
        ASSERT_TRUE(door.bothShow("key 107"));
    }
}

}  // namespace
}  // namespace zentar::helpers
