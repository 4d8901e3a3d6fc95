#pragma once
// The sysop's log (--log=PATH): every console line of the call (start-up and
// data-file messages, run-time errors) and one line when the call starts and one
// when it ends, each stamped with the date and time, the process and the node:
//
//     2027-01-02 16:30:32 zentar-slots[4711] node 3: call start: Zorro, remote at 38400
//     2027-01-02 16:41:07 zentar-slots[4711] node 3: call end: Zorro: the time limit
//
// The text is UTF-8, with control characters shown as '?', so a caller's name
// can neither break a line of the log nor reach a terminal reading it as escape
// sequences. Without a log nothing here writes anything.

#include <string>
#include <string_view>

#include "door/door.hpp"

namespace zentar::door {

// "2027-01-02 16:30:32" from `clock`.
std::string logTimeStamp(platform::Clock& clock);

// Appends `text` (CP437, as the console shows it) to door.log with its stamp.
void logLine(Door& door, std::string_view text);

// "call start: {name}, remote at {speed}" or "..., local".
std::string callStartText(const DoorCall& call);
// "call end: {name}: {why}"; without a caller's name (a start-up that failed
// before it) "call end: {why}".
std::string callEndText(const DoorCall& call, std::string_view why);

}  // namespace zentar::door
