/*
 * Asks the terminal driver for its window size and takes zero columns or rows as no answer.
 */
#include "platform/terminal_size.hpp"

#include <sys/ioctl.h>

namespace zentar::platform {

std::optional<TerminalSize> terminalSize(int fd) {
    winsize ws{};
    if (::ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) {
        return std::nullopt;
    }
    return TerminalSize{ws.ws_col, ws.ws_row};
}

}  // namespace zentar::platform
