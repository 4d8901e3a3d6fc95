#pragma once
// What the standings benchmarks share: a millisecond stopwatch and bulletins of
// many players with many equal amounts.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "records/standings.hpp"
#include "testing/standings_reference.hpp"

namespace zentar::bench {

using Clock = std::chrono::steady_clock;

inline double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// True when the descriptor `fd` is open on a standings lock file (*.LCK).
inline bool isStandingsLockFile(int fd) {
    char path[4096] = {};
    const ssize_t n =
        ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path - 1);
    return n > 4 && std::string(path, static_cast<std::size_t>(n)).ends_with(".LCK");
}

inline std::string playerName(std::size_t i) {
    return "Player " + std::to_string(i);
}

// Bulletins of `players` lines, amounts drawn from a range of players / 4 values
// so that ties are common, in order of decreasing amount or, with `shuffled`, in
// no order at all.
inline records::StandingsLines playerBulletins(std::size_t players, std::mt19937& random,
                                               bool shuffled = false) {
    using namespace records;
    std::uniform_int_distribution<std::int32_t> amount(-100,
                                                       static_cast<std::int32_t>(players / 4));
    std::vector<test::StandingsEntry> entries;
    for (std::size_t i = 0; i < players; ++i) {
        const std::int32_t a = amount(random);
        entries.push_back({asciiPlayerLine(playerName(i), "06-11-24", a),
                           ansiPlayerLine(playerName(i), "06-11-24", a), a});
    }
    if (shuffled) {
        std::shuffle(entries.begin(), entries.end(), random);
    } else {
        std::stable_sort(entries.begin(), entries.end(),
                         [](const auto& x, const auto& y) { return x.amount > y.amount; });
    }
    StandingsLines lines = clearStandings({"Nobody yet!", "0"}, "06-01-24");
    std::vector<std::string> ascii, ansi;
    for (auto& e : entries) {
        ascii.push_back(std::move(e.ascii));
        ansi.push_back(std::move(e.ansi));
    }
    lines.ascii.insert(lines.ascii.end() - 2, ascii.begin(), ascii.end());
    lines.ansi.insert(lines.ansi.end() - 2, ansi.begin(), ansi.end());
    return lines;
}

}  // namespace zentar::bench
