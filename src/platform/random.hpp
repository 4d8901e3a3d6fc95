#pragma once
// The game's source of chance: uniform whole numbers below a bound. The machine's
// reels draw from it. The real generator is seeded once at start-up; tests use
// ScriptedRandom to choose exactly what the reels show.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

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

// Gives the values it was handed, in order, and records each bound asked for.
// A value not below its bound, or a call after the last value, is a fault of the
// test and throws std::logic_error.
class ScriptedRandom final : public Random {
  public:
    explicit ScriptedRandom(std::vector<std::uint32_t> values);
    std::uint32_t below(std::uint32_t bound) override;

    const std::vector<std::uint32_t>& bounds() const { return bounds_; }
    std::size_t remaining() const { return values_.size() - next_; }

  private:
    std::vector<std::uint32_t> values_;
    std::size_t next_ = 0;
    std::vector<std::uint32_t> bounds_;
};

}  // namespace zentar::platform
