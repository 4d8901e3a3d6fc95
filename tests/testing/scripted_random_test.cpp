/*
 * Checks that the scripted source hands out its values in order and throws on a draw it cannot
 * serve.
 */
#include "testing/scripted_random.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace zentar::test {
namespace {

// 49 is the greatest value below 50; the fourth draw throws because all three values are used up.
TEST(ScriptedRandom, GivesItsValuesAndRecordsTheBounds) {
    ScriptedRandom random({3, 0, 49});
    EXPECT_EQ(random.below(4), 3u);
    EXPECT_EQ(random.below(1), 0u);
    EXPECT_EQ(random.below(50), 49u);
    EXPECT_EQ(random.bounds(), (std::vector<std::uint32_t>{4, 1, 50}));
    EXPECT_EQ(random.remaining(), 0u);
    EXPECT_THROW(random.below(50), std::logic_error);
}

// The bound is exclusive, so 50 itself is refused.
TEST(ScriptedRandom, AValueNotBelowItsBoundIsAFaultOfTheTest) {
    ScriptedRandom random({50});
    EXPECT_THROW(random.below(50), std::logic_error);
}

}  // namespace
}  // namespace zentar::test
