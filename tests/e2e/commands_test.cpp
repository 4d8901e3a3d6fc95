// The program's own commands as a sysop runs them from a shell: what reaches
// standard output and standard error, and the exit code.

#include <gtest/gtest.h>

#include <string>

#include "game/machine_table.hpp"
#include "helpers/program_run.hpp"
#include "helpers/temp_dir.hpp"

namespace zentar::helpers {
namespace {

// Runs the slots program without a terminal and compares its exit code, standard output and
// standard error with what a sysop should see. The cases cover help, version and a wrong option,
// then the odds of a machine file, and last a file that cannot be read. Where a machine file or
// its absence matters, the test runs the program in a temporary directory of its own.
constexpr const char* kProgram = ZENTAR_SLOTS_BIN;

TEST(ProgramCommandsRun, HelpVersionAndAnUnknownOption) {
    const struct {
        std::vector<std::string> args;
        int exitCode;
        const char* output;  // the start of standard output
        const char* error;   // all of standard error
    } cases[] = {
        {{"--help"}, 0, "Usage: zentar-slots CONFIG [LOCAL] [OPTION...]", ""},
        {{"--version"}, 0, "zentar-slots " ZENTAR_TEST_VERSION "\n", ""},
        {{"door.cfg", "--lines=stdio"},
         2,
         "",
         "zentar-slots: unknown option '--lines=stdio' (see zentar-slots --help)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        std::vector<std::string> argv{kProgram};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const ProgramRun run = runProgram(argv);
        EXPECT_EQ(run.exitCode, c.exitCode);
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test.
        EXPECT_EQ(run.standardOutput.rfind(c.output, 0), 0u) << run.standardOutput;
        // An empty prefix matches any output, so the cases that expect none need this exact
        // comparison.
        if (*c.output == '\0') {
            EXPECT_EQ(run.standardOutput, "");
        }
        EXPECT_EQ(run.standardError, c.error);
    }
}

TEST(ProgramCommandsRun, TheOddsOfTheMachineInTheDataDirectory) {
    TempDir dir;
    game::MachineTable table = game::defaultMachineTable();
    table.combo(16).pays = 0;  // bars across pay nothing beyond the bet kept
    // Written in lower case, yet the report names MACHINE.DAT: the file is found whatever the case
    // of its name.
    dir.write("machine.dat", game::machineFileText(table));
    const ProgramRun run = runProgram({kProgram, "--odds"}, dir.path().string());
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_EQ(run.standardOutput.rfind("Odds of MACHINE.DAT\n", 0), 0u) << run.standardOutput;
    // 418237025 returned less 4004880 lines x 25, over 312500000.
    EXPECT_NE(run.standardOutput.find("Return to player:  101.80 %"), std::string::npos)
        << run.standardOutput;
    // A line that pays nothing beyond the bet kept still counts by its own rule here, so the hit
    // rate is checked apart from the return.
    EXPECT_NE(run.standardOutput.find("Hit rate:          36.73 %"), std::string::npos);

    // With no machine file the default table is reported, and that is no error. Its return is the
    // full 418237025 over 312500000, or 133.84 %; the bars taken out above cost 100122000 of that.
    TempDir empty;
    const ProgramRun none = runProgram({kProgram, "--odds"}, empty.path().string());
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_NE(none.standardOutput.find("Return to player:  133.84 %"), std::string::npos)
        << none.standardOutput;
}

TEST(ProgramCommandsRun, AnOddsFileThatCannotBeReadIsOneLineAndExitTwo) {
    TempDir dir;
    // Writing a file below it makes "sub" a directory, which exists but cannot be read as a
    // machine file.
    dir.write("sub/keep", "");
    const struct {
        std::string name;
    } cases[] = {{dir.file("missing.dat").string()}, {dir.file("sub").string()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun run = runProgram({kProgram, "--odds", c.name});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.standardOutput, "");
        EXPECT_EQ(run.standardError.rfind("zentar-slots: cannot read " + c.name, 0), 0u)
            << run.standardError;
        // The first line break is also the last character, so the message is exactly one line.
        // Empty output would slip through here, as both sides wrap to the same value, but the
        // prefix check above rejects it.
        EXPECT_EQ(run.standardError.find('\n'), run.standardError.size() - 1);
    }
}

}  // namespace
}  // namespace zentar::helpers
