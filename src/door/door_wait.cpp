// The door's event loop (event_loop.hpp) and the waits of door_wait.hpp that
// run through it.

#include "door/door_wait.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "door/attached_console.hpp"
#include "door/call_limits.hpp"
#include "door/day_seconds.hpp"
#include "platform/ending_signals.hpp"
#include "support/program_end.hpp"

namespace zentar::door {

std::string stoppedBy(int signal) {
    return "stopped by " + platform::signalName(signal);
}

namespace {

// The status line is redrawn once more than this many seconds have passed.
constexpr std::int32_t kStatusMinuteSeconds = 60;

int clampMs(std::int64_t ms) {
    return static_cast<int>(std::clamp<std::int64_t>(ms, 0, 24 * 3600 * 1000));
}

}  // namespace

EventLoop::EventLoop(Door& door) : door_(door) {}

void EventLoop::callStarted() {
    limitsKept_ = true;
    timeLimitHeld_ = false;
    keyTaken();
}

void EventLoop::chatEnded() {
    timeLimitHeld_ = true;
    keyTaken();
}

void EventLoop::timeLimitTested() {
    timeLimitHeld_ = false;
}

std::int64_t EventLoop::steadyMilliseconds() const {
    return door_.clock.steadyMilliseconds();
}

bool EventLoop::stopSignalled() const {
    return door_.wakeup != nullptr && door_.wakeup->stopSignal() != 0;
}

std::optional<std::string> EventLoop::stopReason() const {
    if (stopSignalled()) return stoppedBy(door_.wakeup->stopSignal());
    if (door_.keyboard.hungUp()) return std::string(kConsoleHungUp);
    if (door_.isRemote() && door_.out.line != nullptr && !door_.out.line->carrier())
        return std::string(kCallerHungUp);
    return std::nullopt;
}

void EventLoop::stopCheck() {
    if (std::optional<std::string> why = stopReason()) {
        door_.stopActedOn = true;
        support::endProgram(0, std::move(*why));
    }
}

bool EventLoop::sliceUsed() {
    return door_.clock.steadyMilliseconds() - sliceStartMs_ >= kCallerSliceMs;
}

void EventLoop::keyTaken() {
    lastKeyMs_ = door_.clock.steadyMilliseconds();
}

void EventLoop::serveHeldConsole() {
    Door& door = door_;
    if (door.out.ending) return;
    try {
        serveSysopKeysInHeldSend(door);
    } catch (const support::ProgramEnd&) {
        door.stopActedOn = true;  // the sysop's F9
        throw;
    }
}

platform::WaitResult EventLoop::turn(Kind kind, platform::WaitSources sources, int timeoutMs) {
    Door& door = door_;
    // The sysop's keys that came before the turn are served first (typed while
    // the door was busy, or read by the last turn's look at the console).
    if (kind != Kind::key) serveHeldConsole();
    sources.wakeup = door.wakeup != nullptr ? door.wakeup->descriptor() : -1;
    sources.console = door.keyboard.pollDescriptor();
    // The console's view, while the terminal has not taken all it was sent.
    if (door.view != nullptr) sources.more[0] = {door.view->unsentDescriptor(), false, true};
    if (door.attached != nullptr) {
        sources.listener = door.attached->socket.descriptor();
        sources.clients = door.attached->pendingDescriptors;
    }
    if (const int esc = door.keyboard.msUntilDeadline(); esc >= 0) {
        timeoutMs = std::min(timeoutMs, esc);
    }
    const platform::WaitResult result = door.waiter.wait(sources, std::max(0, timeoutMs));
    sliceStartMs_ = door.clock.steadyMilliseconds();
    if (result.wakeup && door.wakeup != nullptr) door.wakeup->drain();
    // A hung-up line stays ready for ever: let the line see it, so that it leaves
    // the next turn and the carrier reads as lost.
    if (result.lineHangUp && door.out.line != nullptr) door.out.line->carrier();
    if (door.wakeup != nullptr && door.wakeup->takeResized() && door.view != nullptr &&
        door.terminal != nullptr) {
        if (const auto size = door.terminal->size()) door.view->setSize(*size);
    }
    if (door.view != nullptr && door.view->hasUnsent()) door.view->sendUnsent();
    door.keyboard.pump();
    const bool attachedBefore = consoleAttached(door);
    serviceAttachedConsole(door, result.listenerReady);
    if (kind != Kind::key) {
        // A console that attached meanwhile is drawn now, not at the next key wait.
        if (!attachedBefore && consoleAttached(door)) refreshView(door);
        serveHeldConsole();
    }
    return result;
}

void EventLoop::waitForKey(int timeoutMs) {
    Door& door = door_;
    stopCheck();
    flushOutput(door.out);  // the caller's bytes first, then the console's redraw
    stopCheck();            // a send held up by the caller ends on a hang-up or a signal
    refreshView(door);
    // Console bytes the flush above read while it waited are already out of the
    // kernel, so the console will not wake the wait: a key it left waiting means
    // no wait, and a lone ESC still waits only for its delay. (keyWaiting reads
    // what has come meanwhile, so the ESC's deadline is taken after it.)
    if (door.keyboard.keyWaiting()) timeoutMs = 0;
    // An attached console found gone while keys were read (by the flush, or just
    // now) or the view drawn is let go, and the wait only looks: a closed
    // connection is no longer waited on, so it would not show the loss again.
    // So does one taken now (it said it wants the console since the last wait):
    // its first screen is drawn at the next wait's refresh.
    if (serviceAttachedConsole(door, false)) timeoutMs = 0;
    platform::WaitSources sources;
    // In a local call nothing is read from the line, so bytes waiting there must
    // not wake the door; and unread bytes already taken (the caller typed while
    // the flush above waited for the line) mean no wait at all.
    if (door.isRemote() && door.out.line != nullptr) {
        if (ringCount(door.received) == 0) {
            sources.line = door.out.line->pollDescriptor();
        } else {
            timeoutMs = 0;
        }
    }
    turn(Kind::key, sources, timeoutMs);
    stopCheck();
}

int EventLoop::keepLimits() {
    Door& door = door_;
    const std::int64_t nowMs = door.clock.steadyMilliseconds();
    const platform::TimeOfDay now = door.clock.timeOfDay();
    const std::int32_t nowSeconds = wholeSeconds(now);
    const std::int64_t idleMs = nowMs - lastKeyMs_;
    if (idleMs >= kInactivityMs)
        endCallWithMessage(door, kInactivityMessage, std::string(kInactivityLimit));
    const CallTime& s = door.call.callStart;
    const std::int32_t online = secondsSince(wholeSeconds(s.hour, s.minute, s.second), nowSeconds);
    const std::int32_t left = door.call.timeLimitMinutes - online / 60;
    if (left < 1 && !timeLimitHeld_) {
        endCallWithMessage(door, kTimeExpiredMessage, std::string(kTimeLimit));
    }
    std::int32_t sinceDrawn = secondsSince(door.status.drawnAt, nowSeconds);
    if (sinceDrawn > kStatusMinuteSeconds) {
        drawStatusLine(door, false);
        refreshView(door);
        sinceDrawn = 0;
    }
    const std::int32_t redrawIn = kStatusMinuteSeconds + 1 - sinceDrawn;
    // A time limit held for readKey wakes nothing here.
    const std::int32_t timeRunsOut =
        timeLimitHeld_ ? redrawIn : (left - 1) * 60 + (60 - online % 60);
    const int secondsAhead = std::max(1, std::min(redrawIn, timeRunsOut));
    return std::min(msUntilSecondsAhead(now, secondsAhead), clampMs(kInactivityMs - idleMs));
}

void EventLoop::waitInHeldSend(bool forRoom, int timeoutMs) {
    Door& door = door_;
    platform::Line& line = *door.out.line;
    // No limit acts in a chat, as at its key waits.
    const bool limits = limitsKept_ && !door.out.ending && !door.chatActive;
    if (limits) timeoutMs = std::min(timeoutMs, keepLimits());
    platform::WaitSources sources;
    if (ringRoom(door.received) > 0) sources.line = line.pollDescriptor();
    if (forRoom) sources.lineOutput = line.sendDescriptor();
    if (door.out.ending) {
        // The console is not served once the call ends: nothing is left to act on.
        const platform::WaitResult result = door.waiter.wait(
            platform::WaitSources{.line = sources.line,
                                  .wakeup = door.wakeup != nullptr ? door.wakeup->descriptor() : -1,
                                  .lineOutput = sources.lineOutput},
            std::max(0, timeoutMs));
        if (result.wakeup && door.wakeup != nullptr) door.wakeup->drain();
        if (result.lineHangUp) line.carrier();
        return;
    }
    // The console shows what the caller is still to get, as at a key wait.
    refreshView(door);
    turn(Kind::heldSend, sources, timeoutMs);
    if (limits) keepLimits();
}

void EventLoop::pause(int milliseconds) {
    Door& door = door_;
    if (door.stopActedOn) {
        // The saves of an ending the loop began: they keep their retries.
        door.clock.pause(milliseconds);
        return;
    }
    // A call that is ending already (a limit's notice) ends the way it began; a
    // stop or a hang-up only shortens the notice.
    const bool ending = door.out.ending;
    const auto stopped = [&] {
        if (!ending) stopCheck();
        return stopReason().has_value();
    };
    if (stopped()) return;
    const std::int64_t deadline = door.clock.steadyMilliseconds() + milliseconds;
    // Every pause has one turn at least: a pause of 0 (between two slices of a
    // wait in the kernel for a lock) is a look at every source, so that a
    // hang-up or F9 that came during the slice is seen at its end.
    for (bool first = true;; first = false) {
        const std::int64_t left = deadline - door.clock.steadyMilliseconds();
        if (left <= 0 && !first) return;
        platform::WaitSources sources;
        // The line is watched for its hang-up; what the caller types meanwhile
        // is taken into the ring for the game, as far as it has room.
        platform::Line* line = door.isRemote() ? door.out.line : nullptr;
        if (line != nullptr && ringRoom(door.received) > 0) {
            sources.line = line->pollDescriptor();
        }
        const platform::WaitResult result = turn(Kind::pause, sources, clampMs(left));
        if (line != nullptr && result.lineReady) fillRing(door.received, *line);
        if (stopped()) return;
    }
}

platform::WaitResult EventLoop::waitWhileShellRuns(
    const std::array<platform::WaitWatch, platform::kMoreWatches>& more, int timeoutMs) {
    platform::WaitSources sources;
    sources.wakeup = door_.wakeup != nullptr ? door_.wakeup->descriptor() : -1;
    sources.more = more;
    const platform::WaitResult result = door_.waiter.wait(sources, timeoutMs);
    if (result.wakeup && door_.wakeup != nullptr) door_.wakeup->drain();
    return result;
}

namespace {
// A wait on a child's pidfd alone; without one, a short look now and then.
constexpr int kChildLookMs = 100;
std::array<platform::WaitWatch, platform::kMoreWatches> childWatch(
    const platform::ChildProcess& child) {
    return {platform::WaitWatch{child.exitDescriptor(), true, false}};
}
}  // namespace

bool EventLoop::waitForChild(platform::ChildProcess& child) {
    while (!child.ended()) {
        if (stopSignalled()) {
            endChild(child);
            return false;
        }
        waitWhileShellRuns(childWatch(child), child.exitDescriptor() >= 0 ? -1 : kChildLookMs);
    }
    return !stopSignalled();
}

void EventLoop::endChild(platform::ChildProcess& child) {
    child.hangUp();
    const std::int64_t deadline = steadyMilliseconds() + kChildHangUpMs;
    while (!child.ended()) {
        const std::int64_t left = deadline - steadyMilliseconds();
        if (left <= 0) {
            child.kill();
            while (!child.ended())
                waitWhileShellRuns(childWatch(child), kChildLookMs);
            return;
        }
        waitWhileShellRuns(childWatch(child),
                           static_cast<int>(std::min<std::int64_t>(
                               left, child.exitDescriptor() >= 0 ? left : kChildLookMs)));
    }
}

void EventLoop::drainView(int milliseconds) {
    const std::int64_t deadline = steadyMilliseconds() + milliseconds;
    while (door_.view != nullptr && door_.view->hasUnsent()) {
        const std::int64_t left = deadline - steadyMilliseconds();
        const int fd = door_.view->unsentDescriptor();
        if (left <= 0 || fd < 0) return;
        platform::WaitSources sources;
        sources.more[0] = {fd, false, true};
        door_.waiter.wait(sources, clampMs(left));
        door_.view->sendUnsent();
    }
}

void EventLoop::pauseBeforeRetry(int milliseconds) {
    if (door_.out.ending) {
        door_.clock.pause(milliseconds);
        return;
    }
    pause(milliseconds);
}

void pauseBeforeRetry(Door& door, int milliseconds) {
    door.loop.pauseBeforeRetry(milliseconds);
}

void refreshView(Door& door) {
    if (door.view != nullptr) door.view->refresh();
}

void waitForInput(Door& door, int timeoutMs) {
    door.loop.waitForKey(timeoutMs);
}

}  // namespace zentar::door
