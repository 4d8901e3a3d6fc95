/*
 * Replaces blocking with moves of a manual clock. Scheduled events sit in a list ordered by steady
 * time. A wait either moves the clock by its whole time-out and reports that, or moves it to the
 * first event, takes out what is due, runs the actions and merges their reported results into one.
 */
#include "testing/manual_waiter.hpp"

#include <algorithm>
#include <stdexcept>

namespace zentar::test {

void ManualWaiter::at(std::int64_t steadyMs, std::function<void()> action,
                      platform::WaitResult reported) {
    // The first event strictly later marks the place, so a new event at 20 among 10, 20, 30 goes
    // after the 20 already there.
    const auto later = std::upper_bound(events_.begin(), events_.end(), steadyMs,
                                        [](std::int64_t t, const Event& e) { return t < e.atMs; });
    events_.insert(later, Event{steadyMs, std::move(action), reported});
}

void ManualWaiter::after(std::int64_t delayMs, std::function<void()> action,
                         platform::WaitResult reported) {
    at(clock_.steadyMilliseconds() + delayMs, std::move(action), reported);
}

platform::WaitResult ManualWaiter::wait(const platform::WaitSources&, int timeoutMs) {
    timeouts_.push_back(timeoutMs);
    if (onWait) {
        // A copy runs, so that the hook may replace or clear itself.
        const std::function<void(int)> told = onWait;
        told(timeoutMs);
    }
    // Read after the hook, which may itself have moved the clock or scheduled an event.
    const std::int64_t now = clock_.steadyMilliseconds();
    // The limit is inclusive: at 100 with a time-out of 50, an event at 150 runs and one at 151
    // does not. A negative time-out means no limit.
    if (events_.empty() || (timeoutMs >= 0 && events_.front().atMs > now + timeoutMs)) {
        if (timeoutMs < 0)
            throw std::logic_error("ManualWaiter: a wait without limit and no event left");
        clock_.advance(timeoutMs);
        platform::WaitResult result;
        result.timedOut = true;
        return result;
    }
    // An overdue event runs at the present time, as the clock cannot go back.
    const std::int64_t when = std::max(now, events_.front().atMs);
    clock_.advance(when - now);
    platform::WaitResult result;
    // Actions may schedule further events; take the due ones out first.
    std::vector<Event> due;
    // An event that an action adds stays for a later wait, even if it is already due.
    while (!events_.empty() && events_.front().atMs <= when) {
        due.push_back(std::move(events_.front()));
        events_.erase(events_.begin());
    }
    for (Event& e : due) {
        if (e.action) e.action();
        result.consoleReady |= e.reported.consoleReady;
        result.consoleHangUp |= e.reported.consoleHangUp;
        result.lineReady |= e.reported.lineReady;
        result.lineHangUp |= e.reported.lineHangUp;
        result.lineWritable |= e.reported.lineWritable;
        result.wakeup |= e.reported.wakeup;
        result.listenerReady |= e.reported.listenerReady;
        for (std::size_t i = 0; i < platform::kMoreWatches; ++i) {
            result.more[i].readable |= e.reported.more[i].readable;
            result.more[i].writable |= e.reported.more[i].writable;
            result.more[i].hangUp |= e.reported.more[i].hangUp;
        }
        result.clientReady |= e.reported.clientReady;
    }
    return result;
}

}  // namespace zentar::test
