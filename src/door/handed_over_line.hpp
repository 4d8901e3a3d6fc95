#pragma once
// Which line a DOOR32.SYS call uses. The file's comm type and handle are only
// believed where they can be checked: a line named on the command line always
// wins; otherwise comm type 0 is a local call, comm type 2 with a handle that
// really is a socket uses that socket, and anything else stops the start-up with
// a line that names the option to give.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "door/door_call.hpp"

namespace zentar::door {

struct HandedOverChoice {
    // The line to open ("fd:N" for the handed-over socket); empty: the command
    // line's line, or none for a local call.
    std::string where;
    // The call's speed: 0 for a local call, the drop file's speed otherwise.
    std::int32_t baudRate = 0;
    // The start-up message (without its bells) when no line can be chosen.
    std::optional<std::string> refusal;
};

// `lineGiven`: --line was on the command line. `isSocket` tells whether a
// descriptor number is an open socket (platform::isSocketDescriptor).
HandedOverChoice chooseHandedOverLine(const HandedOverLine& line, bool lineGiven,
                                      const std::function<bool(int)>& isSocket);

}  // namespace zentar::door
