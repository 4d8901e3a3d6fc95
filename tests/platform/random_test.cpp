#include "platform/random.hpp"
#include "testing/manual_clock.hpp"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace zentar::platform {
namespace {

using test::ManualClock;

TEST(SeededRandom, SameSeedSameSequenceOtherSeedOtherSequence) {
    SeededRandom a(12345), b(12345), c(12346);
    std::vector<std::uint32_t> va, vb, vc;
    for (int i = 0; i < 64; ++i) {
        va.push_back(a.below(1'000'000));
        vb.push_back(b.below(1'000'000));
        vc.push_back(c.below(1'000'000));
    }
    EXPECT_EQ(va, vb);
    EXPECT_NE(va, vc);
}

TEST(SeededRandom, StaysBelowTheBoundAndCoversItEvenly) {
    SeededRandom random(99);
    // No value lies below 0, so the answer is fixed at 0. The bound is tested here because the
    // loop's strict comparison could not hold for it.
    EXPECT_EQ(random.below(0), 0u);
    EXPECT_EQ(random.below(1), 0u);
    for (std::uint32_t bound : {2u, 3u, 50u, 65535u, 131071u, 0xFFFFFFFFu})
        for (int i = 0; i < 2000; ++i)
            ASSERT_LT(random.below(bound), bound);

    // 50 000 draws below 50: every value turns up about 1000 times. The seed is
    // fixed, so this cannot flake; a biased or stuck generator fails it.
    std::array<int, 50> counts{};
    for (int i = 0; i < 50'000; ++i)
        ++counts[random.below(50)];
    for (int n : counts) {
        // The expected count is 50 000 / 50 = 1000 with a standard deviation of about 31, so 150
        // either way is nearly five deviations.
        EXPECT_GT(n, 850);
        EXPECT_LT(n, 1150);
    }
}

TEST(SeedFromClock, DiffersWithTheTimeOfDay) {
    ManualClock clock(Date{2024, 5, 1, 3}, TimeOfDay{10, 0, 0, 0});
    const std::uint64_t first = seedFromClock(clock);
    EXPECT_EQ(seedFromClock(clock), first);  // same process, same instant
    clock.advance(10);
    EXPECT_NE(seedFromClock(clock), first);
}

}  // namespace
}  // namespace zentar::platform
