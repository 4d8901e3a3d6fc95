#pragma once
// A remote call (2400 bits per second, ANSI on) on a memory line, with the
// console's door window: what is drawn is read from the console's cells, what the
// caller receives from the line.

#include <gtest/gtest.h>

#include <string>

#include "door/console.hpp"
#include "door/door_call.hpp"
#include "door/output.hpp"
#include "platform/text_window.hpp"
#include "testing/memory_line.hpp"

namespace zentar::door {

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

    DoorCall call;
    Console console;
    test::MemoryLine line;
    Output out{call, console, &line};
};

}  // namespace zentar::door
