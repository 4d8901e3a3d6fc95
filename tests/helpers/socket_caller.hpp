#pragma once
// A caller on a socket, as a BBS hands a door the caller's connection by number:
// a socket pair whose one end the program inherits and whose other end the test
// reads through libvterm (as a CP437 terminal) and types into.

#include <string>
#include <string_view>

#include "helpers/pty_session.hpp"
#include "helpers/vt_screen.hpp"

namespace zentar::helpers {

class SocketCaller {
  public:
    // Throws std::runtime_error when no socket pair can be made.
    SocketCaller();
    ~SocketCaller();
    SocketCaller(const SocketCaller&) = delete;
    SocketCaller& operator=(const SocketCaller&) = delete;

    // The end the program is to inherit (PtyOptions::inheritedDescriptors).
    int doorEnd() const { return ends_[1]; }
    // Closes the test's copy of the door's end once the program has its own, so
    // that the program's end of the connection is the only one.
    void handedOver();

    // Reads what the program sent until `text` shows on the caller's screen,
    // pumping `session` meanwhile; false after `timeoutMs`.
    bool waitForText(std::string_view text, PtySession& session, int timeoutMs = 10'000);
    void send(std::string_view bytes) const;
    const VtScreen& screen() const { return screen_; }

  private:
    int ends_[2] = {-1, -1};
    VtScreen screen_{80, 25, VtEncoding::cp437};
};

// Sends ESC (from the console, or down the line with `fromLine`), and expects
// the program to end with exit code 0 within 10 seconds.
void expectEscapeEndsTheCall(PtySession& session, bool fromLine = false);

}  // namespace zentar::helpers
