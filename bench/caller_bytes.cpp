// Bytes sent to the caller in a remote call with ANSI on, for each screen and
// for each of 200 pulls (median), as the door sends them now and as it did when
// every colour and every cursor position went in full (CallerTerminal's
// tracking off), against the least bytes that turn the caller's
// screen before into the screen after (the floor, see leastBytes; for a whole
// screen also ESC[2J and the screen drawn from blank, where that is less) and
// the number of cells that changed. The floor counts a bell as one byte but not
// the win meter's run, which ends where it began. It takes the forms of colour
// and cursor move that the door sends; a text's own shorter colour sequence (a
// reset with one colour) can beat it, so a whole screen may come out below it.
//
//   bench_caller_bytes [PULLS]

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "door/door.hpp"
#include "door/output.hpp"
#include "door/text_attribute.hpp"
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
    std::size_t least;    // the floor: leastBytes from the screen before
};

// The caller's screen: 80 by 24 cells of character and attribute.
constexpr int kColumns = 80;
constexpr int kRows = 24;
struct Cell {
    std::uint8_t character = 0, attribute = 0;
};
using Screen = std::vector<Cell>;

Cell cellAt(const Screen& screen, int column, int row) {
    return screen[static_cast<std::size_t>((row - 1) * kColumns + column - 1)];
}

bool blank(std::uint8_t character) {
    return character == ' ' || character == 0;
}

// Whether a caller can tell the two cells apart: a blank shows its background alone.
bool looksDifferent(Cell a, Cell b) {
    if (blank(a.character) && blank(b.character))
        return (a.attribute & 0x70) != (b.attribute & 0x70);
    return a.character != b.character || a.attribute != b.attribute;
}

// Where the caller's cursor stands and the colour it draws in, each when known.
struct Terminal {
    std::optional<int> column, row;
    std::optional<std::uint8_t> attribute;
};

// The bytes that write `cell` where the cursor stands, in the colour that costs
// fewest (a blank may keep the foreground in force), and the terminal after it.
std::size_t writeCost(Terminal& t, Cell cell) {
    std::size_t bytes = 1;
    if (!t.attribute) {
        bytes += door::colorSequence(cell.attribute).size();
        t.attribute = cell.attribute;
    } else if (blank(cell.character)) {
        if ((*t.attribute & 0x70) != (cell.attribute & 0x70)) {
            const auto keepForeground =
                static_cast<std::uint8_t>((*t.attribute & 0x8F) | (cell.attribute & 0x70));
            const std::size_t exact = door::changeSequence(*t.attribute, cell.attribute).size();
            const std::size_t kept = door::changeSequence(*t.attribute, keepForeground).size();
            bytes += std::min(exact, kept);
            t.attribute = kept < exact ? keepForeground : cell.attribute;
        }
    } else {
        bytes += door::changeSequence(*t.attribute, cell.attribute).size();
        t.attribute = cell.attribute;
    }
    // As Output follows it: known up to the last column, where terminals differ.
    if (t.column && *t.column < kColumns) {
        ++*t.column;
    } else {
        t.column.reset();
        t.row.reset();
    }
    return bytes;
}

std::size_t moveCost(Terminal& t, int column, int row) {
    const std::size_t bytes = (t.column && t.row)
                                  ? door::shortestCursorMove(*t.column, *t.row, column, row).size()
                                  : door::fullCursorPosition(column, row).size();
    t.column = column;
    t.row = row;
    return bytes;
}

