#pragma once
// What the program does when its command line asks for something other than a
// call: the usage text, the version, the odds report of a machine, and the
// refusal of an option it does not know. Each gives its text and exit code; main
// writes the text and returns the code. A command line without any of these runs
// the call.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "door/door.hpp"
#include "door/drop_files_source.hpp"

namespace zentar::game {

// The exit code of a command line the program cannot run (an unknown option, an
// odds report of a file that cannot be read); a call itself always ends with 0 or
// a DOS error number.
inline constexpr int kUsageExitCode = 2;

// The game's own options, which it registers with the door kit's command line:
// --odds [MACHINE.DAT] prints the exact odds of a machine (the file is the first
// word, if any).
inline constexpr std::string_view kOddsOption = "--odds";
inline constexpr std::array<std::string_view, 1> kGameOptions{kOddsOption};

struct CommandOutcome {
    int exitCode = 0;
    std::string standardOutput;  // UTF-8
    std::string standardError;   // one line, UTF-8
};

// "zentar-slots {version}".
std::string versionText();
// The usage: the command lines, every option and the exit codes.
std::string helpText();

// Reads a file whole, as the odds report reads MACHINE.DAT.
using ReadFile = std::function<door::FileRead(const std::string& name)>;

// The outcome of `commandLine` when it asks for a command rather than a call, in
// this order: an unknown option (one line naming it, exit 2), --help, --version,
// --odds. --odds reads the MACHINE.DAT named by the first word, or MACHINE.DAT in
// the current directory (any letter case) and the default table when there is
// none; a named file, or one that is there, that cannot be read is one line and
// exit 2. Empty when a call is to run.
std::optional<CommandOutcome> programCommand(const door::CommandLine& commandLine,
                                             const ReadFile& readFile);

}  // namespace zentar::game
