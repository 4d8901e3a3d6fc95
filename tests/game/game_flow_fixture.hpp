#pragma once
// A local, headless door on a manual clock, run in a fresh data directory (the
// current directory while the test runs), for the tests of the game flow: the
// start-up, the main menu, the play loop and the scores screen.
//
// Keys are typed as a script of steps. Each step is typed at the first wait for a
// key after the previous step was typed (at least 100 ms of door time later, so a
// lone ESC has come out as ESC before the next key arrives) and read: a wait
// while keys typed before are still unread (the door busy with them, or in a
// pause such as chat's closing second) is not one. Its check runs just before,
// when the screen shows what the game drew for the wait. When the script
// is used up the game waits on until the inactivity limit ends it.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "door/door.hpp"
#include "helpers/program_ending.hpp"
#include "helpers/remote_call.hpp"
#include "helpers/temp_dir.hpp"
#include "platform/clock.hpp"
#include "platform/cp437.hpp"
#include "platform/wait.hpp"
#include "support/program_end.hpp"
#include "testing/manual_clock.hpp"
#include "testing/manual_waiter.hpp"
#include "testing/memory_line.hpp"
#include "testing/typed_keys.hpp"

namespace zentar::game::test_flow {

inline constexpr const char* kEsc = "\x1b";
inline constexpr int kStepGapMs = 100;

// The door configuration of the tests: a local game with time play allowed.
inline std::string configText(std::string_view line7 = "50", std::string_view line8 = "30",
                              std::string_view line9 = "TIME", std::string_view line10 = "120",
                              std::string_view line11 = "ZENTAR", std::string_view line12 = "500") {
    std::string text = "GAP\r\n./\r\nTest BBS\r\nSysop\r\n0\r\n\r\n";
    for (std::string_view line : {line7, line8, line9, line10, line11, line12}) {
        text += line;
        text += "\r\n";
    }
    return text;
}

struct Step {
    std::string keys;
    std::function<void()> check = {};
};

class GameFlowTest : public ::testing::Test {
  protected:
    GameFlowTest()
        : clock(platform::Date{2024, 5, 17, 5}, platform::TimeOfDay{12, 0, 0, 0}),
          previousDirectory(std::filesystem::current_path()) {
        std::filesystem::current_path(dir.path());
        dir.write("zentar.cfg", configText());
        door.commandLine.words = {"zentar.cfg", "LOCAL"};
        door.call.userName = "Ann Smith";
        door.call.firstName = "Ann";
        door.call.bbsName = "Test BBS";
        door.call.sysopName = "Sysop";
        door.call.programTitle = "Zentar Slot Machine v3.0";
        door::startCall(door);
    }
    ~GameFlowTest() override { std::filesystem::current_path(previousDirectory); }

    // Types the steps one after another, as the game waits for them. A new script
    // replaces what is left of the previous one.
    void script(std::vector<Step> steps) {
        steps_ = std::make_shared<std::vector<Step>>(std::move(steps));
        scheduleStep(0);
    }

    // `count` columns of row `r` from `column`, as UTF-8.
    std::string at(int column, int r, int count) const {
        std::string cp437;
        for (int c = column; c < column + count && c <= 80; ++c) {
            cp437 += static_cast<char>(door.console.video.character(c, r));
        }
        return platform::cp437ToUtf8(cp437);
    }
    // Row `r` of the console as UTF-8.
    std::string row(int r) const { return at(1, r, 80); }
    bool rowHas(int r, std::string_view text) const {
        return row(r).find(text) != std::string::npos;
    }

    helpers::TempDir dir;
    test::ManualClock clock;
    test::ManualWaiter waiter{clock};
    door::Door door{clock, waiter};

  private:
    // Keys typed before are still to be read: the door is not waiting for a key
    // yet (it is busy, or in a pause such as chat's closing second).
    bool keysUnread() {
        const auto* memory = dynamic_cast<const test::MemoryLine*>(door.out.line);
        return door.keyboard.keyDecoded() || door::ringCount(door.received) > 0 ||
               (memory != nullptr && memory->unread() > 0);
    }

    void scheduleStep(std::size_t index) {
        if (index >= steps_->size()) return;
        waiter.after(kStepGapMs, [this, index, steps = steps_] {
            if (steps != steps_) return;  // a step of a replaced script
            if (keysUnread()) {
                // Typed at the first wait for a key after these are read.
                scheduleStep(index);
                return;
            }
            const Step& step = (*steps)[index];
            if (step.check) step.check();
            test::typeKeys(door.keyboard, step.keys);
            scheduleStep(index + 1);
        });
    }

    std::filesystem::path previousDirectory;
    std::shared_ptr<std::vector<Step>> steps_;
};

}  // namespace zentar::game::test_flow
