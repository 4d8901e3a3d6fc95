#include "game/machine_view.hpp"

#include "door/text_attribute.hpp"

namespace zentar::game {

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

void setInk(door::Output& out, const TextInk& ink) {
    if (ink.foreground >= 0 && ink.background >= 0) {
        door::setColor(out, door::ansiToPcColour(ink.foreground) + (ink.bold ? 8 : 0),
                       door::ansiToPcColour(ink.background) + (ink.blink ? 8 : 0));
        return;
    }
    std::string sequence = "\x1b[0";
    if (ink.blink) sequence += ";5";
    if (ink.bold) sequence += ";1";
    if (ink.foreground >= 0) sequence += ";3" + std::to_string(ink.foreground);
    if (ink.background >= 0) sequence += ";4" + std::to_string(ink.background);
    door::writeText(out, sequence + "m");
}

bool viewKept(const door::Output& out) {
    return out.call.ansiEnabled && out.call.isRemote() && out.caller.tracksColour() &&
           out.caller.tracksCursor();
}

MachineView* keptView(const door::Output& out, MachineView* view) {
    if (view == nullptr) return nullptr;
    if (!viewKept(out)) {
        *view = {};
        return nullptr;
    }
    if (view->screensLost != out.caller.screensLost()) {
        *view = {};
        view->screensLost = out.caller.screensLost();
    }
    return view;
}

void writeChanges(door::Output& out, int column, int row, std::string& shown,
                  std::string_view text) {
    if (!plainText(text)) {
        // What a control or escape byte does to the cells is not followed here.
        door::gotoXY(out, column, row);
        door::writeText(out, text);
        shown.clear();
        return;
    }
    const auto differs = [&](std::size_t i) { return i >= shown.size() || shown[i] != text[i]; };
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
        door::gotoXY(out, column + static_cast<int>(i), row);
        door::writeText(out, text.substr(i, end - i));
        i = end;
    }
    if (shown.size() < text.size()) shown.resize(text.size());
    shown.replace(0, text.size(), text);
}

}  // namespace zentar::game
