/*
 * Turns a parsed command line into a finished result, an exit code with the text for each output
 * stream, or into nothing when a call should run. programCommand picks the command and hands an
 * odds request to oddsReport, which gets a machine table, computes its odds and formats them.
 * Nothing here prints or exits, and file access goes through the ReadFile passed in, so the caller
 * decides where bytes come from and where text goes.
 */
#include "game/program_commands.hpp"

#include "game/machine_table.hpp"
#include "game/odds_report.hpp"
#include "platform/cp437.hpp"

namespace zentar::game {

namespace {

constexpr const char* kProgramName = "zentar-slots";

// The name and the read status together decide the result. With "--odds X.DAT" and no such file,
// named is true and the outcome is exit code 2. With "--odds" alone and no MACHINE.DAT, the status
// is notFound and named is false, so the default table is reported with exit code 0.
CommandOutcome oddsReport(const door::CommandLine& commandLine, const ReadFile& readFile) {
    const bool named = !commandLine.words.empty();
    const std::string name = named ? commandLine.words.front() : std::string(kMachineFileName);
    const door::FileRead file = readFile(name);
    MachineTable table = defaultMachineTable();
    // Holds only if no file is read; a successful read replaces it below.
    std::string source = "the default machine (no " + std::string(kMachineFileName) + " here)";
    if (file.status == door::FileRead::Status::ok) {
        // As the game reads it: a file without data is the default machine.
        const bool empty = file.bytes.empty() || file.bytes.front() == '\x1a';
        // Byte 0x1A is the DOS end-of-file mark, so a file starting with it counts as empty
        // whatever follows, and the table keeps its default.
        if (!empty) table = parseMachineText(file.bytes);
        // The name is converted because the outcome's texts are UTF-8.
        source = platform::cp437ToUtf8(name);
    } else if (named || file.status != door::FileRead::Status::notFound) {
        // An unnamed MACHINE.DAT that fails for a reason other than notFound also ends here, so a
        // file that is present but unreadable is not passed off as the default machine.
        return {kUsageExitCode,
                {},
                std::string(kProgramName) + ": cannot read " + platform::cp437ToUtf8(name) +
                    " (DOS error " + std::to_string(file.dosError) + ")\n"};
    }
    return {0, formatOddsReport(computeOdds(table), table, source), {}};
}

}  // namespace

// ZENTAR_VERSION must expand to something that can be appended to a std::string, such as a quoted
// literal.
std::string versionText() {
    return std::string(kProgramName) + " " + ZENTAR_VERSION + "\n";
}

// The first literal is wrapped in std::string because two plain character pointers cannot be
// added. Option names and the exit code 2 are typed out here, so a change to kOddsOption or
// kUsageExitCode must be repeated in this text.
std::string helpText() {
    return std::string("Usage: ") + kProgramName +
           " CONFIG [LOCAL] [OPTION...]   play one call as a BBS door\n"
           "       " +
           kProgramName +
           " --odds [MACHINE.DAT]       print the exact odds of a machine\n"
           "       " +
           kProgramName +
           " --attach PATH [--list]     be the console of a door run with --console\n"
           "                                 (a directory of them: list the doors, pick one)\n"
           "       " +
           kProgramName +
           " --help | --version\n"
           "\n"
           "CONFIG is the door configuration file; LOCAL (any letter case) plays at the\n"
           "console under a typed name, without a drop file. The working directory is the\n"
           "data directory that every node shares.\n"
           "\n"
           "Where the caller is:\n"
           "  --line=stdio        the caller is on standard input and output\n"
           "  --line=fd:N         the caller is on descriptor N, handed over by the BBS\n"
           "  --line=tcp:HOST:PORT, --line=unix:PATH\n"
           "                      the caller is on a socket the BBS listens on\n"
           "  --line=DEV          the caller is on a serial device or pseudo-terminal\n"
           "  --comN=DEV          the device of the drop file's COM port N (1 to 4)\n"
           "  --telnet            the line is a raw telnet connection\n"
           "  --telnet=negotiate  the same, where the BBS negotiated nothing with the\n"
           "                      caller's client: the door asks for character mode\n"
           "  --console=PATH      the door's console socket for --attach; PATH/ a\n"
           "                      directory of every node's (nodeN.sock)\n"
           "\n"
           "Setting up on a BBS:\n"
           "  --drop=PATH         the drop file's directory, or the drop file itself, in\n"
           "                      place of configuration line 2 (one file for every node)\n"
           "  --utf8              the caller's terminal takes UTF-8 instead of CP437\n"
           "  --log=PATH          append every console line and a line for each call's\n"
           "                      start and end to PATH\n"
           "  --names=real|handle the caller's real name or handle from the drop file\n"
           "                      (default: the handle of DOOR32.SYS, the name of others)\n"
           "\n"
           "Commands:\n"
           "  --odds [FILE]       every combination's exact odds, the hit rate and the\n"
           "                      return to player, for FILE or ./MACHINE.DAT\n"
           "  --help, -h          this text\n"
           "  --version           the program's version\n"
           "\n"
           "Exit codes: 0 for every ending of a call; the DOS error number of a run-time\n"
           "I/O error; 2 for a command line that cannot be run.\n";
}

std::optional<CommandOutcome> programCommand(const door::CommandLine& commandLine,
                                             const ReadFile& readFile) {
    // Tested first, so a bad option is refused even beside --help or --version. An option lacking
    // its value arrives in the same unknownOption field, and valueMissing only selects the
    // wording.
    if (!commandLine.unknownOption.empty()) {
        const std::string what = commandLine.valueMissing
                                     ? "option '" + commandLine.unknownOption + "' needs a value"
                                     : "unknown option '" + commandLine.unknownOption + "'";
        return CommandOutcome{
            kUsageExitCode,
            {},
            std::string(kProgramName) + ": " + what + " (see " + kProgramName + " --help)\n"};
    }
    if (commandLine.helpWanted) return CommandOutcome{0, helpText(), {}};
    if (commandLine.versionWanted) return CommandOutcome{0, versionText(), {}};
    if (commandLine.has(kOddsOption)) return oddsReport(commandLine, readFile);
    // An empty optional, unlike an outcome with exit code 0, tells the caller that no command was
    // asked for.
    return std::nullopt;
}

}  // namespace zentar::game
