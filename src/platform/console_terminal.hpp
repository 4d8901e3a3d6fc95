#pragma once
// The terminal the program runs in, as the sysop's console: its size, its raw
// keyboard and the promise to give it back exactly as it was.
//
// enterRawMode() saves the terminal's mode and switches it to raw: no echo, no
// line editing, no signal keys (Ctrl-C is a key), no flow control, no output
// processing (bytes written go out untouched: a new line is "\r\n"), reads that
// never wait. restore() puts the saved mode back, shows the cursor and resets
// the colours. It runs on every ending: from the destructor, from an exit()
// that skips destructors, and from the handlers of the ending signals
// (ending_signals.hpp: the crashes, SIGQUIT, SIGUSR1, SIGALRM, the real-time
// signals and the like), which restore the terminal with async-signal-safe calls
// only and then let the signal take its default action. A signal that is ignored
// when raw mode is entered stays ignored; the stop signals (SIGHUP, SIGTERM,
// SIGINT) are the wait loop's (wakeup.hpp) and end the call normally.
//
// The process has one console, so at most one ConsoleTerminal is in raw mode
// at a time; its crash record is the only process-wide state and is cleared by
// restore().

#include <cstddef>
#include <optional>
#include <string_view>

#include "platform/terminal_size.hpp"

namespace zentar::platform {

// How long a terminal given back by the destructor may take its last bytes.
inline constexpr int kGiveBackWriteMs = 1000;

class ConsoleTerminal {
  public:
    // The console on `inputFd` (keys) and `outputFd` (screen); both stay owned by
    // the caller and open for this object's life.
    explicit ConsoleTerminal(int inputFd = 0, int outputFd = 1);
    ~ConsoleTerminal();
    ConsoleTerminal(const ConsoleTerminal&) = delete;
    ConsoleTerminal& operator=(const ConsoleTerminal&) = delete;

    // Both descriptors are terminals. When false the program runs headless:
    // nothing is shown, nothing is read, raw mode cannot be entered.
    bool isTerminal() const;

    // The terminal's size in character cells; empty when it cannot tell.
    std::optional<TerminalSize> size() const;

    // Saves the current mode (first call since the last restore only) and
    // switches to raw mode. False when this is no terminal, the mode cannot be
    // set, or another ConsoleTerminal is in raw mode. After restore() it may be
    // entered again (the DOS shell gives the terminal back while it runs).
    bool enterRawMode();
    bool inRawMode() const { return raw_; }

    // Reads up to `max` bytes the keyboard has sent, without waiting; 0 when
    // none. At end of file or a read error the terminal counts as hung up and
    // every later call returns 0.
    std::size_t readAvailable(char* buffer, std::size_t max);
    bool hungUp() const { return hungUp_; }

    // Writes all of `bytes` as writeWithin does (timed_write.hpp): waiting for
    // room at most `timeoutMs` in all, 0 for only what the terminal takes at
    // once. The descriptor stays blocking (the shell that started the program
    // shares it), so each write is a small piece the terminal has said it has
    // room for, and a terminal that stopped taking bytes never holds the
    // program past the time-out. False when the terminal is gone or the time ran
    // out first.
    bool write(std::string_view bytes, int timeoutMs);

    // Gives the terminal back: the bytes of writeOnRestore and
    // kTerminalRestoreBytes, written for at most `writeTimeoutMs`, then the saved
    // mode, whether the bytes went or not. The door passes 0, since its view has
    // sent the same bytes through the door's loop already; the destructor, with
    // no loop left, kGiveBackWriteMs. Does nothing when raw mode is not on, so it
    // is safe to call twice.
    void restore(int writeTimeoutMs);

    // Bytes to write first whenever the terminal is given back, on every ending
    // (a crash signal included), until then: what undoes a mode the owner set,
    // such as the alternate screen. `staticBytes` must have static storage, since
    // a signal handler writes it. Only in raw mode; restore() forgets it.
    void writeOnRestore(std::string_view staticBytes);

    int inputDescriptor() const { return inputFd_; }
    int outputDescriptor() const { return outputFd_; }

  private:
    int inputFd_;
    int outputFd_;
    bool raw_ = false;
    bool hungUp_ = false;
};

}  // namespace zentar::platform
