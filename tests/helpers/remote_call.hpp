#pragma once
// A remote call as the in-process tests set one up: the caller's line attached to
// the door and the speed the drop file gave. This is the one place that knows how
// a door is made remote, so that a change to that is made here alone.

#include <cstdint>

#include "door/door.hpp"
#include "platform/line.hpp"

namespace zentar::helpers {

// The speed of a test's remote call where the speed does not matter.
inline constexpr std::int32_t kCallerBaudRate = 2400;

// Makes `door` a remote call at `baudRate` bits per second on `line`, which must
// outlive the door's use of it. The call is not started.
inline void attachCaller(door::Door& door, platform::Line& line,
                         std::int32_t baudRate = kCallerBaudRate) {
    door.attachLine(line);
    door.call.baudRate = baudRate;
}

}  // namespace zentar::helpers
