#pragma once
// A wait for tests that never waits (see below).

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/wait.hpp"
#include "testing/manual_clock.hpp"

namespace zentar::test {

// A wait for tests that never waits: it moves a ManualClock on by the
// time-out, or up to the first scheduled event within it, runs that event
// (typing a key, dropping the carrier...) and returns. So a test of readKey
// runs minutes of door time in no time, and can read back the time-outs it
// asked for.
class ManualWaiter final : public platform::Waiter {
  public:
    explicit ManualWaiter(ManualClock& clock) : clock_(clock) {}

    // Runs `action` when the clock reaches steady time `steadyMs` during a
    // wait (at the next wait when that time has passed already); that wait
    // returns `reported`. Events at the same time run together, in the order
    // they were scheduled.
    void at(std::int64_t steadyMs, std::function<void()> action,
            platform::WaitResult reported = {});
    // The same, `delayMs` after the clock's current time.
    void after(std::int64_t delayMs, std::function<void()> action,
               platform::WaitResult reported = {});

    // Throws std::logic_error for a wait without limit when no event is left,
    // which would hang for ever.
    platform::WaitResult wait(const platform::WaitSources& sources, int timeoutMs) override;

    const std::vector<int>& timeouts() const { return timeouts_; }
    std::size_t pendingEvents() const { return events_.size(); }

    // Told of every wait as it begins, with its time-out, before the clock
    // moves: a test looks at what the program shows while it waits (the pause
    // of a message, say); empty: nothing is told.
    std::function<void(int timeoutMs)> onWait;

  private:
    struct Event {
        std::int64_t atMs;
        std::function<void()> action;
        platform::WaitResult reported;
    };
    ManualClock& clock_;
    std::vector<Event> events_;  // in time order, stable
    std::vector<int> timeouts_;
};

}  // namespace zentar::test
