#include "door/serial_port.hpp"

#include <memory>
#include <string>

#include "door/door_startup.hpp"
#include "door/handed_over_line.hpp"
#include "platform/cp437.hpp"
#include "platform/descriptor_line.hpp"
#include "platform/line_filter.hpp"
#include "platform/socket_check.hpp"
#include "platform/telnet_filter.hpp"
#include "platform/utf8_filter.hpp"

using namespace zentar::platform::literals;

namespace zentar::door {

namespace {

// The line as the door reads and writes it: the opened line with the per-byte
// conversions stacked on it, the one next to the wire first.
std::unique_ptr<platform::Line> withFilters(std::unique_ptr<platform::Line> line,
                                            const CommandLine& commandLine) {
    if (commandLine.telnet) {
        const platform::TelnetMode mode = commandLine.telnetNegotiates
                                              ? platform::TelnetMode::negotiate
                                              : platform::TelnetMode::passive;
        line = std::make_unique<platform::FilteredLine>(
            std::move(line), std::make_unique<platform::TelnetFilter>(mode));
    }
    // Above the telnet protocol: what it converts is the caller's data.
    if (commandLine.utf8) {
        line = std::make_unique<platform::FilteredLine>(std::move(line),
                                                        std::make_unique<platform::Utf8Filter>());
    }
    return line;
}

}  // namespace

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
        // A caller with no way to reach them: say so at once rather than end the
        // call without a word at the first key wait.
        if (!door.isRemote()) return;
        if (portNamed) {
            startupFailure(door, std::string("■ ERROR: No line to the caller on COM"_cp437) +
                                     std::to_string(port) + ": give --line=DEV or --com" +
                                     std::to_string(port) + "=DEV!");
        }
        startupFailure(door, std::string("■ ERROR: No line to the caller: the drop file names "
                                         "no port (COM"_cp437) +
                                 std::to_string(port) + "); give --line!");
    }
    std::unique_ptr<platform::Line> line;
    if (const platform::Status status = platform::openDescriptorLine(where, line); !status.ok()) {
        startupFailure(door, std::string("■ ERROR: Unable to open the caller's line '"_cp437) +
                                 where + "'! " + status.message());
    }
    if (door.isRemote() && !line->carrier()) {
        startupFailure(door, std::string("■ ERROR: The caller's line '"_cp437) + where +
                                 "' has hung up before the call began!");
    }
    door.attachLine(withFilters(std::move(line), door.commandLine));
}

void configurePort(Door& door, std::int32_t speed) {
    if (door.ownedLine != nullptr) door.ownedLine->configure(speed);
}

void closePort(Door& door) {
    if (door.ownedLine == nullptr) return;
    flushOutput(door.out);
    door.detachLine();
}

}  // namespace zentar::door
