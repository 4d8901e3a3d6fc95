#include "door/door_wait.hpp"

#include <algorithm>

#include "door/attached_console.hpp"
#include "platform/ending_signals.hpp"
#include "support/program_end.hpp"

namespace zentar::door {

std::string stoppedBy(int signal) {
    return "stopped by " + platform::signalName(signal);
}

namespace {
// Ends the call when a stop signal came, the console is gone or, in a remote
// call, the caller has hung up: the node is free at once, not at the next
// inactivity limit.
void endOnStop(Door& door) {
    if (door.wakeup != nullptr && door.wakeup->stopSignal() != 0) {
        door.stopActedOn = true;
        support::endProgram(0, stoppedBy(door.wakeup->stopSignal()));
    }
    if (door.keyboard.hungUp()) support::endProgram(0, std::string(kConsoleHungUp));
    if (door.isRemote() && door.out.line != nullptr && !door.out.line->carrier())
        support::endProgram(0, std::string(kCallerHungUp));
}
}  // namespace

void pauseBeforeRetry(Door& door, int milliseconds) {
    if (door.stopActedOn) {
        // The saves of an ending the stop signal began: they keep their retries.
        door.clock.pause(milliseconds);
        return;
    }
    const auto stopped = [&door] {
        if (door.wakeup == nullptr || door.wakeup->stopSignal() == 0) return false;
        door.stopActedOn = true;
        return true;
    };
    if (stopped()) support::endProgram(0, stoppedBy(door.wakeup->stopSignal()));
    const std::int64_t deadline = door.clock.steadyMilliseconds() + milliseconds;
    platform::WaitSources sources;
    sources.wakeup = door.wakeup != nullptr ? door.wakeup->descriptor() : -1;
    for (;;) {
        const std::int64_t left = deadline - door.clock.steadyMilliseconds();
        if (left <= 0) return;
        const platform::WaitResult result = door.waiter.wait(sources, static_cast<int>(left));
        if (result.wakeup && door.wakeup != nullptr) door.wakeup->drain();
        if (stopped()) support::endProgram(0, stoppedBy(door.wakeup->stopSignal()));
    }
}

void refreshView(Door& door) {
    if (door.view != nullptr) door.view->refresh();
}

void waitForInput(Door& door, int timeoutMs) {
    endOnStop(door);
    flushOutput(door.out);  // the caller's bytes first, then the console's redraw
    endOnStop(door);        // a send held up by the caller ends on a hang-up or a signal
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
    if (const int esc = door.keyboard.msUntilDeadline(); esc >= 0) {
        timeoutMs = std::min(timeoutMs, esc);
    }
    platform::WaitSources sources;
    sources.console = door.keyboard.pollDescriptor();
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
    sources.wakeup = door.wakeup != nullptr ? door.wakeup->descriptor() : -1;
    if (door.attached != nullptr) {
        sources.listener = door.attached->socket.descriptor();
        sources.clients = door.attached->pendingDescriptors;
    }
    const platform::WaitResult result = door.waiter.wait(sources, std::max(0, timeoutMs));
    if (result.wakeup && door.wakeup != nullptr) door.wakeup->drain();
    // A hung-up line stays ready for ever: let the line see it, so that it leaves
    // the next wait and the carrier reads as lost.
    if (result.lineHangUp && door.out.line != nullptr) door.out.line->carrier();
    if (door.wakeup != nullptr && door.wakeup->takeResized() && door.view != nullptr &&
        door.terminal != nullptr) {
        if (const auto size = door.terminal->size()) door.view->setSize(*size);
    }
    door.keyboard.pump();
    serviceAttachedConsole(door, result.listenerReady);
    endOnStop(door);
}

}  // namespace zentar::door
