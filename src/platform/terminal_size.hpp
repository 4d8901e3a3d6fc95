#pragma once
// What the console view and the console terminal both need to know of a terminal.

#include <optional>
#include <string_view>

namespace zentar::platform {

struct TerminalSize {
    int columns = 0;
    int rows = 0;
    friend bool operator==(const TerminalSize&, const TerminalSize&) = default;
};

// The size of the terminal on descriptor `fd`; nothing when `fd` is no terminal or
// does not say.
std::optional<TerminalSize> terminalSize(int fd);

// What a restore writes: colours reset and cursor shown. Static storage, so a
// crash-signal handler can write it with a bare write(2).
inline constexpr std::string_view kTerminalRestoreBytes = "\x1b[0m\x1b[?25h";

}  // namespace zentar::platform
