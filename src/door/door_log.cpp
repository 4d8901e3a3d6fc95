/*
 * Words the entries of the sysop's log and appends them. logLine puts the stamp, the process
 * number and any known node before the text; callStartText and callEndText just build a text and
 * write nothing themselves.
 */
#include "door/door_log.hpp"

#include <cstdio>

#include "platform/cp437.hpp"
#include "platform/log_file.hpp"
#include "support/text_helpers.hpp"

namespace zentar::door {

std::string logTimeStamp(platform::Clock& clock) {
    const platform::Date date = clock.today();
    const platform::TimeOfDay time = clock.timeOfDay();
    // The usual stamp takes 19 characters and the closing NUL; snprintf cuts off anything beyond
    // the buffer.
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", date.year, date.month,
                  date.day, time.hour, time.minute, time.second);
    return text;
}

void logLine(Door& door, std::string_view text) {
    if (door.log == nullptr) return;
    std::string line =
        logTimeStamp(door.clock) + " zentar-slots[" + std::to_string(platform::processId()) + "]";
    if (door.call.nodeNumber > 0) line += " node " + std::to_string(door.call.nodeNumber);
    // Control characters are replaced after the conversion, so the check sees the very text that
    // goes into the log.
    line += ": " + support::withoutControlCharacters(platform::cp437ToUtf8(text));
    door.log->append(line);
}

std::string callStartText(const DoorCall& call) {
    std::string text = "call start: " + call.userName;
    if (call.isRemote()) return text + ", remote at " + std::to_string(call.baudRate);
    return text + ", local";
}

std::string callEndText(const DoorCall& call, std::string_view why) {
    if (call.userName.empty()) return "call end: " + std::string(why);
    return "call end: " + call.userName + ": " + std::string(why);
}

}  // namespace zentar::door
