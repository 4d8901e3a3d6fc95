#pragma once
// The usual end of an end-to-end call: ESC at the main menu leaves the game.

#include "helpers/pty_session.hpp"

namespace zentar::helpers {

// Sends ESC (from the console, or down the caller's line with `fromLine`), and
// expects the program to end with exit code 0 within 10 seconds.
void expectEscapeEndsTheCall(PtySession& session, bool fromLine = false);

}  // namespace zentar::helpers
