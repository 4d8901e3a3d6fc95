#include "records/standings_sort.hpp"

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <utility>

namespace zentar::records {
namespace {

using Order = std::vector<std::uint32_t>;

// True when the amounts, leaving out the entry at `skip` (none when it is past the
// end), never increase.
bool inOrderWithout(std::span<const std::int32_t> a, std::size_t skip) {
    bool havePrevious = false;
    std::int32_t previous = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (i == skip) continue;
        if (havePrevious && a[i] > previous) return false;
        previous = a[i];
        havePrevious = true;
    }
    return true;
}

// Moves the one entry at `x` of an otherwise ordered list to where the exchange
// sort puts it.
void moveOne(std::span<const std::int32_t> a, Order& e, std::size_t x) {
    const auto amount = [&](std::size_t i) { return a[e[i]]; };
    const std::int32_t v = amount(x);
    const auto at = [&e](std::size_t i) { return e.begin() + static_cast<std::ptrdiff_t>(i); };
    if (x > 0 && v > amount(x - 1)) {
        std::size_t k = 0;
        while (amount(k) >= v)
            ++k;
        std::rotate(at(k), at(x), at(x + 1));
        // Entries k .. x-1 now stand at k+1 .. x; rotate each run of equal amounts.
        std::size_t run = k + 1;
        while (run <= x) {
            std::size_t end = run + 1;
            while (end <= x && amount(end) == amount(run))
                ++end;
            std::rotate(at(run), at(run + 1), at(end));
            run = end;
        }
    } else if (x + 1 < e.size() && v < amount(x + 1)) {
        std::size_t p = x + 1;
        while (p < e.size() && amount(p) > v)
            ++p;
        std::rotate(at(x), at(x + 1), at(p));
    }
}

// A queue of entry numbers that can be rotated by any count in log time: an
// implicit treap whose in-order sequence is the queue.
class RotatingQueue {
  public:
    explicit RotatingQueue(std::size_t capacity)
        : left_(capacity, kNone),
          right_(capacity, kNone),
          size_(capacity, 0),
          priority_(capacity, 0) {}

    void clear() { root_ = kNone; }

    void pushBack(std::uint32_t node) {
        left_[node] = right_[node] = kNone;
        size_[node] = 1;
        seed_ ^= seed_ << 13;
        seed_ ^= seed_ >> 17;
        seed_ ^= seed_ << 5;
        priority_[node] = seed_;
        root_ = merge(root_, node);
    }

    // Moves the first `count` entries (modulo the length) to the back, in order.
    void rotate(std::uint64_t count) {
        const std::uint32_t n = sizeOf(root_);
        if (n < 2) return;
        const auto r = static_cast<std::uint32_t>(count % n);
        if (r == 0) return;
        auto [front, back] = split(root_, r);
        root_ = merge(back, front);
    }

    // Appends the queue's entries, first to last, to `out`.
    void appendTo(Order& out) const {
        std::vector<std::uint32_t> stack;
        std::uint32_t node = root_;
        while (node != kNone || !stack.empty()) {
            while (node != kNone) {
                stack.push_back(node);
                node = left_[node];
            }
            node = stack.back();
            stack.pop_back();
            out.push_back(node);
            node = right_[node];
        }
    }

  private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

    std::uint32_t sizeOf(std::uint32_t node) const { return node == kNone ? 0 : size_[node]; }
    void update(std::uint32_t node) {
        size_[node] = 1 + sizeOf(left_[node]) + sizeOf(right_[node]);
    }

    std::uint32_t merge(std::uint32_t a, std::uint32_t b) {
        if (a == kNone) return b;
        if (b == kNone) return a;
        if (priority_[a] > priority_[b]) {
            right_[a] = merge(right_[a], b);
            update(a);
            return a;
        }
        left_[b] = merge(a, left_[b]);
        update(b);
        return b;
    }

