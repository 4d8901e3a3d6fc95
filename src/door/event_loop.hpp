#pragma once
// The door's one event loop. Everything the door waits on is watched here, and
// every wait of the door is a turn of it: a wait for a key (readKey, chat, the
// local logon), a send the caller's line holds up (the caller's XOFF, a line that
// takes nothing), the pause between two attempts of a shared file, the pause
// while both sides read a message, and the sysop's shell (its child process, through a pidfd, and
// the relay of its pseudo-terminal to an attached console).
//
// The sources are the door's own and are watched in every turn that can serve
// them: the console's keys (the terminal's or the attached console's), the
// caller's line (bytes in, room out), the wake-up descriptor of the signal
// handlers, and the socket a console attaches through. Its timers are the
// inactivity and time limits, the ESC deadline of the key decoder, the pauses,
// the send time-out and the status line's minute: each turn sleeps until the
// nearest one that applies, so an idle door wakes once a minute.
//
// One stop check (stopCheck) decides for every turn whether the call ends: a
// stop signal (SIGHUP, SIGTERM, SIGINT), a console that hung up, or, in a remote
// call, a caller who hung up. Single-threaded: a turn is one block in the
// door's Waiter (poll() for real, a ManualWaiter in tests).

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/process.hpp"
#include "platform/wait.hpp"

namespace zentar::door {

struct Door;

class EventLoop {
  public:
    explicit EventLoop(Door& door);
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    // A wait for a key: the caller's bytes flushed and the view brought up to
    // date, then one turn on every source, for at most `timeoutMs` (shortened to
    // the ESC deadline; nothing when a key waits already). The stop check runs
    // before and after; a resized console is given its size; an attached console
    // that went away is let go and one that asks is taken.
    // REQUIRES: timeoutMs >= 0.
    void waitForKey(int timeoutMs);

    // One turn of a send the line holds up: for the caller's next byte (which
    // ends an XOFF), for room to send when `forRoom`, at most `timeoutMs`. The
    // sysop's console is served meanwhile (F6, F7, Home, F9; a console that asks
    // to attach is taken and drawn at once) and, unless the call is ending, the
    // call's limits are kept as in a key wait: the inactivity limit counts from
    // the caller's last key, the time limit from the clock, and the status line
    // is redrawn every minute. A limit or F9 ends the call (support::ProgramEnd);
    // a stop signal or a hang-up only wakes the turn, and the send gives up.
    void waitInHeldSend(bool forRoom, int timeoutMs);

    // A pause of the call, `milliseconds` long: between two attempts of a shared
    // open or lock, and while both sides read a message (chat's end, a limit's
    // notice). It has one turn at least, so a pause of 0 (between two slices
    // of a wait in the kernel for a lock) still looks at every source once.
    // The sysop's console is served as in a held send (F6, F7 and Home are
    // carried out; typed text, F10 and Alt-D wait for the next key wait) and
    // what the caller types is kept for the game. A stop signal, a caller who
    // hangs up or the sysop's F9 ends the call at once (support::endProgram(0)).
    // Once the call is ending (Output::ending: a limit's notice) the console is
    // no longer served, and a stop signal or a hang-up only cuts the pause short.
    // Once the loop has ended the call, the saves of that ending pause on the
    // clock as usual, so they still get their retries.
    void pause(int milliseconds);
    // The pause between two attempts of a shared open or lock: pause, except
    // that once the call is ending (the loop ended it, or a limit's notice was
    // shown) it lasts its time on the clock, so that the ending's saves keep
    // every retry even after the caller hung up.
    void pauseBeforeRetry(int milliseconds);

    // A turn while the sysop's shell runs: on the wake-up descriptor and the
    // descriptors in `more` (the child's pidfd, the relay's ends), for at most
    // `timeoutMs` (negative: without limit). The console and the caller are not
    // read: the shell owns the console, and the caller's bytes wait in the line.
    platform::WaitResult waitWhileShellRuns(
        const std::array<platform::WaitWatch, platform::kMoreWatches>& more, int timeoutMs);

    // The door's steady clock, for the deadlines of the waits.
    std::int64_t steadyMilliseconds() const;

    // Waits until `child` (the sysop's shell on the console terminal) ends: on
    // its pidfd and the wake-up descriptor. A stop signal ends it first
    // (endChild) and returns false; true when it ended by itself.
    bool waitForChild(platform::ChildProcess& child);

    // Ends `child` for a stop signal: its process group gets SIGHUP, and
    // SIGKILL when it has not gone within kChildHangUpMs; waits for it meanwhile.
    void endChild(platform::ChildProcess& child);

    // Waits up to `milliseconds` for the console's view to take what it has not
    // yet (the end of the call: the last screen and the terminal given back).
    void drainView(int milliseconds);

    // A stop signal (SIGHUP, SIGTERM, SIGINT) has come.
    bool stopSignalled() const;

    // The one stop check: ends the call with support::endProgram(0) when a stop
    // signal came, the console hung up or, in a remote call, the caller hung up.
    void stopCheck();
    // Why stopCheck would end the call (its line in the sysop's log); empty
    // when it would not.
    std::optional<std::string> stopReason() const;

    // The caller's bytes are taken in slices: true when the loop should have a
    // turn (flush, view, console keys) before the next byte of the caller is
    // taken, since the caller has kept the door busy for a slice's time.
    bool sliceUsed();

    // The call has begun (startCall): from now on a held send keeps the limits,
    // its inactivity counted from now until the first key.
    void callStarted();
    // The caller's last key was taken now, or the sysop's (a sysop key restarts
    // a key wait's count too): the inactivity limit of a held send counts from
    // here.
    void keyTaken();
    // A chat, where no limit acts, has ended: the inactivity limit counts
    // afresh from now, and a time limit that ran out meanwhile acts at
    // readKey's next look at the limits (timeLimitTested), not in a held send
    // of the way back. So a caller who holds the output gets the whole
    // repainted screen before the notice, wherever the line buffer happened to
    // fill; one who holds it and leaves is still ended by the inactivity limit.
    void chatEnded();
    // readKey has looked at the time limit: held sends keep it again.
    void timeLimitTested();

  private:
    // One block in the waiter with the door's sources for `kind` of turn, and
    // the dispatch of what it found.
    enum class Kind { key, heldSend, pause };
    platform::WaitResult turn(Kind kind, platform::WaitSources sources, int timeoutMs);
    // The limits and the status line's minute, for a held send; the
    // milliseconds until the next of them is due.
    int keepLimits();
    // The sysop's keys of a held wait (serveSysopKeysInHeldSend), unless the call
    // is ending.
    void serveHeldConsole();

    Door& door_;
    bool limitsKept_ = false;
    bool timeLimitHeld_ = false;  // chatEnded until timeLimitTested
    std::int64_t lastKeyMs_ = 0;
    std::int64_t sliceStartMs_ = 0;
};

// How long a child hung up for a stop signal has to go before it is killed.
inline constexpr int kChildHangUpMs = 500;

// Caller bytes are taken for at most this long before the loop has a turn.
inline constexpr int kCallerSliceMs = 40;

}  // namespace zentar::door
