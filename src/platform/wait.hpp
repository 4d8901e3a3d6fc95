#pragma once
// Where the door blocks: every wait of the door's loop (door/event_loop.hpp) ends
// up here, until the console or the caller's line has something, a signal
// arrived, or a time-out ran out. A door idling in readKey sleeps here and uses no
// CPU. Outside the loop only a few short, bounded waits remain: the connect of a
// --line=tcp: or unix: at start-up, the console terminal's last writes when it is
// given back, the console socket's answer to a refused or status connection, and
// the reaping of a child the door has just killed.
//
// The result is a hint: after every wait the caller looks at all its sources
// again (keys decoded, bytes in the ring, the stop signal), so a spurious or a
// test's scripted wake-up is harmless. Hang-ups are the exception a caller
// must act on: a hung-up descriptor stays "ready" for ever, so it has to leave
// the set (or end the call), or the next wait would return at once, again and
// again.

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "platform/clock.hpp"

namespace zentar::platform {

// One more descriptor a wait watches (a child's pidfd, a pseudo-terminal, the
// far end of a relay): for bytes to read, for room to write, or both.
struct WaitWatch {
    int fd = -1;
    bool read = false;
    bool write = false;
};
inline constexpr std::size_t kMoreWatches = 3;

// What a WaitWatch was found ready for.
struct WatchReady {
    bool readable = false;
    bool writable = false;
    bool hangUp = false;  // POLLHUP, POLLERR or POLLNVAL
};

// What to wait on; -1 for a source that is absent (a local call has no line,
// a headless door no console).
struct WaitSources {
    int console = -1;
    int line = -1;
    int wakeup = -1;
    int lineOutput = -1;  // waited on for room to send (a flush that the line holds up)
    // The socket a sysop's terminal attaches through (a headless door's console).
    int listener = -1;
    // Descriptors of one kind of wait only (the shell's child, its relay).
    std::array<WaitWatch, kMoreWatches> more{};
    // Connections to that socket that have not yet said what they want, and
    // other descriptors to be read when they have something (the attach
    // client's doors).
    std::span<const int> clients{};
};

struct WaitResult {
    bool timedOut = false;       // the time ran out with nothing ready
    bool consoleReady = false;   // the console has bytes (or hung up: read to find out)
    bool consoleHangUp = false;  // the console hung up (bytes sent before may still be read)
    bool lineReady = false;      // the line has bytes
    bool lineHangUp = false;     // the line hung up or failed (POLLHUP, POLLERR, POLLNVAL)
    bool lineWritable = false;   // the line's output has room
    bool wakeup = false;         // a signal arrived (see SignalWakeup)
    bool listenerReady = false;  // a sysop's terminal asks to attach
    std::array<WatchReady, kMoreWatches> more{};  // of WaitSources::more, in its order
    bool clientReady = false;                     // one of the clients has bytes or went away
};

// The seam readKey waits through; tests give it a test::ManualWaiter (testing/).
class Waiter {
  public:
    virtual ~Waiter() = default;
    // Waits until a source is ready or `timeoutMs` milliseconds pass: 0 only
    // looks, a negative time-out waits without limit.
    virtual WaitResult wait(const WaitSources& sources, int timeoutMs) = 0;
};

// The real wait: poll() on the descriptors, retried after EINTR for the
// time that is left (taken from `clock`).
class PollWaiter final : public Waiter {
  public:
    explicit PollWaiter(Clock& clock) : clock_(clock) {}
    WaitResult wait(const WaitSources& sources, int timeoutMs) override;

  private:
    Clock& clock_;
};

}  // namespace zentar::platform
