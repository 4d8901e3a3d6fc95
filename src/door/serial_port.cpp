#include "door/serial_port.hpp"

#include <string>

#include "door/door_startup.hpp"
#include "platform/cp437.hpp"
#include "platform/descriptor_line.hpp"

using namespace zentar::platform::literals;

namespace zentar::door {

void openPort(Door& door) {
    const std::string& spec = door.commandLine.line;
    if (spec.empty()) return;
    std::string problem;
    door.ownedLine = platform::openDescriptorLine(spec, &problem);
    if (door.ownedLine == nullptr) {
        startupFailure(door, std::string("■ ERROR: Unable to open the caller's line '"_cp437) +
                                 spec + "'! " + problem);
    }
    door.out.line = door.ownedLine.get();
}

void configurePort(Door&, std::int32_t) {}

void closePort(Door& door) {
    if (door.ownedLine == nullptr) return;
    flushOutput(door.out);
    door.out.line = nullptr;
    door.ownedLine.reset();
}

}  // namespace zentar::door
