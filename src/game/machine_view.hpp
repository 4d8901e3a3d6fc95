#pragma once
// What the caller's machine screen shows of the parts that play rewrites (the
// message line, the panel fields, the reel windows), as last written, so that a
// rewrite sends only what differs. The caller's line is slow; the console gets
// the same, and both screens end as if everything had been written in full.
//
// A view is kept only where the caller's colour and cursor are followed (a remote
// call with ANSI on, the output tracking both: viewKept); elsewhere every part is
// written in full as before. A part not known (std::nullopt) is written in full.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "door/output.hpp"
#include "door/text_attribute.hpp"
#include "game/machine_table.hpp"
#include "game/spin_outcome.hpp"

namespace zentar::game {

// The colours a terminal draws in, as the reels' texts leave them.
using TextInk = door::TerminalColours;

// Sets `ink` for what is written next: setColor when both colours are set, else
// the reset form that leaves the terminal's default colours (the console takes it
// as light grey on black, as it takes the reels' own reset).
void setInk(door::Output& out, const TextInk& ink);

// The panel fields in the order drawStatusPanel writes them.
inline constexpr int kPanelFields = 6;

// One reel window as last written: its symbol, and the ink in force when its
// text began (the text's blanks and unset colours are drawn in it).
struct ReelShown {
    ReelSymbol symbol;
    TextInk inkBefore;
    bool operator==(const ReelShown&) const = default;
};

struct MachineView {
    // Columns kMessageLeft to kMessageRight of the message line, in white on blue.
    std::optional<std::string> message;
    // Each panel field's cells from its column: all written in light green on black.
    std::array<std::optional<std::string>, kPanelFields> fields;
    std::array<std::optional<ReelShown>, kReelCount> reels;
    // The caller terminal's screensLost when the parts were written: a clear since (a
    // chat, a repaint) or bytes dropped leave none of them known.
    std::uint32_t screensLost = 0;
};

// Whether the text holds printable characters alone (no control or escape byte).
bool plainText(std::string_view text);

// Whether a view of the caller's screen can be kept: a remote call with ANSI on
// whose caller's colour and cursor the output follows.
bool viewKept(const door::Output& out);

// `view` when a view can be kept (viewKept), all unknown once the caller's
// screen was lost (CallerTerminal::screensLost) since its parts were written; else null,
// and `view` (when not null) all unknown.
MachineView* keptView(const door::Output& out, MachineView* view);

// Writes at (column, row) the characters of `text` that differ from `shown`, the
// cells there now (a cell past the end of `shown` always differs), in the colour
// in force; runs of differing cells close together go as one. `shown` becomes
// what the cells hold afterwards.
void writeChanges(door::Output& out, int column, int row, std::string& shown,
                  std::string_view text);

}  // namespace zentar::game
