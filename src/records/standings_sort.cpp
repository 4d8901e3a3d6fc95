#include "records/standings_sort.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace zentar::records {
namespace {

using Entries = std::vector<StandingsEntry>;

// True when the amounts, leaving out the entry at `skip` (none when it is past the
// end), never increase.
bool inOrderWithout(const Entries& e, std::size_t skip) {
    bool havePrevious = false;
    std::int32_t previous = 0;
    for (std::size_t i = 0; i < e.size(); ++i) {
        if (i == skip) continue;
        if (havePrevious && e[i].amount > previous) return false;
        previous = e[i].amount;
        havePrevious = true;
    }
    return true;
}

// Moves the one entry at `x` of an otherwise ordered list to where the exchange
// sort puts it.
void moveOne(Entries& e, std::size_t x) {
    const std::int32_t v = e[x].amount;
    const auto at = [&e](std::size_t i) { return e.begin() + static_cast<std::ptrdiff_t>(i); };
    if (x > 0 && v > e[x - 1].amount) {
        std::size_t k = 0;
        while (e[k].amount >= v)
            ++k;
        std::rotate(at(k), at(x), at(x + 1));
        // Entries k .. x-1 now stand at k+1 .. x; rotate each run of equal amounts.
        std::size_t run = k + 1;
        while (run <= x) {
            std::size_t end = run + 1;
            while (end <= x && e[end].amount == e[run].amount)
                ++end;
            std::rotate(at(run), at(run + 1), at(end));
            run = end;
        }
    } else if (x + 1 < e.size() && v < e[x + 1].amount) {
        std::size_t p = x + 1;
        while (p < e.size() && e[p].amount > v)
            ++p;
        std::rotate(at(x), at(x + 1), at(p));
    }
}

}  // namespace

void exchangeSortLiteral(Entries& entries) {
    const std::size_t n = entries.size();
    for (std::size_t e = 0; e + 1 < n; ++e) {
        for (std::size_t f = e + 1; f < n; ++f) {
            if (entries[f].amount > entries[e].amount) std::swap(entries[e], entries[f]);
        }
    }
}

SortPath exchangeSort(Entries& entries) {
    const std::size_t n = entries.size();
    std::size_t d = 0;
    while (d + 1 < n && entries[d].amount >= entries[d + 1].amount)
        ++d;
    if (d + 1 >= n) return SortPath::kInOrder;
    // d is the first place where the amount rises: an entry that alone is out of
    // order can only be the one at d or the one at d + 1.
    for (const std::size_t x : {d, d + 1}) {
        if (inOrderWithout(entries, x)) {
            moveOne(entries, x);
            return SortPath::kOneMoved;
        }
    }
    exchangeSortLiteral(entries);
    return SortPath::kExchange;
}

}  // namespace zentar::records
