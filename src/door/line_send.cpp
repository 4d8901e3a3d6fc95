// Sending to the caller: the line buffer handed to the line with the caller's
// XON/XOFF honoured and the send time-out kept.

#include <algorithm>
#include <string_view>

#include "door/output.hpp"
#include "door/receive_ring.hpp"

namespace zentar::door {

namespace {

bool stopRequested(const Output& out) {
    return out.wakeup != nullptr && *out.wakeup != nullptr && (*out.wakeup)->stopSignal() != 0;
}

// One wait of a flush: for the caller's bytes (an XON), room on the line when
// `forRoom`, a hang-up or a signal, at most `timeoutMs`.
void waitOnLine(Output& out, bool forRoom, int timeoutMs) {
    platform::Line& line = *out.line;
    platform::WaitSources sources;
    if (out.ring != nullptr && ringRoom(*out.ring) > 0) sources.line = line.pollDescriptor();
    if (forRoom) sources.lineOutput = line.sendDescriptor();
    platform::SignalWakeup* wakeup = out.wakeup != nullptr ? *out.wakeup : nullptr;
    sources.wakeup = wakeup != nullptr ? wakeup->descriptor() : -1;
    const bool serveConsole = !out.ending && out.serveHeldConsole;
    if (serveConsole && out.heldConsoleDescriptor) sources.console = out.heldConsoleDescriptor();
    const platform::WaitResult result = out.waiter->wait(sources, timeoutMs);
    // The wake-up descriptor stays readable until drained; the signals it
    // recorded stay for waitForInput to act on.
    if (result.wakeup && wakeup != nullptr) wakeup->drain();
    if (result.lineHangUp) line.carrier();
    if (serveConsole) out.serveHeldConsole();
}

// Takes the bytes already sent out of the line buffer when a flush is left by
// an exception (the sysop's F9 while the send is held), so that the exit
// routine's flush does not send them twice.
struct SentBytes {
    Output& out;
    std::string_view& rest;
    bool done = false;
    ~SentBytes() {
        if (!done) out.lineBuffer.erase(0, out.lineBuffer.size() - rest.size());
    }
};

}  // namespace

void flushOutput(Output& out) {
    sendPending(out);
    flushLineBuffer(out);
}

void flushLineBuffer(Output& out) {
    std::string_view rest = out.lineBuffer;
    platform::Line* line = out.line;
    const bool timed = out.waiter != nullptr && out.clock != nullptr;
    std::int64_t deadline = -1;  // of the current wait for room; -1: none running
    int idleWaits = 0;
    SentBytes sent{out, rest};
    while (!rest.empty() && line != nullptr) {
        if (stopRequested(out) || !line->carrier()) break;
        if (out.ring != nullptr) {
            fillRing(*out.ring, *line);  // the caller's XON or XOFF first
            // A full ring cannot take the XON that would end the pause: then
            // the pause is not kept, rather than the door stuck for good.
            if (out.ring->xoffReceived && !out.ending && ringRoom(*out.ring) > 0 && timed) {
                waitOnLine(out, false, kLineDrainWaitMs);
                deadline = -1;  // a pause is not the line's slowness
                continue;
            }
        }
        const std::size_t taken = std::min(line->send(rest), rest.size());
        rest.remove_prefix(taken);
        if (taken > 0) {
            deadline = -1;
            idleWaits = 0;
            continue;
        }
        if (timed) {
            const std::int64_t now = out.clock->steadyMilliseconds();
            // Once the call is ending nothing is left to go on with: one wait.
            if (deadline < 0) deadline = now + (out.ending ? kLineDrainWaitMs : kSendTimeoutMs);
            if (now >= deadline) break;  // the rest is dropped
            waitOnLine(out, true,
                       static_cast<int>(std::min<std::int64_t>(deadline - now, kLineDrainWaitMs)));
        } else {
            if (idleWaits == (out.ending ? 1 : kLineDrainIdleWaits)) break;  // the rest is dropped
            ++idleWaits;
            line->waitWritable(kLineDrainWaitMs);
        }
    }
    sent.done = true;
    if (!rest.empty()) {
        // Bytes dropped: the caller's terminal is no longer where the output
        // believes it is, nor is its screen what was sent.
        out.caller.invalidate();
    }
    out.lineBuffer.clear();
}

}  // namespace zentar::door
