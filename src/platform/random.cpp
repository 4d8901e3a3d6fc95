#include "platform/random.hpp"

#include <unistd.h>

namespace zentar::platform {

namespace {

std::uint64_t splitMix64(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// k must stay between 1 and 63, since a k of 0 would shift right by all 64 bits, which is
// undefined.
std::uint64_t rotateLeft(std::uint64_t x, int k) {
    return (x << k) | (x >> (64 - k));
}

}  // namespace

SeededRandom::SeededRandom(std::uint64_t seed) {
    // Each round advances the seed and distinct inputs give distinct outputs, so at most one word
    // is zero. An all-zero state would make next() return 0 for ever.
    for (auto& word : state_)
        word = splitMix64(seed);
}

std::uint64_t SeededRandom::next() {
    const std::uint64_t result = rotateLeft(state_[1] * 5, 7) * 9;
    const std::uint64_t t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = rotateLeft(state_[3], 45);
    return result;
}

std::uint32_t SeededRandom::below(std::uint32_t bound) {
    if (bound == 0) return 0;
    // Multiply-and-shift with rejection of the short range (Lemire): every value
    // equally likely, and a division only in the rare case of a rejection test.
    std::uint64_t m = (next() >> 32) * bound;
    auto low = static_cast<std::uint32_t>(m);
    if (low < bound) {
        // This is 2^32 modulo bound, worked out in 32 bits: for bound 6 it is 4, so a low half of
        // 0 to 3 is drawn again.
        const std::uint32_t threshold = (0u - bound) % bound;
        while (low < threshold) {
            m = (next() >> 32) * bound;
            low = static_cast<std::uint32_t>(m);
        }
    }
    return static_cast<std::uint32_t>(m >> 32);
}

std::uint64_t seedFromClock(Clock& clock) {
    const Date d = clock.today();
    const TimeOfDay t = clock.timeOfDay();
    std::uint64_t mix = static_cast<std::uint64_t>(d.year) * 10000 +
                        static_cast<std::uint64_t>(d.month) * 100 +
                        static_cast<std::uint64_t>(d.day);
    // A day has 8640000 hundredths, so date and time never overlap in the number.
    mix = mix * 8640000 + static_cast<std::uint64_t>(t.hour * 360000 + t.minute * 6000 +
                                                     t.second * 100 + t.hundredths);
    std::uint64_t seed = splitMix64(mix);
    seed ^= static_cast<std::uint64_t>(clock.steadyMilliseconds());
    seed = splitMix64(seed);
    // The last round is one-to-one, so equal clock readings with different process ids still give
    // different seeds.
    seed ^= static_cast<std::uint64_t>(::getpid()) << 32;
    return splitMix64(seed);
}

}  // namespace zentar::platform
