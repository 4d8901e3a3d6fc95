// The commands that run instead of a call: usage, version, the odds report and
// the refusal of an unknown option, from the parsed command line.

#include "game/program_commands.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "game/machine_table.hpp"
#include "helpers/command_line.hpp"

namespace zentar::game {
namespace {

using door::FileRead;

// Files by name; any other name is not there.
struct Files {
    // A test fills this with the contents or the failure that each name should give.
    std::map<std::string, FileRead> byName;
    // Keeps the names in the order of the requests, which lets a test show that no file was read.
    std::vector<std::string> asked;
    // The returned function points back at this object, so the object must stay alive and in place
    // as long as the reader is used.
    ReadFile reader() {
        return [this](const std::string& name) {
            asked.push_back(name);
            const auto found = byName.find(name);
            // The 2 is the error number that appears in the message as "(DOS error 2)".
            return found == byName.end() ? FileRead{FileRead::Status::notFound, {}, 2}
                                         : found->second;
        };
    }
};

MachineTable richMachine() {
    MachineTable table = defaultMachineTable();
    // One Cherry pays 1 on the default machine. Raising it to 3 makes a report from a file differ
    // from one made of the defaults.
    table.combo(1).pays = 3;
    return table;
}

// No outcome means that the call goes ahead. The configuration file is named but not read at this
// stage.
TEST(ProgramCommands, ACallRunsWhenNoCommandIsAsked) {
    Files files;
    EXPECT_FALSE(programCommand(helpers::parseWords({"door.cfg", "--drop=/bbs/node1", "--utf8"}),
                                files.reader()));
    EXPECT_TRUE(files.asked.empty());
}

TEST(ProgramCommands, EachCommandGivesItsTextAndExitCode) {
    // An unknown option wins over --help and --version wherever it stands, and the first one found
    // is reported: "--help -x --version" ends with code 2 and names -x. Bad options and unreadable
    // files share that exit code.
    const struct {
        std::vector<std::string> args;
        int exitCode;
        const char* inOutput;  // empty: nothing on standard output
        const char* inError;   // empty: nothing on standard error
    } cases[] = {
        {{"--help"}, 0, "Usage: zentar-slots CONFIG [LOCAL]", ""},
        {{"-h"}, 0, "--drop=PATH", ""},
        {{"--version"}, 0, "zentar-slots " ZENTAR_TEST_VERSION "\n", ""},
        {{"door.cfg", "--bogus"}, 2, "", "zentar-slots: unknown option '--bogus'"},
        {{"--help", "-x", "--version"}, 2, "", "unknown option '-x'"},
        {{"--line=stdio", "--frobnicate=3", "--also"}, 2, "", "'--frobnicate=3'"},
        {{"door.cfg", "--drop"}, 2, "", "zentar-slots: option '--drop' needs a value"},
        {{"--odds", "missing.dat"}, 2, "", "zentar-slots: cannot read missing.dat (DOS error 2)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        Files files;
        const auto outcome = programCommand(helpers::parseWords(c.args), files.reader());
        ASSERT_TRUE(outcome.has_value());
        EXPECT_EQ(outcome->exitCode, c.exitCode);
        // Silence needs its own comparison, because a search for an empty text succeeds in any
        // string.
        if (*c.inOutput == '\0') {
            EXPECT_EQ(outcome->standardOutput, "");
        } else {
            EXPECT_NE(outcome->standardOutput.find(c.inOutput), std::string::npos)
                << outcome->standardOutput;
        }
        if (*c.inError == '\0') {
            EXPECT_EQ(outcome->standardError, "");
        } else {
            EXPECT_NE(outcome->standardError.find(c.inError), std::string::npos)
                << outcome->standardError;
            // The first line break must be the last character, so a message of two lines fails.
            EXPECT_EQ(outcome->standardError.find('\n'), outcome->standardError.size() - 1)
                << "one line";
        }
    }
}

TEST(ProgramCommands, TheOddsReportReadsTheNamedFileOrTheOneHereOrTheDefaults) {
    const std::string rich = machineFileText(richMachine());
    // A MACHINE.DAT that is absent gives the defaults, but one that is there and cannot be opened
    // is an error with code 2. A file named on the command line gets no such fallback: the read
    // failure of m.dat ends the same way.
    const struct {
        std::vector<std::string> args;
        std::map<std::string, FileRead> files;
        int exitCode;
        const char* heading;
        const char* oneCherryPays;
    } cases[] = {
        {{"--odds"}, {}, 0, "Odds of the default machine (no MACHINE.DAT here)\n", "     1"},
        {{"--odds"},
         {{"MACHINE.DAT", FileRead::okBytes(rich)}},
         0,
         "Odds of MACHINE.DAT\n",
         "     3"},
        {{"--odds", "/srv/slots/machine.dat"},
         {{"/srv/slots/machine.dat", FileRead::okBytes(rich)}},
         0,
         "Odds of /srv/slots/machine.dat\n",
         "     3"},
        // A MACHINE.DAT without data is the default machine, as the game reads it.
        {{"--odds"},
         {{"MACHINE.DAT", FileRead::okBytes("")}},
         0,
         "Odds of MACHINE.DAT\n",
         "     1"},
        {{"--odds"}, {{"MACHINE.DAT", FileRead{FileRead::Status::cannotOpen, {}, 5}}}, 2, "", ""},
        {{"--odds", "m.dat"},
         {{"m.dat", FileRead{FileRead::Status::readFailed, {}, 30}}},
         2,
         "",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heading);
        Files files;
        files.byName = c.files;
        const auto outcome = programCommand(helpers::parseWords(c.args), files.reader());
        ASSERT_TRUE(outcome.has_value());
        EXPECT_EQ(outcome->exitCode, c.exitCode);
        // Failed reads have no report to look at, so the checks of heading and odds are skipped
        // for them.
        if (c.exitCode != 0) {
            EXPECT_EQ(outcome->standardOutput, "");
            EXPECT_NE(outcome->standardError.find("cannot read"), std::string::npos);
            continue;
        }
        // Searching backwards from position 0 can match only at the very start, so the heading
        // must be the first text of the report.
        EXPECT_EQ(outcome->standardOutput.rfind(c.heading, 0), 0u) << outcome->standardOutput;
        // The pays are searched for together with the name and its padding, so a 3 in another row
        // cannot satisfy the check.
        EXPECT_NE(
            outcome->standardOutput.find(std::string(" 1  One Cherry     ") + c.oneCherryPays),
            std::string::npos)
            << outcome->standardOutput;
    }
}

}  // namespace
}  // namespace zentar::game
