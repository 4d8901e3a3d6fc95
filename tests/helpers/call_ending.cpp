/*
 * Sends ESC one of two ways, then stops at a missing exit status, showing the screen, before exit
 * code and signal are read.
 */
#include "helpers/call_ending.hpp"

#include <gtest/gtest.h>

namespace zentar::helpers {

void expectEscapeEndsTheCall(PtySession& session, bool fromLine) {
    if (fromLine) {
        session.sendToLine("\x1b");
    } else {
        session.sendKeys("\x1b");
    }
    const auto status = session.waitForExit(10'000);
    ASSERT_TRUE(status) << session.console().screenText();
    EXPECT_EQ(status->exitCode, 0);
    EXPECT_EQ(status->signal, 0);
}

}  // namespace zentar::helpers
