#pragma once
// A fresh local, headless door on a manual clock, for the kit's in-process tests.

#include <string>

#include "door/door.hpp"
#include "helpers/program_ending.hpp"
#include "helpers/remote_call.hpp"
#include "platform/clock.hpp"
#include "platform/wait.hpp"
#include "support/program_end.hpp"
#include "testing/manual_clock.hpp"
#include "testing/manual_waiter.hpp"
#include "testing/memory_line.hpp"

namespace zentar::door::test_door {

inline constexpr const char* kF6 = "\x1b[17~";
inline constexpr const char* kF7 = "\x1b[18~";
inline constexpr const char* kF9 = "\x1b[20~";
inline constexpr const char* kHome = "\x1b[H";
inline constexpr const char* kUp = "\x1b[A";

struct DoorFixture {
    explicit DoorFixture(platform::TimeOfDay start = {12, 0, 0, 0})
        : clock(platform::Date{2024, 5, 17, 5}, start) {}

    test::ManualClock clock;
    test::ManualWaiter waiter{clock};
    Door door{clock, waiter};
};

// A fresh door in a remote call (2400 bits per second) on a line in memory; the
// call is not started.
struct RemoteDoorFixture : DoorFixture {
    explicit RemoteDoorFixture(platform::TimeOfDay start = {12, 0, 0, 0}) : DoorFixture(start) {
        helpers::attachCaller(door, line);
    }

    test::MemoryLine line;
};

// Row `row` (1-25) of the console as its 80 characters.
inline std::string rowText(const platform::VideoMemory& video, int row) {
    std::string text;
    for (int column = 1; column <= platform::kScreenColumns; ++column) {
        text += static_cast<char>(video.character(column, row));
    }
    return text;
}

// The column (from 1) at which `text` starts in row `row`; 0 when it is not there.
inline int columnOf(const platform::VideoMemory& video, int row, const std::string& text) {
    const std::size_t at = rowText(video, row).find(text);
    return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
}

}  // namespace zentar::door::test_door
