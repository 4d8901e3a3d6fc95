// Bytes sent to the caller in a remote call with ANSI on, screen by screen and
// for each of 200 pulls, as the door sends them now and as it did when every
// colour and every cursor position went in full (CallerTerminal's tracking off),
// against the least bytes that turn the caller's screen before into the screen
// after (the floor, see leastBytes; for a whole screen also ESC[2J and the screen
// drawn from blank, where that is less). A pull's floor includes the screen the
// caller must see at each of its bells (the win meter lit segment by segment,
// then resting) and a byte per bell. A blank counts as changed only where its
// background or blink does (its foreground cannot be seen). For each kind of
// screen and for the pulls:
// the median, the 90th percentile and the worst of now/floor, against the goals
// (every screen within 1.1x, a pull's median within 1.2x). The floor takes the
// forms of colour and cursor move that the door sends; a text's own shorter
// colour sequence (a reset with one colour) can beat it, so a screen may come out
// below it.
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
#include "records/standings.hpp"
#include "records/standings_layout.hpp"
#include "support/program_end.hpp"
#include "testing/manual_clock.hpp"
#include "testing/manual_waiter.hpp"
#include "testing/memory_line.hpp"
#include "testing/typed_keys.hpp"

using namespace zentar;

namespace {

struct Wait {
    std::string what;     // the screen the game waits on
    std::size_t bytes;    // sent to the caller since the previous wait
    std::size_t changed;  // cells of the screen that changed since then
    std::size_t least;    // the floor: leastBytes from the screen before
};

// The caller's screen: the door's 80 by 23 cells of character and attribute (the
// console's status line below them is not the caller's).
constexpr int kColumns = 80;
constexpr int kRows = 23;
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

// Whether a caller can tell the two cells apart: a blank shows its background
// alone, and its blink (a bright background on some terminals).
bool looksDifferent(Cell a, Cell b) {
    if (blank(a.character) && blank(b.character))
        return (a.attribute & 0xF0) != (b.attribute & 0xF0);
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
        if ((*t.attribute & 0xF0) != (cell.attribute & 0xF0)) {
            const auto keepForeground =
                static_cast<std::uint8_t>((*t.attribute & 0x0F) | (cell.attribute & 0xF0));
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
// in force when that needs no sequence, else after the shortest one. `t` becomes
// the terminal as the bytes leave it.
std::size_t leastBytes(const Screen& before, const Screen& after, Terminal& t,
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
    // Standings of 30 players, so that the scores take two pages.
    std::vector<std::string> standings = records::clearStandings({"Ann", "900"}, "05-01-24").ansi;
    for (int i = 1; i <= 30; ++i) {
        standings.insert(standings.end() - 2, records::ansiPlayerLine("Player " + std::to_string(i),
                                                                      "05-17-24", 9000 - i));
    }
    std::ofstream("ZENTAR.ANS", std::ios::binary) << records::bulletinData(standings);
    test::ManualClock clock(platform::Date{2024, 5, 17, 5}, platform::TimeOfDay{12, 0, 0, 0});
    test::ManualWaiter waiter{clock};
    door::Door door{clock, waiter};
    door.commandLine.words = {"zentar.cfg", "LOCAL"};
    door.call.userName = "Ann Smith";
    door.call.firstName = "Ann";
    door.call.programTitle = "Zentar Slot Machine v3.0";
    door::startCall(door);
    test::MemoryLine line;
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
    steps.push_back({"scores page 1", " "});
    steps.push_back({"scores page 2", " "});
    steps.push_back({"main menu", "\x1b"});

    std::vector<Wait> waits;
    std::size_t sent = 0;
    // The caller's screen as the console shows it (the same bytes drew both).
    const auto consoleScreen = [&door] {
        Screen now(kColumns * kRows);
        for (int r = 1; r <= kRows; ++r) {
            for (int c = 1; c <= kColumns; ++c) {
                now[static_cast<std::size_t>((r - 1) * kColumns + c - 1)] = {
                    door.console.video.character(c, r), door.console.video.attribute(c, r)};
            }
        }
        return now;
    };
    // The screens the caller must see at each bell since the last wait.
    std::vector<Screen> atBells;
    door.console.window.onBell = [&] { atBells.push_back(consoleScreen()); };
    Screen shown(kColumns * kRows);
    Terminal terminal;
    const auto take = [&](const std::string& what) {
        door::flushOutput(door.out);
        const Screen now = consoleScreen();
        std::size_t changed = 0;
        for (std::size_t i = 0; i < now.size(); ++i)
            changed += looksDifferent(shown[i], now[i]) ? 1 : 0;
        const std::string_view fresh = std::string_view(line.sent()).substr(sent);
        // Each bell's screen in turn, and a byte for the bell; then the screen
        // at the wait, with the cursor where the door leaves it.
        std::size_t least = 0;
        for (const Screen& bell : atBells) {
            least += leastBytes(shown, bell, terminal, std::nullopt) + 1;
            shown = bell;
        }
        atBells.clear();
        const std::optional<std::pair<int, int>> end = door.out.caller.cursor();
        // Or the screen cleared to black (ESC[2J ESC[H, the cursor at the top
        // left) and drawn afresh, where that costs less.
        const Screen cleared(kColumns * kRows, Cell{' ', 0x07});
        Terminal fromCleared{1, 1, terminal.attribute};
        least += std::min(leastBytes(shown, now, terminal, end),
                          7 + leastBytes(cleared, now, fromCleared, end));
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
            test::typeKeys(door.keyboard, steps[i].second);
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
        "the door sends, that turn the caller's screen before into the one after (each bell's\n"
        "screen and the bell included; a screen may be cleared first); changed: the cells\n"
        "that look different\n\n");
    const auto ratio = [](std::size_t a, std::size_t b) {
        return static_cast<double>(a) / static_cast<double>(std::max<std::size_t>(b, 1));
    };
    // Each kind of screen in the order first met, with every time it was shown.
    std::vector<std::string> kinds;
    for (const Wait& wait : now) {
        if (std::find(kinds.begin(), kinds.end(), wait.what) == kinds.end())
            kinds.push_back(wait.what);
    }
    std::printf("%-15s %5s %7s %7s %7s %7s %6s %6s %6s %6s\n", "screen", "times", "now", "before",
                "floor", "changed", "median", "90th", "worst", "goal");
    bool met = true;
    for (const std::string& kind : kinds) {
        std::vector<std::size_t> bytes, full, floor, cells;
        std::vector<double> ratios;
        for (std::size_t i = 0; i < now.size(); ++i) {
            if (now[i].what != kind) continue;
            bytes.push_back(now[i].bytes);
            full.push_back(before[i].bytes);
            floor.push_back(now[i].least);
            cells.push_back(now[i].changed);
            ratios.push_back(ratio(now[i].bytes, now[i].least));
        }
        std::sort(ratios.begin(), ratios.end());
        const double middle = ratios[ratios.size() / 2];
        const double ninetieth = ratios[ratios.size() * 9 / 10];
        const double worst = ratios.back();
        // A pull's goal is its median; every other screen's, each time it is shown.
        const bool pull = kind == "pull";
        const double goal = pull ? 1.2 : 1.1;
        const bool ok = (pull ? middle : worst) <= goal;
        met = met && ok;
        std::printf("%-15s %5zu %7zu %7zu %7zu %7zu %5.2fx %5.2fx %5.2fx %4.1fx%s\n", kind.c_str(),
                    bytes.size(), median(bytes), median(full), median(floor), median(cells), middle,
                    ninetieth, worst, goal, ok ? "" : " (missed)");
    }
    std::printf("\nnow, before, floor, changed: medians; median, 90th, worst: of now/floor\n");
    std::printf("goals %s\n", met ? "met" : "missed");
    return 0;
}
