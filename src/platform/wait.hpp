#pragma once
// Where the door blocks: every wait of the door's loop (door/event_loop.hpp) ends
// up here, until the console or the caller's line has something, a signal
// arrived, or a time-out ran out. A door idling in readKey sleeps here and uses no
// CPU. Outside the loop the door blocks only in these, each bounded:
//   - the connect of a --line=tcp: or unix: at start-up, before the loop runs
//     (at most 10 s);
//   - a wait in the kernel for a lock another node holds (lock_line.hpp), in
//     slices of at most 100 ms with a turn of the loop between two: a stop
//     signal breaks a slice at once, a hang-up or F9 is seen at its end;
//   - the retry pauses of the saves of a call the loop has already ended, which
//     sleep on the clock so that they still get their retries;
//   - the reaping of a child the door has just killed.
// No write of the door waits for room on a time-out of its own: the caller's
// line and the console's view wait in the loop, and the console terminal's last
// bytes and the console socket's answers go through writeWithin
// (timed_write.hpp) with a time-out of 0. Descriptors shared with the BBS or
// the shell (a terminal, an inherited line) stay blocking: a write there is
// made only once poll says there is room, but one larger than that room waits
// in the kernel for the rest. The attach client, a process of its own with no
// door loop, waits in its own PollWaiter and gives each write a few seconds in
// all.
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
