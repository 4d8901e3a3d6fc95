// Sending to the caller: the line buffer handed to the line with the caller's
// XON/XOFF honoured and the send time-out kept, waiting in the door's event loop.

#include <algorithm>
#include <cstdint>

#include "door/event_loop.hpp"
#include "door/output.hpp"
#include "door/receive_ring.hpp"

namespace zentar::door {

namespace {

// A wait the event loop's own timers (the limits, the status line's minute)
// cut short; only a line whose hang-up cannot wake a wait is looked at sooner.
constexpr int kUntilTheLoopWakes = 24 * 3600 * 1000;

int heldWaitMs(const Output& out) {
    return out.line->hangUpWakesWait() ? kUntilTheLoopWakes : kLineDrainWaitMs;
}

}  // namespace

void flushOutput(Output& out) {
    sendPending(out);
    flushLineBuffer(out);
}

void flushLineBuffer(Output& out) {
    platform::Line* line = out.line;
    // The deadline of the current wait for room (the send time-out); -1: none running.
    std::int64_t deadline = -1;
    // The buffer holds what is not sent yet at every wait: a wait may end the
    // call, and the ending's own flush must neither lose nor repeat a byte.
    std::string& buffer = out.lineBuffer;
    while (!buffer.empty() && line != nullptr) {
        EventLoop& loop = *out.loop;
        if (loop.stopSignalled() || !line->carrier()) break;
        ReceiveRing& ring = *out.ring;
        fillRing(ring, *line);  // the caller's XON or XOFF first
        // A full ring cannot take the XON that would end the pause: then the
        // pause is not kept, rather than the door stuck for good.
        if (ring.xoffReceived && !out.ending && ringRoom(ring) > 0) {
            loop.waitInHeldSend(false, heldWaitMs(out));
            deadline = -1;  // a pause is not the line's slowness
            continue;
        }
        const std::size_t taken = std::min(line->send(buffer), buffer.size());
        buffer.erase(0, taken);
        if (taken > 0) {
            deadline = -1;
            continue;
        }
        const std::int64_t now = loop.steadyMilliseconds();
        // Once the call is ending nothing is left to go on with: one wait.
        if (deadline < 0) deadline = now + (out.ending ? kLineDrainWaitMs : kSendTimeoutMs);
        if (now >= deadline) break;  // the rest is dropped
        loop.waitInHeldSend(true,
                            static_cast<int>(std::min<std::int64_t>(
                                deadline - now, out.ending ? kLineDrainWaitMs : heldWaitMs(out))));
    }
    if (!buffer.empty()) {
        // Bytes dropped: the caller's terminal is no longer where the output
        // believes it is, nor is its screen what was sent.
        out.caller.invalidate();
    }
    buffer.clear();
}

}  // namespace zentar::door
