// The console keyboard in a real pseudo-terminal: raw mode, the decoder's
// spellings as a terminal sends them, the ESC delay in real time, and the
// terminal given back on every ending.

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

#include "helpers/pty_session.hpp"

namespace zentar::helpers {
namespace {

PtyOptions probe() {
    PtyOptions o;
    o.arguments = {ZENTAR_TOOLS_DIR "/key_probe"};
    return o;
}

TEST(Keyboard, KeysAsTheTerminalSendsThem) {
    PtySession s(probe());
    ASSERT_TRUE(s.waitForText("ready")) << s.console().screenText();
    EXPECT_FALSE(s.console().cursorVisible());
    s.sendKeys(
        "a\r\x1b[17~\x1bOH\x1b"
        "d");
    ASSERT_TRUE(s.waitForText("[97][13][0,40h][0,47h][0,20h]")) << s.console().screenText();
    s.sendKeys("\x1b");  // a lone ESC comes out after its delay, with no further byte
    ASSERT_TRUE(s.waitForText("[0,20h][27]", 2000)) << s.console().screenText();
    s.sendKeys("q");
    const auto status = s.waitForExit();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->exitCode, 0);
    EXPECT_TRUE(s.consoleModeRestored());
    EXPECT_TRUE(s.console().cursorVisible());
}

TEST(Keyboard, AStopSignalEndsTheWaitAndGivesTheTerminalBack) {
    for (int signal : {SIGHUP, SIGTERM, SIGINT}) {
        PtySession s(probe());
        ASSERT_TRUE(s.waitForText("ready"));
        s.sendSignal(signal);
        const auto status = s.waitForExit();
        ASSERT_TRUE(status) << signal;
        EXPECT_EQ(status->exitCode, 10) << signal;
        EXPECT_TRUE(s.consoleModeRestored()) << signal;
        EXPECT_TRUE(s.console().cursorVisible()) << signal;
    }
}

TEST(Keyboard, ClosingTheConsoleEndsTheWait) {
    PtySession s(probe());
    ASSERT_TRUE(s.waitForText("ready"));
    s.hangUp();
    const auto status = s.waitForExit();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->exitCode, 10);  // SIGHUP from the kernel, not death by it
}

TEST(Keyboard, ACrashGivesTheTerminalBack) {
    PtySession s(probe());
    ASSERT_TRUE(s.waitForText("ready"));
    s.sendSignal(SIGSEGV);
    const auto status = s.waitForExit();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->signal, SIGSEGV);
    EXPECT_TRUE(s.consoleModeRestored());
    EXPECT_TRUE(s.console().cursorVisible());
}

// Every other signal that ends the process gives the terminal back before it
// does: the crashes, SIGQUIT, and those a BBS or the sysop may send.
TEST(Keyboard, EveryEndingSignalGivesTheTerminalBack) {
    for (const int signal : {SIGQUIT, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGUSR1, SIGUSR2,
                             SIGALRM, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGXCPU, SIGRTMIN + 3}) {
        SCOPED_TRACE(strsignal(signal));
        PtySession s(probe());
        ASSERT_TRUE(s.waitForText("ready"));
        ASSERT_FALSE(s.console().cursorVisible());
        s.sendSignal(signal);
        const auto status = s.waitForExit();
        ASSERT_TRUE(status);
        EXPECT_EQ(status->signal, signal);
        EXPECT_TRUE(s.consoleModeRestored());
        EXPECT_TRUE(s.console().cursorVisible());
    }
}

}  // namespace
}  // namespace zentar::helpers
