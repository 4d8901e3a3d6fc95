#pragma once
// The PC's 80 x 25 colour text screen, kept in memory. Everything the door shows on
// the sysop's console is drawn here first; a ConsoleView (if there is a terminal)
// mirrors it to the real terminal, and without one the cells are simply kept.
//
// The layout is the PC's own: cell (column x, row y), both from 1, lies at byte
// offset (y - 1) * 160 + (x - 1) * 2 of `bytes`, as two bytes: the CP437 character,
// then its attribute (bits 0-2 foreground, bit 3 bright, bits 4-6 background, bit 7
// blink). Screen saves and restores copy rows of these bytes directly.

#include <array>
#include <cstddef>
#include <cstdint>

namespace zentar::platform {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;
inline constexpr std::size_t kVideoRowBytes = kScreenColumns * 2;               // 160
inline constexpr std::size_t kVideoMemoryBytes = kVideoRowBytes * kScreenRows;  // 4000

inline constexpr std::uint8_t kBlank = ' ';
inline constexpr std::uint8_t kLightGreyOnBlack = 0x07;

// The ANSI colour number (0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta,
// 6 cyan, 7 white) of a PC colour 0-7 (0 black, 1 blue, 2 green, 3 cyan, 4 red,
// 5 magenta, 6 brown, 7 light grey). The mapping is its own inverse.
constexpr int pcToAnsiColour(int pcColour) {
    constexpr int kMap[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return kMap[pcColour & 7];
}
constexpr int ansiToPcColour(int ansiColour) {
    return pcToAnsiColour(ansiColour);
}

struct VideoMemory {
    // Every cell starts as a blank in light grey on black.
    VideoMemory();

    // True when column 1-80 and row 1-25 name a cell.
    static constexpr bool contains(int column, int row) {
        return column >= 1 && column <= kScreenColumns && row >= 1 && row <= kScreenRows;
    }
    // Byte offset of a cell's character; its attribute follows it.
    // REQUIRES: contains(column, row).
    static constexpr std::size_t offset(int column, int row) {
        return static_cast<std::size_t>(row - 1) * kVideoRowBytes +
               static_cast<std::size_t>(column - 1) * 2;
    }

    // Reads and writes one cell. Positions outside the screen read as a blank in
    // attribute 0 and are not written.
    std::uint8_t character(int column, int row) const;
    std::uint8_t attribute(int column, int row) const;
    void put(int column, int row, std::uint8_t character, std::uint8_t attribute);

    std::array<std::uint8_t, kVideoMemoryBytes> bytes{};

    // The hardware cursor, in screen positions (1-80, 1-25), and whether it is shown.
    // The text window keeps the position; the status line hides the cursor while it
    // draws.
    int cursorColumn = 1;
    int cursorRow = 1;
    bool cursorVisible = true;
};

}  // namespace zentar::platform
