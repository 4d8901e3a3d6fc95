#include "door/serial_port.hpp"

#include <string>

#include "door/door_startup.hpp"
#include "door/handed_over_line.hpp"
#include "platform/cp437.hpp"
#include "platform/descriptor_line.hpp"
#include "platform/socket_check.hpp"
#include "platform/utf8_line.hpp"

using namespace zentar::platform::literals;

namespace zentar::door {

void openPort(Door& door) {
    std::string where = door.commandLine.line;
    if (door.call.handedOverLine) {  // DOOR32.SYS says how the caller is reached
        const HandedOverChoice choice = chooseHandedOverLine(
            *door.call.handedOverLine, !where.empty(), platform::isSocketDescriptor);
        if (choice.refusal) startupFailure(door, *choice.refusal);
        if (where.empty()) where = choice.where;
        door.call.baudRate = choice.baudRate;
    }
    const int port = door.call.commPort;
    const bool portNamed = port >= 1 && port <= 4;
    if (where.empty() && portNamed) where = door.commandLine.comDevices[port - 1];
    if (where.empty()) {
        // A caller on a COM port with no way to reach them: say so at once rather
        // than end the call without a word at the first key wait.
        if (portNamed && door.call.baudRate != 0) {
            startupFailure(door, std::string("■ ERROR: No line to the caller on COM"_cp437) +
                                     std::to_string(port) + ": give --line=DEV or --com" +
                                     std::to_string(port) + "=DEV!");
        }
        return;
    }
    std::string problem;
    door.ownedLine = platform::openDescriptorLine(where, &problem);
    if (door.ownedLine == nullptr) {
        startupFailure(door, std::string("■ ERROR: Unable to open the caller's line '"_cp437) +
                                 where + "'! " + problem);
    }
    if (door.commandLine.utf8) {
        door.ownedLine = std::make_unique<platform::Utf8Line>(std::move(door.ownedLine));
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
