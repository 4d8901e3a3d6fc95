#include "game/machine_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <sstream>

#include "helpers/failing_reads.hpp"
#include "helpers/program_ending.hpp"
#include "helpers/refused_writes.hpp"
#include "platform/system_calls.hpp"
#include "records/file_test_support.hpp"
#include "tools/machine_node_tables.hpp"

namespace zentar::game {
namespace {

using helpers::readBytes;
using helpers::writeBytes;
using test_tools::ShareHolder;

struct MachineDatFile : test_tools::DataFileTest {
    std::string machineFile = dir / "MACHINE.DAT";
};

// A sysop's MACHINE.DAT: LF line ends, a blank before the total, a hex weight, a
// pays line above 32767, and it stops after the third combination.
constexpr std::string_view kSysopFile =
    " 40\n15\n$0A\n8\n6\n4\n4\n2\n1\n"
    "40000,-3,Cherry time!,7\n"
    "2,0,Two,2\n"
    "9 ,1,Spaced,3\n";

TEST_F(MachineDatFile, WithoutAFileTheDefaultsAreUsedAndWritten) {
    MachineTable machine;
    loadMachineTable(files, machine, machineFile);
    EXPECT_EQ(machine, defaultMachineTable());
    const std::string written = readBytes(machineFile);
    EXPECT_EQ(written.substr(0, 4), "50\r\n");
    EXPECT_EQ(written, machineFileText(defaultMachineTable()));
    std::size_t lines = 0;
    for (std::size_t at = written.find("\r\n"); at != std::string::npos;
         at = written.find("\r\n", at + 2))
        ++lines;
    EXPECT_EQ(lines, 25u);
    EXPECT_EQ(written.find('\x1a'), std::string::npos);  // no Ctrl-Z at the end
    EXPECT_TRUE(messages.empty());
}

TEST_F(MachineDatFile, AnExistingFileIsReadAsItStandsAndLeftAlone) {
    writeBytes(dir / "machine.dat", std::string(kSysopFile));  // any letter case
    MachineTable machine = defaultMachineTable();
    loadMachineTable(files, machine, machineFile);
    EXPECT_EQ(machine.weightTotal, 40);
    EXPECT_EQ(machine.weights[1], 10);
    EXPECT_EQ(machine.combo(1), (PayCombo{-25536, -3, 7, "Cherry time!"}));
    EXPECT_EQ(machine.combo(2), (PayCombo{2, 0, 2, "Two"}));
    EXPECT_EQ(machine.combo(3), (PayCombo{0, 1, 3, "Spaced"}));  // "9 " is no number
    for (int k = 4; k <= kComboCount; ++k)
        EXPECT_EQ(machine.combo(k), PayCombo{}) << k;  // missing lines read as empty
    EXPECT_EQ(readBytes(dir / "machine.dat"), kSysopFile);
}

// The file as a node starting at the same moment finds it while another node,
// which has just created it, has not yet locked it to write the defaults.
TEST_F(MachineDatFile, AFileWithoutDataIsTheDefaultsBeingWritten) {
    for (const std::string& data : {std::string(), std::string("\x1a")}) {
        writeBytes(machineFile, data);
        MachineTable machine;
        loadMachineTable(files, machine, machineFile);
        EXPECT_EQ(machine, defaultMachineTable());
        EXPECT_EQ(readBytes(machineFile), data) << "left to the node writing it";
        EXPECT_TRUE(messages.empty());
    }
}

TEST_F(MachineDatFile, WriteReplacesTheWholeFileAndReadsBack) {
    writeBytes(machineFile, std::string(5000, 'x'));
    MachineTable machine = defaultMachineTable();
    machine.weightTotal = 65535;
    machine.weight(ReelSymbol::joker) = 65535;
    machine.combo(16) = PayCombo{-32768, 32767, 255, "Last one"};
    writeMachineFile(files, machine, machineFile);
    EXPECT_EQ(readBytes(machineFile), machineFileText(machine));
    MachineTable again;
    readMachineFile(files, again, machineFile);
    EXPECT_EQ(again, machine);
}

TEST_F(MachineDatFile, EveryFailureIsItsOneLineAndLeavesTheTableAlone) {
    writeBytes(machineFile, std::string(kSysopFile));
    MachineTable machine = defaultMachineTable();
    {
        ShareHolder other;
        ASSERT_EQ(other.send("open 0 10 " + machineFile), "ok");  // denies everyone
        EXPECT_EQ(endingMessage([&] { readMachineFile(files, machine, machineFile); }),
                  "Error opening file: MACHINE.DAT");
        EXPECT_EQ(clock.pauses().size(), 60u);
        EXPECT_EQ(endingMessage([&] { loadMachineTable(files, machine, machineFile); }),
                  "Error opening file: MACHINE.DAT");
        EXPECT_EQ(endingMessage([&] { writeMachineFile(files, machine, machineFile); }),
                  "Error opening file: MACHINE.DAT");
    }
    {
        ShareHolder other;
        ASSERT_EQ(other.send("open 0 42 " + machineFile), "ok");
        ASSERT_EQ(other.send("lock 0 10 1"), "ok");  // a node in the middle of the file
        EXPECT_EQ(endingMessage([&] { readMachineFile(files, machine, machineFile); }),
                  "Read error: MACHINE.DAT");
        // A write waits for the whole file before it writes over it, and gives up
        // with the message of a lock refused.
        EXPECT_EQ(endingMessage([&] { writeMachineFile(files, machine, machineFile); }),
                  "write error: MACHINE.DAT");
    }
    EXPECT_EQ(machine, defaultMachineTable());
    EXPECT_EQ(readBytes(machineFile), kSysopFile);
    EXPECT_EQ(endingMessage([&] { readMachineFile(files, machine, dir / "NONE.DAT"); }),
              "Error opening file: MACHINE.DAT");
    EXPECT_EQ(endingMessage([&] { loadMachineTable(files, machine, dir / "NODIR/MACHINE.DAT"); }),
              "Error opening file: MACHINE.DAT");
}

// A MACHINE.DAT the sysop has made read-only, so that nobody edits it, is read
// like any other, whatever mode the program's opens are in; writing it (the
// first creation, the editor's save) still needs write access and fails as
// before.
TEST_F(MachineDatFile, AReadOnlyFileIsReadAndOnlyItsWriteIsRefused) {
    writeBytes(machineFile, std::string(kSysopFile));
    ASSERT_EQ(chmod(machineFile.c_str(), 0444), 0);
    for (const std::uint8_t mode : {std::uint8_t{0x02}, std::uint8_t{0x42}, std::uint8_t{0x12}}) {
        SCOPED_TRACE(int(mode));
        files.defaultOpenMode = mode;
        MachineTable machine = defaultMachineTable();
        loadMachineTable(files, machine, machineFile);
        EXPECT_EQ(machine.weightTotal, 40);
        EXPECT_EQ(machine.combo(2), (PayCombo{2, 0, 2, "Two"}));
        EXPECT_TRUE(messages.empty());
    }
    MachineTable machine = defaultMachineTable();
    EXPECT_EQ(endingMessage([&] { writeMachineFile(files, machine, machineFile); }),
              "Error opening file: MACHINE.DAT");
    EXPECT_EQ(readBytes(machineFile), kSysopFile);
}

// A MACHINE.DAT replaced by a link to another file is never read or written
// through: the link is named on the console, then the file's own error.
TEST_F(MachineDatFile, ALinkInPlaceOfTheFileIsRefusedAndNamed) {
    writeBytes(dir / "elsewhere", std::string(kSysopFile));
    ASSERT_EQ(symlink((dir / "elsewhere").c_str(), machineFile.c_str()), 0);
    MachineTable machine = defaultMachineTable();
    const struct {
        const char* what;
        std::function<void()> call;
    } calls[] = {
        {"start-up", [&] { loadMachineTable(files, machine, machineFile); }},
        {"save", [&] { writeMachineFile(files, machine, machineFile); }},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.what);
        messages.clear();
        EXPECT_THROW(c.call(), support::ProgramEnd);
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_NE(messages[0].find("MACHINE.DAT is a symbolic link"), std::string::npos)
            << messages[0];
        EXPECT_EQ(messages[1], "Error opening file: MACHINE.DAT");
    }
    EXPECT_EQ(machine, defaultMachineTable());
    EXPECT_EQ(readBytes(dir / "elsewhere"), kSysopFile);
}

// The first creation or a save on a disk that refuses the new text ends the call
// as the run-time error of the write, and the file that was there stays whole
// (a new one stays empty, which reads as the defaults).
TEST_F(MachineDatFile, ARefusedWriteLeavesTheOldFileWhole) {
    MachineTable machine = defaultMachineTable();
    machine.combo(1).message = "Changed by the sysop";
    for (const helpers::RefusedWriteCase& c : helpers::refusedWriteCases()) {
        for (const std::string& before : {std::string(kSysopFile), std::string()}) {
            SCOPED_TRACE(std::string(c.what) + (before.empty() ? ", first creation" : ", save"));
            if (before.empty()) {
                std::remove(machineFile.c_str());
            } else {
                writeBytes(machineFile, before);
            }
            int runTimeError = 0;
            {
                helpers::RefusedWrites refused(c.writeError, c.accepted, c.reserveError);
                platform::ScopedSystemCalls install(refused);
                runTimeError = helpers::runTimeErrorOf([&] {
                    if (before.empty()) {
                        MachineTable loaded;
                        loadMachineTable(files, loaded, machineFile);
                    } else {
                        writeMachineFile(files, machine, machineFile);
                    }
                });
            }
            EXPECT_EQ(runTimeError, c.runTimeError);
            // Written over in place: the old text is whole unless the disk let
            // part of the new one through before it refused.
            if (!c.partWritten() || before.empty()) {
                EXPECT_EQ(readBytes(machineFile), before);
            }
            // Once there is room again, the file reads as it was (an empty one as
            // the defaults) and the save goes through.
            MachineTable again;
            loadMachineTable(files, again, machineFile);
            if (before.empty()) {
                EXPECT_EQ(again, defaultMachineTable());
            }
            writeMachineFile(files, machine, machineFile);
            readMachineFile(files, again, machineFile);
            EXPECT_EQ(again, machine);
        }
    }
}

// A full disk while MACHINE.DAT is written, or a failing disk while it is read,
// ends the call with the console line of that error naming the file, and the
// file is left as it was.
TEST_F(MachineDatFile, AFullOrFailingDiskEndsTheCallWithItsLine) {
    MachineTable machine = defaultMachineTable();
    machine.combo(1).message = "Changed by the sysop";
    helpers::RefusedWrites full(ENOSPC, 0);
    helpers::FailingReads failing;
    struct Case {
        const char* what;
        platform::SystemCalls& calls;
        std::function<void()> call;
        int runTimeError;
        std::string line;
    };
    const Case cases[] = {
        {.what = "a full disk while it is written",
         .calls = full,
         .call = [&] { writeMachineFile(files, machine, machineFile); },
         .runTimeError = 101,
         // Found by the journal's write, which goes before any byte of the file.
         .line = "Runtime error 101: disk write error (" + dir / "SLOTS.JNL" + ")"},
        {.what = "a failing disk while it is read",
         .calls = failing,
         .call = [&] { readMachineFile(files, machine, machineFile); },
         .runTimeError = 30,
         .line = "Runtime error 30: read fault (" + machineFile + ")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(machineFile, std::string(kSysopFile));
        std::optional<support::ProgramEnd> end;
        {
            platform::ScopedSystemCalls install(c.calls);
            end = helpers::endingOf(c.call);
        }
        ASSERT_TRUE(end);
        EXPECT_EQ(end->exitCode, c.runTimeError);
        EXPECT_EQ(end->runTimeError, c.runTimeError);
        EXPECT_EQ(support::runTimeErrorLine(*end), c.line);
        EXPECT_EQ(readBytes(machineFile), kSysopFile);
    }
}

// Nodes that start while another node saves the table again and again each read
// the old table or the new one, never a file half written or half emptied.
TEST_F(MachineDatFile, NodesStartingWhileAnotherSavesReadTheOldOrTheNewTable) {
    writeBytes(machineFile, machineFileText(test_tools::machineNodeTable(0)));
    constexpr int kStartingNodes = 3;
    std::vector<std::vector<std::string>> nodes = {
        {"save", machineFile, dir / "GO", dir / "DONE", "1500"}};
    for (int n = 0; n < kStartingNodes; ++n)
        nodes.push_back({"start", machineFile, dir / "GO", dir / "DONE"});
    std::vector<int> codes;
    const std::vector<std::string> outputs =
        test_tools::runNodesTogether("machine_node", nodes, dir / "GO", &codes);
    EXPECT_EQ(codes, std::vector<int>(nodes.size(), 0));
    int saves = 0;
    std::istringstream(outputs[0]).ignore(6) >> saves;
    EXPECT_GT(saves, 2) << outputs[0];
    for (int n = 1; n <= kStartingNodes; ++n) {
        std::istringstream out(outputs[static_cast<std::size_t>(n)]);
        std::string read, oddWord;
        int reads = 0, odd = -1;
        out >> read >> reads >> oddWord >> odd;
        EXPECT_GT(reads, 1) << outputs[static_cast<std::size_t>(n)];
        EXPECT_EQ(odd, 0) << outputs[static_cast<std::size_t>(n)];
    }
    const std::string last = readBytes(machineFile);
    EXPECT_TRUE(last == machineFileText(test_tools::machineNodeTable(0)) ||
                last == machineFileText(test_tools::machineNodeTable(1)));
}

}  // namespace
}  // namespace zentar::game
