// Bytes and write system calls the console view sends to its terminal for a redraw.
//
// The terminal is a pseudo-terminal in raw mode whose other side is drained by a
// thread, as a terminal emulator would; every write(2) the view makes is counted.
// Screens:
//   busy     every cell a printable CP437 glyph, the colour changing every 1-4 cells
//            (colour ANSI art), the cursor parked at column 1 of row 23
//   worst    every cell a different glyph and colour from its neighbour
// Cases: the first refresh (terminal unknown: clear and draw all 2000 cells), a
// refresh after every cell changed, a status-line redraw (rows 24-25), a refresh with
// nothing changed. For comparison, a cell-by-cell writer (cursor move, full colour
// sequence and glyph per cell, one write each) is counted on the busy screen.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>

#include "drained_terminal.hpp"
#include "platform/console_view.hpp"
#include "platform/cp437.hpp"
#include "platform/video_memory.hpp"

using namespace zentar::platform;

namespace {

struct Counter {
    long writes = 0;
    long bytes = 0;
};

ConsoleView::WriteCall counted(int fd, Counter& counter) {
    return [fd, &counter](const char* data, std::size_t size) -> long {
        ++counter.writes;
        const long n = ::write(fd, data, size);
        if (n > 0) counter.bytes += n;
        return n;
    };
}

void busyScreen(VideoMemory& video, std::mt19937& random) {
    std::uint8_t attribute = 0x07;
    int run = 0;
    for (int row = 1; row <= kScreenRows; ++row) {
        for (int column = 1; column <= kScreenColumns; ++column) {
            if (run-- <= 0) {
                attribute = static_cast<std::uint8_t>(random() & 0x7F);
                run = static_cast<int>(random() % 4);
            }
            video.put(column, row, static_cast<std::uint8_t>(32 + random() % 224), attribute);
        }
    }
    video.cursorColumn = 1;
    video.cursorRow = 23;
}

void worstScreen(VideoMemory& video, std::mt19937& random) {
    for (int row = 1; row <= kScreenRows; ++row) {
        for (int column = 1; column <= kScreenColumns; ++column) {
            const auto before = video.attribute(column - 1, row);
            auto attribute = static_cast<std::uint8_t>(random());
            if (attribute == before) attribute ^= 0x11;
            video.put(column, row, static_cast<std::uint8_t>(32 + random() % 224), attribute);
        }
    }
}

void report(const char* what, const Counter& c, double microseconds) {
    std::printf("%-46s %7ld bytes %6ld writes %9.1f us\n", what, c.bytes, c.writes, microseconds);
}

template <typename F>
double timed(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
        .count();
}

}  // namespace

int main() {
    zentar::bench::DrainedTerminal terminal;
    std::mt19937 random(2024);

    for (const bool worst : {false, true}) {
        const char* name = worst ? "worst" : "busy";
        VideoMemory video;
        if (worst) {
            worstScreen(video, random);
        } else {
            busyScreen(video, random);
        }
        Counter counter;
        ConsoleView view(video, counted(terminal.slave(), counter), {80, 25});

        double us = timed([&] { view.refresh(); });
        report((std::string(name) + ": first refresh (clear, all cells)").c_str(), counter, us);

        counter = {};
        if (worst) {
            worstScreen(video, random);
        } else {
            busyScreen(video, random);
        }
        us = timed([&] { view.refresh(); });
        report((std::string(name) + ": every cell changed").c_str(), counter, us);

        counter = {};
        for (int column = 1; column <= 80; ++column) {
            video.put(column, 24, static_cast<std::uint8_t>('A' + column % 26), 0x70);
            video.put(column, 25, static_cast<std::uint8_t>('a' + column % 26), 0x70);
        }
        us = timed([&] { view.refresh(); });
        report((std::string(name) + ": status line rows 24-25 redrawn").c_str(), counter, us);

        counter = {};
        us = timed([&] { view.refresh(); });
        report((std::string(name) + ": nothing changed").c_str(), counter, us);
    }

    // Cell by cell, as a renderer without a buffer or a copy of the terminal would.
    VideoMemory video;
    busyScreen(video, random);
    Counter naive;
    auto write = counted(terminal.slave(), naive);
    const double us = timed([&] {
        for (int row = 1; row <= kScreenRows; ++row) {
            for (int column = 1; column <= kScreenColumns; ++column) {
                const std::uint8_t a = video.attribute(column, row);
                std::string cell = "\x1b[" + std::to_string(row) + ";" + std::to_string(column) +
                                   "H\x1b[0" + ((a & 8) ? ";1" : "") + ((a & 0x80) ? ";5" : "") +
                                   ";3" + std::to_string(pcToAnsiColour(a & 7)) + ";4" +
                                   std::to_string(pcToAnsiColour((a >> 4) & 7)) + "m";
                appendCp437AsUtf8(cell, video.character(column, row));
                write(cell.data(), cell.size());
            }
        }
    });
    report("busy: cell by cell, for comparison", naive, us);
    return 0;
}
