#pragma once
// The game's source of chance: uniform whole numbers below a bound. The machine's
// reels draw from it. The real generator is seeded once at start-up; tests use
// a scripted one (testing/scripted_random.hpp) to choose exactly what the reels show.

#include <array>
#include <cstdint>

#include "platform/clock.hpp"

namespace zentar::platform {

class Random {
  public:
    virtual ~Random() = default;
    // A uniform whole number from 0 to bound - 1. A bound of 0 gives 0.
    virtual std::uint32_t below(std::uint32_t bound) = 0;
};

// A fast generator (xoshiro256**) with unbiased bounds. The same seed always gives
// the same sequence.
class SeededRandom final : public Random {
  public:
    explicit SeededRandom(std::uint64_t seed);
    std::uint32_t below(std::uint32_t bound) override;

  private:
    std::uint64_t next();
    std::array<std::uint64_t, 4> state_{};
};

// A seed taken from the clock (date, time of day, steady count) mixed with the
// process id, so that two nodes started in the same hundredth of a second still
// play different reels.
std::uint64_t seedFromClock(Clock& clock);

}  // namespace zentar::platform