// The least bytes, in the forms Output may send, that turn the caller's screen
// `before` into `after` with the terminal starting as `start` and the cursor
// ending at `end`: the cells that look different are written in runs along each
// row, top to bottom; before each run either a cursor move or, where cheaper,
// the cells between it and the run before written again; each cell in the colour
// in force when that needs no sequence, else after the shortest one.
std::size_t leastBytes(const Screen& before, const Screen& after, Terminal t,
                       std::optional<std::pair<int, int>> end) {
    std::size_t bytes = 0;
    for (int row = 1; row <= kRows; ++row) {
        for (int column = 1; column <= kColumns; ++column) {
            if (!looksDifferent(cellAt(before, column, row), cellAt(after, column, row))) continue;
            if (t.row == row && t.column && *t.column < column) {
                // Reach the cell by a move or by writing over the cells between.
                Terminal moved = t, rewritten = t;
                std::size_t byMove = moveCost(moved, column, row);
                byMove += writeCost(moved, cellAt(after, column, row));
                std::size_t byRewrite = 0;
                for (int c = *t.column; c <= column; ++c)
                    byRewrite += writeCost(rewritten, cellAt(after, c, row));
                bytes += std::min(byMove, byRewrite);
                t = byRewrite < byMove ? rewritten : moved;
            } else {
                bytes += moveCost(t, column, row);
                bytes += writeCost(t, cellAt(after, column, row));
            }
        }
    }
    if (end) bytes += moveCost(t, end->first, end->second);
    return bytes;
}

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
    door.out.caller.setTracking(tracked, tracked);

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
    // The caller's screen as the console shows it (the same bytes drew both;
    // the console's status line below it is not the caller's).
    Screen shown(kColumns * kRows);
    Terminal terminal;
    const auto take = [&](const std::string& what) {
        door::flushOutput(door.out);
        Screen now(kColumns * kRows);
        std::size_t changed = 0;
        for (int r = 1; r <= kRows; ++r) {
            for (int c = 1; c <= kColumns; ++c) {
                Cell& cell = now[static_cast<std::size_t>((r - 1) * kColumns + c - 1)];
                cell = {door.console.video.character(c, r), door.console.video.attribute(c, r)};
                if (looksDifferent(cellAt(shown, c, r), cell)) ++changed;
            }
        }
        const std::string_view fresh = std::string_view(line.sent()).substr(sent);
        // A bell cannot be left out: one byte each.
        std::size_t least = static_cast<std::size_t>(std::count(fresh.begin(), fresh.end(), '\a'));
        const std::optional<std::pair<int, int>> end = door.out.caller.cursor();
        // Or the screen cleared to black (ESC[2J, the cursor then not known)
        // and drawn afresh, where that costs less.
        const Screen cleared(kColumns * kRows, Cell{' ', 0x07});
        least += std::min(leastBytes(shown, now, terminal, end),
                          4 + leastBytes(cleared, now, {{}, {}, terminal.attribute}, end));
        waits.push_back({what, fresh.size(), changed, least});
        sent = line.sent().size();
        shown = now;
        terminal = {};
        if (end) terminal = {end->first, end->second, {}};
        terminal.attribute = door.out.caller.attribute();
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

    std::printf(
        "bytes to the caller, remote call with ANSI on; floor: the least bytes, in the forms\n"
        "the door sends, that turn the caller's screen before into the one after (bells\n"
        "included; a screen may be cleared first); changed: the cells that look different\n");
    std::printf("%-16s %8s %8s %7s %8s %9s %8s\n", "screen", "now", "before", "ratio", "floor",
                "now/floor", "changed");
    const auto ratio = [](std::size_t a, std::size_t b) {
        return static_cast<double>(a) / static_cast<double>(std::max<std::size_t>(b, 1));
    };
    std::vector<std::size_t> pullNow, pullBefore, pullCells, pullLeast;
    std::vector<double> pullRatios;
    for (std::size_t i = 0; i < now.size(); ++i) {
        if (now[i].what == "pull") {
            pullNow.push_back(now[i].bytes);
            pullBefore.push_back(before[i].bytes);
            pullCells.push_back(now[i].changed);
            pullLeast.push_back(now[i].least);
            pullRatios.push_back(ratio(now[i].bytes, now[i].least));
            continue;
        }
        std::printf("%-16s %8zu %8zu %6.2fx %8zu %8.2fx %8zu\n", now[i].what.c_str(), now[i].bytes,
                    before[i].bytes, ratio(now[i].bytes, before[i].bytes), now[i].least,
                    ratio(now[i].bytes, now[i].least), now[i].changed);
    }
    const std::size_t n = median(pullNow), b = median(pullBefore), c = median(pullCells),
                      l = median(pullLeast);
    std::sort(pullRatios.begin(), pullRatios.end());
    std::printf("%-16s %8zu %8zu %6.2fx %8zu %8.2fx %8zu   (medians of %zu pulls)\n", "pull", n, b,
                ratio(n, b), l, ratio(n, l), c, pullNow.size());
    std::printf("pull now/floor, pull by pull: median %.2fx, 90th percentile %.2fx (goal 1.5x)\n",
                pullRatios.empty() ? 0.0 : pullRatios[pullRatios.size() / 2],
                pullRatios.empty() ? 0.0 : pullRatios[pullRatios.size() * 9 / 10]);
    return 0;
}
