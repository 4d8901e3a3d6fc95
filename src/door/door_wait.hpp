#pragma once
// The door's wait for input (EventLoop::waitForKey), shared by readKey, the
// local logon and chat:
// the bytes collected for the caller flushed to the line and the view brought
// up to date, then a block in the waiter on the console (or the attached one),
// the caller's line (in a remote call only), the signal wake-up and the socket
// a console attaches through, for at most `timeoutMs` (shortened to the key
// decoder's ESC deadline), then the keyboard read.
// A stop signal (SIGHUP, SIGTERM, SIGINT), a console that hung up or, in a remote
// call, a caller who hung up (before the wait or during it) ends the call with
// support::endProgram(0); a resized console is given its new size; an attached
// console that went away is let go and one asking to attach is taken.

#include "door/door.hpp"
#include "door/event_loop.hpp"

namespace zentar::door {

// Why a call ended, as its line in the sysop's log says it.
inline constexpr std::string_view kCallerHungUp = "the caller hung up";
inline constexpr std::string_view kConsoleHungUp = "the console hung up";
// "stopped by SIGHUP": a stop signal (the BBS's, mostly) ended the call.
std::string stoppedBy(int signal);

// REQUIRES: timeoutMs >= 0 (the door never waits without a limit).
void waitForInput(Door& door, int timeoutMs);

// The pause between two attempts of a shared open or lock (the door's
// FileRetryClock): EventLoop::pauseBeforeRetry.
void pauseBeforeRetry(Door& door, int milliseconds);

// The view brought up to date with the video memory; nothing when headless.
void refreshView(Door& door);

}  // namespace zentar::door
