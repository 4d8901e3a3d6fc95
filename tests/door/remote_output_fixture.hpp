#pragma once
// A remote call (2400 bits per second, ANSI on) on a memory line, with the
// console's door window: what is drawn is read from the console's cells, what the
// caller receives from the line.

#include <gtest/gtest.h>

#include <string>

#include "door/console.hpp"
#include "door/door.hpp"
#include "door/door_call.hpp"
#include "door/output.hpp"
#include "platform/line.hpp"
#include "platform/text_window.hpp"
#include "testing/manual_clock.hpp"
#include "testing/manual_waiter.hpp"
#include "testing/memory_line.hpp"

namespace zentar::door {

// The output of a door, which is the only kind that has a caller's line: what
// the line holds up waits in the door's loop, here a ManualWaiter's, so no time
// passes for real. The call is not started.
struct DoorOutput {
    explicit DoorOutput(platform::Line* line = nullptr) {
        if (line != nullptr) door.attachLine(*line);
    }
    test::ManualClock clock;
    test::ManualWaiter waiter{clock};
    Door door{clock, waiter};
    DoorCall& call = door.call;
    Console& console = door.console;
    Output& out = door.out;
};

class RemoteOutput : public ::testing::Test {
  protected:
    RemoteOutput() {
        call.baudRate = 2400;
        console.window.setWindow(platform::kDoorWindow);
    }
    // What the caller has received: the line buffer is flushed first.
    const std::string& sent() {
        flushOutput(out);
        return line.sent();
    }
    void clearSent() {
        flushOutput(out);
        line.clearSent();
    }

    test::MemoryLine line;
    DoorOutput host{&line};
    DoorCall& call = host.call;
    Console& console = host.console;
    Output& out = host.out;
};

}  // namespace zentar::door
