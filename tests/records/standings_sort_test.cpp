#include "records/standings_sort.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "testing/standings_reference.hpp"

namespace zentar::records {
namespace {

using test::exchangeSort;
using test::exchangeSortLiteral;
using test::StandingsEntry;

// Entries named by their place in the input, so that a test sees which of several
// equal amounts went where.
std::vector<StandingsEntry> entriesOf(const std::vector<std::int32_t>& amounts) {
    std::vector<StandingsEntry> entries;
    for (std::size_t i = 0; i < amounts.size(); ++i)
        entries.push_back({"a" + std::to_string(i), "n" + std::to_string(i), amounts[i]});
    return entries;
}

std::vector<std::string> order(const std::vector<StandingsEntry>& entries) {
    std::vector<std::string> names;
    for (const auto& e : entries) {
        EXPECT_EQ("n" + e.ascii.substr(1), e.ansi) << "lines of one entry parted";
        names.push_back(e.ascii);
    }
    return names;
}

// Sorts with both sorts; fails when they part. Returns the path the fast one took.
SortPath expectSameOrder(const std::vector<std::int32_t>& amounts) {
    auto literal = entriesOf(amounts);
    auto fast = literal;
    exchangeSortLiteral(literal);
    const SortPath path = exchangeSort(fast);
    EXPECT_EQ(order(fast), order(literal)) << testing::PrintToString(amounts);
    return path;
}

bool isStableOrder(const std::vector<StandingsEntry>& sorted,
                   const std::vector<std::int32_t>& amounts) {
    auto stable = entriesOf(amounts);
    std::stable_sort(stable.begin(), stable.end(),
                     [](const auto& a, const auto& b) { return a.amount > b.amount; });
    return order(stable) == order(sorted);
}

TEST(ExchangeSort, IsNotStable) {
    // 5 (A), 5 (B), 7 (C) come out C, B, A; a stable sort would give C, A, B.
    auto entries = entriesOf({5, 5, 7});
    exchangeSortLiteral(entries);
    EXPECT_EQ(order(entries), (std::vector<std::string>{"a2", "a1", "a0"}));
    auto fast = entriesOf({5, 5, 7});
    EXPECT_EQ(exchangeSort(fast), SortPath::kOneMoved);
    EXPECT_EQ(order(fast), order(entries));
}

TEST(ExchangeSort, EveryShortListOfThreeAmounts) {
    // All 9841 lists of up to 8 entries over -1, 0, 1: ties everywhere, every shape.
    int lists = 0;
    for (int length = 0; length <= 8; ++length) {
        int count = 1;
        for (int i = 0; i < length; ++i)
            count *= 3;
        for (int code = 0; code < count; ++code) {
            std::vector<std::int32_t> amounts;
            for (int i = 0, c = code; i < length; ++i, c /= 3)
                amounts.push_back(c % 3 - 1);
            expectSameOrder(amounts);
            ++lists;
        }
    }
    EXPECT_EQ(lists, 9841);
}

// What merges see: a list that earlier merges kept in order, with one entry
// changed in place or added at the end. The fast path must take every such list
// and give the exchange sort's order.
TEST(ExchangeSort, OrderedListsWithOneEntryChangedOrAdded) {
    std::mt19937 random(20240611);
    int unstable = 0;
    for (int round = 0; round < 20000; ++round) {
        const int range = round % 3 == 0 ? 2 : round % 3 == 1 ? 5 : 1000;  // few values: many ties
        std::uniform_int_distribution<std::int32_t> amount(-range, range);
        const std::size_t n = std::uniform_int_distribution<std::size_t>(0, 60)(random);
        std::vector<std::int32_t> amounts(n);
        for (auto& a : amounts)
            a = amount(random);
        std::sort(amounts.begin(), amounts.end(), std::greater<>());
        if (n == 0 || random() % 4 == 0) {
            amounts.push_back(amount(random));
        } else {
            amounts[random() % n] = amount(random);
        }
        EXPECT_NE(expectSameOrder(amounts), SortPath::kExchange) << testing::PrintToString(amounts);
        auto sorted = entriesOf(amounts);
        exchangeSortLiteral(sorted);
        if (!isStableOrder(sorted, amounts)) ++unstable;
    }
    // The ties matter: a good share of these lists is not sorted as a stable sort would.
    EXPECT_GT(unstable, 2000);
}

TEST(ExchangeSort, UnorderedListsFallBackToTheExchangeSort) {
    std::mt19937 random(77);
    int exchanged = 0;
    for (int round = 0; round < 3000; ++round) {
        std::uniform_int_distribution<std::int32_t> amount(-3, 3);
        std::vector<std::int32_t> amounts(
            std::uniform_int_distribution<std::size_t>(0, 80)(random));
        for (auto& a : amounts)
            a = amount(random);
        if (expectSameOrder(amounts) == SortPath::kExchange) ++exchanged;
    }
    EXPECT_GT(exchanged, 2000);
    // Two entries out of place are beyond the one-pass path.
    EXPECT_EQ(expectSameOrder({1, 9, 5, 8, 0}), SortPath::kExchange);
}

// Lists in no order at all (a bulletin edited by hand or damaged) take the
// general path, which must give the literal sort's permutation whatever the ties.
TEST(ExchangeSort, LongUnorderedListsFullOfTies) {
    std::mt19937 random(4711);
    struct Shape {
        std::size_t most;    // longest list
        std::int32_t range;  // amounts from -range to range
    };
    const Shape shapes[] = {{400, 1}, {400, 3}, {300, 20}, {200, 100000}, {1500, 2}};
    int general = 0;
    for (const Shape& shape : shapes) {
        std::uniform_int_distribution<std::int32_t> amount(-shape.range, shape.range);
        for (int round = 0; round < 60; ++round) {
            std::vector<std::int32_t> amounts(
                std::uniform_int_distribution<std::size_t>(0, shape.most)(random));
            for (auto& a : amounts)
                a = amount(random);
            if (round % 4 == 1) std::sort(amounts.begin(), amounts.end());  // rising
            if (expectSameOrder(amounts) == SortPath::kExchange) ++general;
        }
    }
    EXPECT_GT(general, 250);
}

TEST(ExchangeSort, OrderOfIndicesMatchesTheEntries) {
    const std::vector<std::int32_t> amounts = {1, 9, 5, 8, 0, 9, 5};
    SortPath path = SortPath::kInOrder;
    const auto indices = exchangeSortOrder(amounts, &path);
    EXPECT_EQ(path, SortPath::kExchange);
    auto entries = entriesOf(amounts);
    exchangeSortLiteral(entries);
    std::vector<std::string> names;
    for (const auto i : indices)
        names.push_back("a" + std::to_string(i));
    EXPECT_EQ(names, order(entries));
}

TEST(ExchangeSort, OrderedListsStayAsTheyAre) {
    EXPECT_EQ(expectSameOrder({}), SortPath::kInOrder);
    EXPECT_EQ(expectSameOrder({3}), SortPath::kInOrder);
    EXPECT_EQ(expectSameOrder({9, 9, 4, 4, 4, 0, -2, -2}), SortPath::kInOrder);
    auto extremes = entriesOf({2147483647, 0, -2147483647 - 1, 5});
    EXPECT_EQ(exchangeSort(extremes), SortPath::kOneMoved);
    EXPECT_EQ(order(extremes), (std::vector<std::string>{"a0", "a3", "a1", "a2"}));
}

}  // namespace
}  // namespace zentar::records
