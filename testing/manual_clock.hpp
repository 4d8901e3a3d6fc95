#pragma once
// A clock for tests that stands still until it is moved.

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/clock.hpp"

namespace zentar::test {

// A clock that stands still until it is moved; pause() moves it and records the
// pause, so a test can count retries without waiting.
class ManualClock final : public platform::Clock {
  public:
    ManualClock();
    ManualClock(platform::Date date, platform::TimeOfDay time);

    platform::Date today() override { return date_; }
    platform::TimeOfDay timeOfDay() override { return time_; }
    std::int64_t steadyMilliseconds() override { return steadyMs_; }
    void pause(int milliseconds) override;

    void set(platform::Date date, platform::TimeOfDay time);
    // Moves the time of day on, crossing midnight into the next date.
    void advance(std::int64_t milliseconds);

    const std::vector<int>& pauses() const { return pauses_; }
    void clearPauses() { pauses_.clear(); }

    // Told of every pause as it begins, so that a test can look at what the
    // program shows during it; empty: nothing is told.
    std::function<void(int milliseconds)> onPause;

  private:
    platform::Date date_;
    platform::TimeOfDay time_;
    std::int64_t steadyMs_ = 0;
    std::int64_t subHundredthMs_ = 0;
    std::vector<int> pauses_;
};

}  // namespace zentar::test
