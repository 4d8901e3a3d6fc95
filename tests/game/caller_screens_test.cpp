// The screens a caller sees, drawn through an independent terminal emulator
// (libvterm) from the bytes the door sends: with the caller's colour and cursor
// tracked (the fewest colour sequences, the shortest cursor moves) and with every
// colour and position sent in full, as the door once did. Both must give the same screen, cell for
// cell, at every wait for a key: the main menu, the instructions, the odds, the machine screen, 50
// pulls with a fixed seed, the scores.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/output.hpp"
#include "game/game_flow_fixture.hpp"
#include "game/game_startup.hpp"
#include "helpers/vt_screen.hpp"
#include "platform/line.hpp"
#include "platform/random.hpp"

namespace zentar::game {
namespace {

using namespace test_flow;

constexpr int kColumns = 80;
constexpr int kRows = 25;

// What a caller can see of a cell: its character and background, and for a
// character other than a blank its colour, brightness and blink.
struct Seen {
    std::string text;
    int background;
    int foreground;
    bool bold, blink;
    bool operator==(const Seen&) const = default;
};

using Screen = std::vector<Seen>;

Screen seen(const helpers::VtScreen& vt) {
    Screen cells;
    for (int r = 1; r <= kRows; ++r) {
        for (int c = 1; c <= kColumns; ++c) {
            const helpers::VtCell cell = vt.cell(c, r);
            const bool blank = cell.text == " ";
            cells.push_back({cell.text, cell.background, blank ? 0 : cell.foreground,
                             !blank && cell.bold, !blank && cell.blink});
        }
    }
    return cells;
}

// One whole call in a remote door (a memory line), the screen taken at every
// wait for a key.
class RemoteCall : public GameFlowTest {
  public:
    void TestBody() override {}

    void run(bool tracked) {
        helpers::attachCaller(door, line, 38400);
        door.out.trackCallerColour = tracked;
        door.out.trackCallerCursor = tracked;
        std::vector<Step> steps;
        const auto take = [this] { snapshot(); };
        const auto add = [&](std::string keys) { steps.push_back({std::move(keys), take}); };
        add("i");
        for (int i = 0; i < 4; ++i)
            add(" ");
        add("o");
        for (int i = 0; i < 3; ++i)
            add(" ");
        add("p");
        for (int i = 0; i < 50; ++i)
            add("\r");
        add(kEsc);
        add("s");
        for (int i = 0; i < 3; ++i)
            add(" ");
        add(kEsc);
        add(kEsc);
        script(std::move(steps));
        platform::SeededRandom random(20241222);
        helpers::returns([&] { runGame(door, random, [] {}); });
        snapshot();
    }

    std::vector<Screen> screens;
    std::size_t bytes() const { return line.sent().size(); }

  private:
    void snapshot() {
        door::flushOutput(door.out);
        vt.feed(std::string_view(line.sent()).substr(fed));
        fed = line.sent().size();
        screens.push_back(seen(vt));
    }

    platform::MemoryLine line;
    helpers::VtScreen vt{kColumns, kRows, helpers::VtEncoding::cp437};
    std::size_t fed = 0;
};

TEST(CallerScreens, FewerColourBytesShowTheSameScreens) {
    std::vector<Screen> reference, tracked;
    std::size_t referenceBytes = 0, trackedBytes = 0;
    {
        RemoteCall call;
        call.run(false);
        reference = call.screens;
        referenceBytes = call.bytes();
    }
    {
        RemoteCall call;
        call.run(true);
        tracked = call.screens;
        trackedBytes = call.bytes();
    }
    ASSERT_EQ(tracked.size(), reference.size());
    ASSERT_GT(reference.size(), 60u);
    for (std::size_t s = 0; s < reference.size(); ++s) {
        for (std::size_t i = 0; i < reference[s].size(); ++i) {
            const Seen& a = reference[s][i];
            const Seen& b = tracked[s][i];
            ASSERT_EQ(a, b) << "screen " << s << ", row " << i / kColumns + 1 << ", column "
                            << i % kColumns + 1 << ": '" << a.text << "' fg " << a.foreground
                            << " bg " << a.background << " against '" << b.text << "' fg "
                            << b.foreground << " bg " << b.background;
        }
    }
    // The screens differ from each other (the keys did reach the game).
    EXPECT_NE(reference.front(), reference[reference.size() / 2]);
    EXPECT_LT(trackedBytes * 10, referenceBytes * 9)
        << trackedBytes << " against " << referenceBytes;
}

}  // namespace
}  // namespace zentar::game
