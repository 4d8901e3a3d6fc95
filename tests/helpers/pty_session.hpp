#pragma once
// A program run the way a sysop runs a door: inside a pseudo-terminal of its
// own (80 x 25 unless told), which is its controlling terminal, and, when
// asked, with a second pseudo-terminal as the caller's line. What it writes
// to either is read by an independent emulator (VtScreen); keys are typed on
// the console or sent by the caller; the console can hang up.
//
// Every wait here polls the descriptors (and the child's pidfd) up to a time
// limit; nothing sleeps a fixed time.

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helpers/vt_screen.hpp"

namespace zentar::helpers {

struct PtyOptions {
    // The program's path and its arguments. "{line}" in an argument is replaced
    // by the path of the caller line's terminal (with `callerLine`).
    std::vector<std::string> arguments;
    std::string workingDirectory;  // empty: the test's own
    int columns = 80;
    int rows = 25;
    bool callerLine = false;  // a second pseudo-terminal, raw, as the caller's line
    VtEncoding lineEncoding = VtEncoding::cp437;
    // Descriptors the program inherits, as a BBS hands over a caller's socket:
    // the first becomes descriptor 3 in the program, the next 4, and so on. The
    // session does not close them.
    std::vector<int> inherited;
    // "NAME=value" added to the test's environment (replacing a NAME it has);
    // TERM is xterm-256color unless set here.
    std::vector<std::string> environment;
    // Standard input and output are /dev/null instead of the console (standard
    // error stays on it), as a BBS starts a door that talks over a socket.
    bool nullStandardIo = false;
};

struct ExitStatus {
    int exitCode = -1;  // when the program returned or called exit
    int signal = 0;     // when a signal ended it
};

class PtySession {
  public:
    // Starts the program. Throws std::runtime_error when it cannot be started
    // (no pseudo-terminal, a missing program or working directory).
    explicit PtySession(const PtyOptions& options);
    // Kills the program if it still runs, and reaps it.
    ~PtySession();
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    pid_t pid() const { return pid_; }
    // The caller line's terminal, as the program was told it; empty without one.
    const std::string& linePath() const { return linePath_; }

    // Types `bytes` on the console keyboard (F6 is "\x1b[17~").
    void sendKeys(std::string_view bytes);
    // Types `bytes` and waits until the program has read them, up to `timeoutMs`:
    // its count of bytes read (/proc/PID/io) has grown by as many, and nothing is
    // left in the console's input queue. For a key whose effect the screens do
    // not show yet (one that waits in the program's own queue).
    bool sendKeysAndWaitRead(std::string_view bytes, int timeoutMs = 5000);
    // The caller sends `bytes` down the line.
    void sendToLine(std::string_view bytes);

    // Reads what the program has written, waiting up to `timeoutMs` for
    // something to arrive. True when anything was read.
    bool pump(int timeoutMs = 0);
    // Pumps until `condition` holds (checked after every read) or `timeoutMs`
    // passes; false on the time-out.
    bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);
    // The same for a condition on something the program's output does not show
    // (a file it writes, a thread of the test): looked at every `everyMs` too.
    bool waitUntilWatching(const std::function<bool()>& condition, int timeoutMs = 5000,
                           int everyMs = 10);
    // Waits until the program waits for input with nothing left to send (as
    // /proc shows its poll), then takes in all it sent: its screens are complete.
    bool waitUntilIdle(int timeoutMs = 5000);
    // Pumps until `text` (UTF-8) shows in a row of the console / of the line.
    bool waitForText(std::string_view text, int timeoutMs = 5000);
    bool waitForLineText(std::string_view text, int timeoutMs = 5000);

    const VtScreen& console() const { return *console_; }
    const VtScreen& line() const { return *line_; }  // REQUIRES: callerLine
    // Every byte the program wrote to the console / the line, in order.
    const std::string& consoleBytes() const { return consoleBytes_; }
    const std::string& lineBytes() const { return lineBytes_; }

    // The console terminal's mode now, and as it was when the program started
    // (a door must leave it as it found it); empty once the console is closed.
    std::optional<termios> consoleMode() const;
    const termios& initialConsoleMode() const { return initialMode_; }
    // The mode is the one the program found: line editing, echo and signal keys
    // on, and every flag and control character as it was.
    bool consoleModeRestored() const;
    // The caller line's modes are the ones it had before the program opened it.
    // REQUIRES: callerLine.
    bool lineModeRestored() const;

    void sendSignal(int signal);
    // Gives the console a new size, as a sysop's terminal window does when it is
    // resized: the pseudo-terminal's size (the kernel sends the program SIGWINCH)
    // and the emulator's.
    void resizeConsole(int columns, int rows);
    // Closes the console's master side: the kernel hangs the terminal up and
    // sends SIGHUP to the program, as when the sysop's window is closed.
    void hangUp();
    // Closes the line's master side: the caller has gone.
    void hangUpLine();
    // Makes `fd` (the caller's end of a socket) the caller's line from now on,
    // read through a CP437 screen like the line's terminal; the session owns it.
    void attachLine(int fd);

    // Pumps until the program ends, then reads what it left; empty on the
    // time-out (the program still runs).
    std::optional<ExitStatus> waitForExit(int timeoutMs = 5000);
    bool exited() const { return status_.has_value(); }

  private:
    // Reads what `fd` has; at its end (EIO: no slave left) sets `ended`.
    bool readFrom(int fd, bool& ended, VtScreen& screen, std::string& bytes);
    void writeAll(int fd, std::string_view bytes);
    void reap(bool block);

    pid_t pid_ = -1;
    int master_ = -1;
    int lineMaster_ = -1;
    int lineSlave_ = -1;  // kept open so the line works before and after the program opens it
    int pidfd_ = -1;
    bool consoleEnded_ = false;  // the program's side of the console is all closed
    bool lineEnded_ = false;
    termios initialMode_{};
    termios initialLineMode_{};
    std::string linePath_;
    std::unique_ptr<VtScreen> console_;
    std::unique_ptr<VtScreen> line_;
    std::string consoleBytes_;
    std::string lineBytes_;
    std::optional<ExitStatus> status_;
};

}  // namespace zentar::helpers
