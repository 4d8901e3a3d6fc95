#include "door/changed_cells.hpp"

#include <optional>

#include "door/text_attribute.hpp"

namespace zentar::door {

namespace {
// A run of this many unchanged cells or more is stepped over with a cursor move
// (ESC[nC, four bytes or more) rather than written again.
constexpr std::size_t kLongestRewrite = 4;
}  // namespace

bool plainText(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return false;
    }
    return true;
}

bool changesOnly(const Output& out) {
    return out.call.ansiEnabled && out.call.isRemote() && out.caller.tracksColour() &&
           out.caller.tracksCursor();
}

void writeChanges(Output& out, int column, int row, std::string_view text) {
    if (!changesOnly(out) || !plainText(text)) {
        // What a control or escape byte does to the cells is not looked at here.
        gotoXY(out, column, row);
        writeText(out, text);
        return;
    }
    const std::optional<TerminalColours> ink = out.caller.nextColours();
    const auto differs = [&](std::size_t i) {
        const int at = column + static_cast<int>(i);
        return !ink ||
               out.caller.cell(at, row) != ShownCell{static_cast<std::uint8_t>(text[i]), *ink};
    };
    for (std::size_t i = 0; i < text.size();) {
        if (!differs(i)) {
            ++i;
            continue;
        }
        std::size_t end = i + 1, same = 0;
        for (std::size_t k = i + 1; k < text.size() && same < kLongestRewrite; ++k) {
            if (differs(k)) {
                end = k + 1;
                same = 0;
            } else {
                ++same;
            }
        }
        gotoXY(out, column + static_cast<int>(i), row);
        writeText(out, text.substr(i, end - i));
        i = end;
    }
}

}  // namespace zentar::door
