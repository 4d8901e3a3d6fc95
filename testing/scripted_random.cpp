/*
 * Plays back a fixed list of values, checking each against the bound it is asked for.
 */
#include "testing/scripted_random.hpp"

#include <stdexcept>
#include <string>
#include <utility>

namespace zentar::test {

ScriptedRandom::ScriptedRandom(std::vector<std::uint32_t> values) : values_(std::move(values)) {}

std::uint32_t ScriptedRandom::below(std::uint32_t bound) {
    // Recorded before the checks, so a request that throws still appears in bounds().
    bounds_.push_back(bound);
    if (next_ >= values_.size())
        throw std::logic_error("ScriptedRandom: no value left for below(" + std::to_string(bound) +
                               ")");
    // The value is used up even if a check below then throws.
    const std::uint32_t v = values_[next_++];
    if (bound != 0 && v >= bound)
        throw std::logic_error("ScriptedRandom: value " + std::to_string(v) + " is not below " +
                               std::to_string(bound));
    // No value is below 0, so such a call still takes an entry from the list, which must be 0.
    if (bound == 0 && v != 0) throw std::logic_error("ScriptedRandom: below(0) can only give 0");
    return v;
}

}  // namespace zentar::test