    // The first `count` entries of `node`'s sequence, and the rest.
    std::pair<std::uint32_t, std::uint32_t> split(std::uint32_t node, std::uint32_t count) {
        if (node == kNone) return {kNone, kNone};
        if (sizeOf(left_[node]) >= count) {
            auto [a, b] = split(left_[node], count);
            left_[node] = b;
            update(node);
            return {a, node};
        }
        auto [a, b] = split(right_[node], count - sizeOf(left_[node]) - 1);
        right_[node] = a;
        update(node);
        return {node, b};
    }

    std::vector<std::uint32_t> left_, right_, size_;
    std::vector<std::uint64_t> priority_;
    std::uint32_t root_ = kNone;
    std::uint64_t seed_ = 0x9E3779B97F4A7C15ull;
};

// The general path: see the header for why it gives the exchange sort's order.
Order generalOrder(std::span<const std::int32_t> a) {
    const std::size_t n = a.size();
    // Ranks of the distinct amounts, 0 for the greatest.
    std::vector<std::int32_t> values(a.begin(), a.end());
    std::sort(values.begin(), values.end(), std::greater<>());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    std::vector<std::uint32_t> rank(n);
    for (std::size_t i = 0; i < n; ++i) {
        rank[i] = static_cast<std::uint32_t>(
            std::lower_bound(values.begin(), values.end(), a[i], std::greater<>()) -
            values.begin());
    }

    // For each entry, how many greater entries stand before it (a Fenwick tree
    // over the ranks), and how many entries each amount has.
    std::vector<std::uint32_t> tree(values.size() + 1, 0);
    std::vector<std::uint32_t> greaterBefore(n);
    std::vector<std::uint32_t> count(values.size() + 1, 0);
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t before = 0;
        for (std::size_t k = rank[i]; k > 0; k -= k & (~k + 1))
            before += tree[k];
        greaterBefore[i] = before;
        for (std::size_t k = rank[i] + 1; k < tree.size(); k += k & (~k + 1))
            ++tree[k];
        ++count[rank[i] + 1];
    }

    // The entries of each amount, in list order, from the greatest amount down.
    std::partial_sum(count.begin(), count.end(), count.begin());
    Order byAmount(n);
    std::vector<std::uint32_t> next(count.begin(), count.end() - 1);
    for (std::size_t i = 0; i < n; ++i)
        byAmount[next[rank[i]]++] = static_cast<std::uint32_t>(i);

    Order out;
    out.reserve(n);
    RotatingQueue queue(n);
    for (std::size_t r = 0; r < values.size(); ++r) {
        const std::uint32_t greater = count[r];  // entries of greater amounts
        std::uint32_t passes = 0;
        queue.clear();
        for (std::uint32_t k = count[r]; k < count[r + 1]; ++k) {
            const std::uint32_t entry = byAmount[k];
            queue.rotate(greaterBefore[entry] - passes);
            passes = greaterBefore[entry];
            queue.pushBack(entry);
        }
        queue.rotate(greater - passes);
        queue.appendTo(out);
    }
    return out;
}

}  // namespace

Order exchangeSortOrder(std::span<const std::int32_t> amounts, SortPath* path) {
    const std::size_t n = amounts.size();
    Order order(n);
    std::iota(order.begin(), order.end(), 0u);
    const auto tell = [path](SortPath p) {
        if (path != nullptr) *path = p;
    };
    std::size_t d = 0;
    while (d + 1 < n && amounts[d] >= amounts[d + 1])
        ++d;
    if (d + 1 >= n) {
        tell(SortPath::kInOrder);
        return order;
    }
    // d is the first place where the amount rises: an entry that alone is out of
    // order can only be the one at d or the one at d + 1.
    for (const std::size_t x : {d, d + 1}) {
        if (inOrderWithout(amounts, x)) {
            moveOne(amounts, order, x);
            tell(SortPath::kOneMoved);
            return order;
        }
    }
    tell(SortPath::kExchange);
    return generalOrder(amounts);
}

}  // namespace zentar::records
