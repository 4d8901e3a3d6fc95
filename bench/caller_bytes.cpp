// Bytes sent to the caller in a remote call with ANSI on, for each screen and
// for each of 200 pulls (median), as the door sends them now and as it did when
// every colour and every cursor position went in full (Output::trackCallerColour
// and trackCallerCursor off), against the cells
// that changed on the screen: each changed cell needs at least its character, so
// the changed cells are the floor a pull cannot go below.
//
//   bench_caller_bytes [PULLS]

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "door/door.hpp"
#include "door/output.hpp"
#include "game/game_startup.hpp"
#include "platform/clock.hpp"
#include "platform/line.hpp"
#include "platform/random.hpp"
#include "platform/wait.hpp"
#include "support/program_end.hpp"

using namespace zentar;

namespace {

struct Wait {
    std::string what;     // the screen the game waits on
    std::size_t bytes;    // sent to the caller since the previous wait
    std::size_t changed;  // cells of the screen that changed since then
};

std::vector<Wait> playCall(const std::string& directory, bool tracked, int pulls) {
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory);
    std::filesystem::current_path(directory);
    std::ofstream("zentar.cfg", std::ios::binary)
        << "GAP\r\n./\r\nTest BBS\r\nSysop\r\n0\r\n\r\n"
        << pulls + 10 << "\r\n30\r\n\r\n120\r\nZENTAR\r\n100000\r\n";
    platform::ManualClock clock(platform::Date{2024, 5, 17, 5}, platform::TimeOfDay{12, 0, 0, 0});
    platform::ManualWaiter waiter{clock};
    door::Door door{clock, waiter};
    door.commandLine.words = {"zentar.cfg", "LOCAL"};
    door.call.userName = "Ann Smith";
    door.call.firstName = "Ann";
    door.call.programTitle = "Zentar Slot Machine v3.0";
    door::startCall(door);
    platform::MemoryLine line;
    door.call.baudRate = 38400;
    door.attachLine(line);
    door.out.trackCallerColour = tracked;
    door.out.trackCallerCursor = tracked;

    std::vector<std::pair<std::string, std::string>> steps;  // screen, then the key for it
    steps.push_back({"main menu", "i"});
    steps.push_back({"instructions", " "});
    steps.push_back({"main menu", "o"});
    steps.push_back({"odds", " "});
    steps.push_back({"main menu", "p"});
    steps.push_back({"machine screen", "\r"});
    for (int i = 1; i <= pulls; ++i)
        steps.push_back({"pull", "\r"});
    steps.push_back({"pull", "\x1b"});
    steps.push_back({"main menu", "s"});
    steps.push_back({"scores", " "});
    steps.push_back({"main menu", "\x1b"});

    std::vector<Wait> waits;
    std::size_t sent = 0;
    std::vector<std::uint8_t> shown(80 * 25 * 2, 0);
    const auto take = [&](const std::string& what) {
        door::flushOutput(door.out);
        std::size_t changed = 0;
        for (int r = 1; r <= 25; ++r) {
            for (int c = 1; c <= 80; ++c) {
                const std::size_t at = static_cast<std::size_t>(((r - 1) * 80 + c - 1) * 2);
                const std::uint8_t ch = door.console.video.character(c, r);
                const std::uint8_t attribute = door.console.video.attribute(c, r);
                if (shown[at] != ch || shown[at + 1] != attribute) ++changed;
                shown[at] = ch;
                shown[at + 1] = attribute;
            }
        }
        waits.push_back({what, line.sent().size() - sent, changed});
        sent = line.sent().size();
    };
    std::function<void(std::size_t)> schedule = [&](std::size_t i) {
        if (i >= steps.size()) return;
        waiter.after(100, [&, i] {
            take(steps[i].first);
            door.keyboard.type(steps[i].second);
            schedule(i + 1);
        });
    };
    schedule(0);
    platform::SeededRandom random(20241222);
    try {
        game::runGame(door, random, [] {});
    } catch (const support::ProgramEnd&) {
    }
    return waits;
}

std::size_t median(std::vector<std::size_t> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int pulls = argc > 1 ? std::atoi(argv[1]) : 200;
    char pattern[] = "/tmp/zentar-bench-bytes-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return 1;
    const std::filesystem::path previous = std::filesystem::current_path();
    const std::vector<Wait> now = playCall(std::string(pattern) + "/now", true, pulls);
    const std::vector<Wait> before = playCall(std::string(pattern) + "/before", false, pulls);
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(pattern);
    if (now.size() != before.size()) {
        std::printf("the two calls waited %zu and %zu times\n", now.size(), before.size());
        return 1;
    }

    std::printf("bytes to the caller, remote call with ANSI on\n");
    std::printf("%-16s %10s %10s %7s %14s %8s\n", "screen", "now", "before", "ratio",
                "changed cells", "now/cells");
    std::vector<std::size_t> pullNow, pullBefore, pullCells;
    for (std::size_t i = 0; i < now.size(); ++i) {
        if (now[i].what == "pull") {
            pullNow.push_back(now[i].bytes);
            pullBefore.push_back(before[i].bytes);
            pullCells.push_back(now[i].changed);
            continue;
        }
        std::printf("%-16s %10zu %10zu %6.2fx %14zu %7.2fx\n", now[i].what.c_str(), now[i].bytes,
                    before[i].bytes,
                    static_cast<double>(now[i].bytes) / static_cast<double>(before[i].bytes),
                    now[i].changed,
                    static_cast<double>(now[i].bytes) /
                        static_cast<double>(std::max<std::size_t>(now[i].changed, 1)));
    }
    const std::size_t n = median(pullNow), b = median(pullBefore), c = median(pullCells);
    std::printf("%-16s %10zu %10zu %6.2fx %14zu %7.2fx   (median of %zu pulls)\n", "pull", n, b,
                static_cast<double>(n) / static_cast<double>(b), c,
                static_cast<double>(n) / static_cast<double>(std::max<std::size_t>(c, 1)),
                pullNow.size());
    return 0;
}
