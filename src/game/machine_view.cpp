/*
 * Puts text and colours on the caller's screen while sending as little as it can. writeChanges
 * asks changesOnly and plainText whether the cells can be compared; if so, it sends just the runs
 * that differ from the cells the output has followed, and otherwise the text in full. setInk sets
 * the colours for what is written next.
 */
#include "game/machine_view.hpp"

#include <string>

#include "door/text_attribute.hpp"

namespace zentar::game {

namespace {
// A run of this many unchanged cells or more is stepped over with a cursor move
// (ESC[nC, four bytes or more) rather than written again.
constexpr std::size_t kLongestRewrite = 4;
}  // namespace

// The bytes are compared unsigned: where char is signed, CP437 bytes from 0x80 up would be
// negative and fail as control bytes. Empty text passes.
bool plainText(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return false;
    }
    return true;
}

void setInk(door::Output& out, const TextInk& ink) {
    if (ink.foreground >= 0 && ink.background >= 0) {
        door::setColor(out, door::ansiToPcColour(ink.foreground) + (ink.bold ? 8 : 0),
                       door::ansiToPcColour(ink.background) + (ink.blink ? 8 : 0));
        return;
    }
    // A colour below 0 is unset: the leading 0 resets it and nothing sets it again. Bold with
    // foreground 3 and no background gives ESC[0;1;33m.
    std::string sequence = "\x1b[0";
    if (ink.blink) sequence += ";5";
    if (ink.bold) sequence += ";1";
    if (ink.foreground >= 0) sequence += ";3" + std::to_string(ink.foreground);
    if (ink.background >= 0) sequence += ";4" + std::to_string(ink.background);
    door::writeText(out, sequence + "m");
}

bool changesOnly(const door::Output& out) {
    return out.call.ansiEnabled && out.call.isRemote() && out.caller.tracksColour() &&
           out.caller.tracksCursor();
}

void writeChanges(door::Output& out, int column, int row, std::string_view text) {
    if (!changesOnly(out) || !plainText(text)) {
        // What a control or escape byte does to the cells is not looked at here.
        door::gotoXY(out, column, row);
        door::writeText(out, text);
        return;
    }
    const std::optional<door::TerminalColours> ink = out.caller.nextColours();
    // With the colours in force unknown, every cell counts as different and the text goes out
    // whole.
    const auto differs = [&](std::size_t i) {
        const int at = column + static_cast<int>(i);
        return !ink || out.caller.cell(at, row) !=
                           door::ShownCell{static_cast<std::uint8_t>(text[i]), *ink};
    };
    for (std::size_t i = 0; i < text.size();) {
        if (!differs(i)) {
            ++i;
            continue;
        }
        std::size_t end = i + 1, same = 0;
        // `end` moves only onto a differing cell, so trailing unchanged cells are not sent. With
        // cells 0, 3 and 9 differing, cells 0 to 3 go as one run, cells 4 to 7 end the search, and
        // 9 goes alone.
        for (std::size_t k = i + 1; k < text.size() && same < kLongestRewrite; ++k) {
            if (differs(k)) {
                end = k + 1;
                same = 0;
            } else {
                ++same;
            }
        }
        door::gotoXY(out, column + static_cast<int>(i), row);
        door::writeText(out, text.substr(i, end - i));
        i = end;
    }
}

}  // namespace zentar::game
