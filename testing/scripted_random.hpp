#pragma once
// A source of chance whose values the test chooses, so that a test says exactly
// what the reels show.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/random.hpp"

namespace zentar::test {

// Gives the values it was handed, in order, and records each bound asked for.
// A value not below its bound, or a call after the last value, is a fault of the
// test and throws std::logic_error.
class ScriptedRandom final : public platform::Random {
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

}  // namespace zentar::test
