#include "door/handed_over_line.hpp"

#include "platform/cp437.hpp"

namespace zentar::door {

using namespace zentar::platform::literals;

HandedOverChoice chooseHandedOverLine(const HandedOverLine& line, bool lineGiven,
                                      const std::function<bool(int)>& isSocket) {
    HandedOverChoice choice;
    // Several BBSes write comm type 0 for a caller they pass on standard input or
    // a socket; the sysop who names the line knows better than the file.
    if (lineGiven) {
        choice.baudRate = line.speed;
        return choice;
    }
    // From a view in two steps: clang 14 crashes on a const string initialised
    // straight from a CP437 literal, when it tries it as a constant expression.
    const std::string_view startText = "■ ERROR: DOOR32.SYS "_cp437;
    const std::string start(startText);
    switch (line.commType) {
        case 0:
            return choice;
        case 1:
            choice.refusal = start + "names a serial port: give --line=DEV!";
            return choice;
        case 2:
            if (isSocket(line.handle)) {
                choice.where = "fd:" + std::to_string(line.handle);
                choice.baudRate = line.speed;
            } else {
                choice.refusal = start + "handle " + std::to_string(line.handle) +
                                 " is no socket: give --line=stdio or --line=fd:N!";
            }
            return choice;
        default:
            choice.refusal = start + "has comm type " + std::to_string(line.commType) +
                             ": give --line=stdio, --line=fd:N or --line=DEV!";
            return choice;
    }
}

}  // namespace zentar::door
