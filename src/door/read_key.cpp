// readKey and the two limits of a call: the caller's inactivity and the time.

#include <algorithm>
#include <cstdint>

#include "door/call_limits.hpp"
#include "door/day_seconds.hpp"
#include "door/door.hpp"
#include "door/door_wait.hpp"
#include "platform/pc_colors.hpp"
#include "support/program_end.hpp"

namespace zentar::door {

namespace {

// A waiting period ends when more than this many seconds have passed.
constexpr std::int32_t kPeriodSeconds = 60;
constexpr int kInactivityPeriods = 3;
constexpr int kMessagePauseMs = 1000;

std::int32_t secondsOnline(Door& door, const platform::TimeOfDay& now) {
    const CallTime& s = door.call.callStart;
    return secondsSince(wholeSeconds(s.hour, s.minute, s.second), wholeSeconds(now));
}

}  // namespace

void endCallWithMessage(Door& door, std::string_view message, std::string why) {
    door.out.ending = true;  // a caller's XOFF must not keep the call past its limit
    setColor(door.out, pc::kYellow, pc::kBlack);
    writeLine(door.out, "");
    writeLine(door.out, message);
    flushOutput(door.out);  // the caller reads it during the pause, as the sysop does
    refreshView(door);
    door.loop.pause(kMessagePauseMs);
    support::endProgram(0, std::move(why));
}

std::int16_t minutesOnline(Door& door) {
    return static_cast<std::int16_t>(secondsOnline(door, door.clock.timeOfDay()) / 60);
}

std::int16_t minutesLeft(Door& door) {
    return static_cast<std::int16_t>(door.call.timeLimitMinutes - minutesOnline(door));
}

bool remoteKeyWaiting(Door& door) {
    ReceiveRing& ring = door.received;
    if (ringCount(ring) == 0 && door.out.line != nullptr) fillRing(ring, *door.out.line);
    return ringCount(ring) > 0;
}

char readReceivedByte(Door& door) {
    if (!remoteKeyWaiting(door)) return 0;
    return static_cast<char>(takeReceived(door.received));
}

bool carrierDetected(Door& door) {
    return door.out.line != nullptr && door.out.line->carrier();
}

char readKey(Door& door) {
    const bool remote = door.isRemote();
    // A byte of the caller's already in the ring is taken at once while the
    // slice lasts: the looks of a key wait (the status line, the stop check, the
    // terminal's keys, the limits) are had when the slice is used or the ring is
    // empty, so a flood of keys costs its bytes rather than those looks for each
    // byte. A sysop key already read comes first, as always.
    if (remote && ringCount(door.received) > 0 && !door.keyboard.keyDecoded() &&
        !door.loop.sliceUsed()) {
        door.loop.keyTaken();
        return static_cast<char>(takeReceived(door.received));
    }
    for (;;) {
        std::int32_t periodStart = wholeSeconds(door.clock.timeOfDay());
        drawStatusLine(door, false);
        int periods = 0;
        door.loop.stopCheck();
        for (;;) {
            if (door.keyboard.keyWaiting()) break;
            // The caller's bytes are taken in slices: a caller who keeps the door
            // busy (a flood of keys) does not keep the console waiting.
            if (remote && remoteKeyWaiting(door) && !door.loop.sliceUsed()) break;
            const platform::TimeOfDay now = door.clock.timeOfDay();
            const std::int32_t nowSeconds = wholeSeconds(now);
            if (secondsSince(periodStart, nowSeconds) > kPeriodSeconds) {
                drawStatusLine(door, false);
                periodStart = nowSeconds;
                if (++periods == kInactivityPeriods) {
                    endCallWithMessage(door, kInactivityMessage, std::string(kInactivityLimit));
                }
            }
            const std::int32_t online = secondsOnline(door, now);
            const std::int32_t left = door.call.timeLimitMinutes - online / 60;
            door.loop.timeLimitTested();
            if (left < 1) endCallWithMessage(door, kTimeExpiredMessage, std::string(kTimeLimit));

            // Sleep until the next second at which a limit can act: the end of this
            // waiting period, or the minute at which the time runs out. A key or a
            // signal wakes the wait earlier.
            const std::int32_t periodEnds =
                kPeriodSeconds + 1 - secondsSince(periodStart, nowSeconds);
            const std::int32_t timeRunsOut = (left - 1) * 60 + (60 - online % 60);
            const std::int32_t ahead = std::max(1, std::min(periodEnds, timeRunsOut));
            waitForInput(door, msUntilSecondsAhead(now, ahead));
        }
        if (door.keyboard.keyWaiting()) {
            const char c = readLocalKey(door);
            if (c == 0) {
                // A sysop key (a chat, the shell among them): a fresh wait, the
                // status line redrawn, the inactivity counted afresh.
                door.loop.keyTaken();
                continue;
            }
            door.loop.keyTaken();
            return c;
        }
        door.loop.keyTaken();
        return readReceivedByte(door);
    }
}

}  // namespace zentar::door
