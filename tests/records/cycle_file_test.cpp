#include "records/cycle_file.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "helpers/program_ending.hpp"
#include "helpers/refused_writes.hpp"
#include "platform/system_calls.hpp"
#include "records/file_test_support.hpp"

namespace zentar::records {
namespace {

using helpers::readBytes;
using helpers::writeBytes;
using test_tools::readHexFixture;
using test_tools::ShareHolder;

struct CycleFile : test_tools::DataFileTest {
    std::string cycleFile = dir / "CYCLE.DAT";

    // Decodes into a default record, so what a test compares can come only from this load and not
    // from an earlier one.
    CycleRecord load() {
        CycleRecord cycle;
        loadCycle(files, clock.today(), cycle, cycleFile);
        return cycle;
    }

    // Starts `count` nodes on the cycle file at once (each logs its pid to ROLLS
    // when it rolls the cycle over); what each printed, once all ended well.
    std::vector<std::string> runNodesAtOnce(int count) {
        const std::vector<std::string> args = {cycleFile, dir / "GO", "7", dir / "ROLLS"};
        std::vector<int> codes;
        const std::vector<std::string> outputs = test_tools::runNodesTogether(
            "cycle_node", std::vector(static_cast<std::size_t>(count), args), dir / "GO", &codes);
        EXPECT_EQ(codes, std::vector<int>(static_cast<std::size_t>(count), 0));
        return outputs;
    }
};

// The date is year, month, day and weekday with Sunday as 0. The blank at the end of the name
// belongs to it and has to survive the file.
const CycleRecord kRunning{{2025, 11, 2, 0}, "Alice Smith ", -42};
const CycleRecord kNew{{2026, 2, 14, 6}, "Nobody yet!", 0};

TEST_F(CycleFile, FirstStartUpCreatesTheHandWrittenRecord) {
    EXPECT_EQ(load(), kNew);
    EXPECT_EQ(readBytes(cycleFile), readHexFixture("cycle/new.hex"));
    EXPECT_TRUE(messages.empty());
}

TEST_F(CycleFile, ReadsTheHandWrittenRecordAndLeavesTheFileAlone) {
    const std::string running = readHexFixture("cycle/running.hex");
    writeBytes(dir / "cycle.dat", running);  // another letter case: the same file
    CycleRecord cycle;
    loadCycle(files, clock.today(), cycle, cycleFile);
    EXPECT_EQ(cycle, kRunning);
    EXPECT_EQ(readBytes(dir / "cycle.dat"), running);
}

TEST_F(CycleFile, AFileWithoutAWholeRecordIsMadeNewAndBytesBeyondItAreKept) {
    struct Case {
        const char* what;
        std::string before;
        std::string after;
    };
    const std::string fresh = readHexFixture("cycle/new.hex");
    const std::string running = readHexFixture("cycle/running.hex");
    // The record is 268 bytes long. The first 100 bytes of one do not count as a record and are
    // replaced, while 268 + 4 bytes hold a whole one, so loading must not touch the four extra
    // bytes.
    const std::vector<Case> cases = {
        {"empty", "", fresh},
        {"cut short", running.substr(0, 100), fresh},
        {"longer than a record", running + "tail", running + "tail"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(cycleFile, c.before);
        const CycleRecord cycle = load();
        EXPECT_EQ(readBytes(cycleFile), c.after);
        EXPECT_EQ(cycle, c.after == fresh ? kNew : kRunning);
    }
}

TEST_F(CycleFile, WriteCycleReplacesTheRecordWithItsExactBytes) {
    writeBytes(cycleFile, readHexFixture("cycle/new.hex"));
    writeCycle(files, kRunning, cycleFile);
    // The date takes 8 bytes, the length byte 1 and "Alice Smith " 12, which makes 21. The 243
    // zeros fill the rest of the name field up to offset 264, where the amount starts, whatever
    // the fixture holds in between.
    EXPECT_EQ(readBytes(cycleFile), readHexFixture("cycle/running.hex").substr(0, 21) +
                                        std::string(243, '\0') +
                                        readHexFixture("cycle/running.hex").substr(264));
    EXPECT_EQ(load(), kRunning);
}

// A record the disk refuses, at the first start-up or in a rollover, ends the
// call as the run-time error of the write: a new file is left without a record
// (the next start-up makes it, once there is room), and a whole one keeps its
// length (and its bytes, unless the disk took part of the new record first).
TEST_F(CycleFile, ARefusedWriteIsARunTimeErrorAndLeavesNoCutShortRecord) {
    const std::string running = readHexFixture("cycle/running.hex");
    for (const helpers::RefusedWriteCase& c : helpers::refusedWriteCases()) {
        for (const bool first : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (first ? ", first start-up" : ", rollover"));
            // The round before left a file behind, and a first start-up needs there to be none.
            std::remove(cycleFile.c_str());
            if (!first) writeBytes(cycleFile, running);
            int runTimeError = 0;
            {
                // The refusing calls are confined to this block. The load() further down has to
                // write a new record, which works only once they are gone.
                helpers::RefusedWrites refused(c.writeError, c.accepted, c.reserveError);
                platform::ScopedSystemCalls install(refused);
                runTimeError = helpers::runTimeErrorOf([&] {
                    if (first) {
                        load();
                    } else {
                        writeCycle(files, kNew, cycleFile);
                    }
                });
            }
            EXPECT_EQ(runTimeError, c.runTimeError);
            const std::string after = readBytes(cycleFile);
            if (first) {
                EXPECT_EQ(after, "");
                EXPECT_EQ(load(), kNew);
            } else {
                EXPECT_EQ(after.size(), running.size());
                if (!c.partWritten()) {
                    EXPECT_EQ(after, running);
                }
            }
        }
    }
}

TEST_F(CycleFile, EveryFailureIsItsOneLineAndEndsTheCall) {
    writeBytes(cycleFile, readHexFixture("cycle/running.hex"));
    CycleRecord cycle = kNew;
    {
        // Here the file cannot be opened at all. The next block lets it be opened and locks the
        // bytes of the record, so the failure moves to the read or write and the messages differ.
        ShareHolder other;
        ASSERT_EQ(other.send("open 0 10 " + cycleFile), "ok");  // denies everyone
        EXPECT_EQ(endingMessage([&] { loadCycle(files, clock.today(), cycle, cycleFile); }),
                  "Error reading CYCLE.DAT");
        EXPECT_EQ(endingMessage([&] { writeCycle(files, kNew, cycleFile); }),
                  "Error opening CYCLE.DAT");
    }
    {
        ShareHolder other;
        ASSERT_EQ(other.send("open 0 42 " + cycleFile), "ok");
        ASSERT_EQ(other.send("lock 0 0 268"), "ok");
        // Forgets the pauses of the calls above, so that the 60 counted below are those of this
        // one load waiting for the lock before it gives up.
        clock.clearPauses();
        EXPECT_EQ(endingMessage([&] { loadCycle(files, clock.today(), cycle, cycleFile); }),
                  "error reading from CYCLE.DAT");
        EXPECT_EQ(clock.pauses().size(), 60u);
        EXPECT_EQ(endingMessage([&] { writeCycle(files, kNew, cycleFile); }),
                  "error writing to CYCLE.DAT");
    }
    EXPECT_EQ(cycle, kNew);  // left as it was
    EXPECT_EQ(readBytes(cycleFile), readHexFixture("cycle/running.hex"));
    // A missing file is an error for writeCycle(), which does not create it. loadCycle() does try
    // to create one, so in a missing directory its failure is reported as a write.
    EXPECT_EQ(endingMessage([&] { writeCycle(files, kNew, dir / "GONE.DAT"); }),
              "Error opening CYCLE.DAT");
    EXPECT_EQ(
        endingMessage([&] { loadCycle(files, clock.today(), cycle, dir / "NODIR/CYCLE.DAT"); }),
        "error writing CYCLE.DAT");
}

// Many nodes find the cycle ended at the same start-up; under the cycle file's
// lock only the first rolls it over and the others see its new cycle.
TEST_F(CycleFile, ManyNodesFindingTheCycleEndedRollItOverOnce) {
    const CycleRecordBytes old = encodeCycleRecord({{2000, 1, 3, 1}, "Old leader", 9});
    writeBytes(cycleFile, std::string(old.begin(), old.end()));
    constexpr int kNodes = 8;
    const std::vector<std::string> outputs = runNodesAtOnce(kNodes);
    int rolled = 0;
    for (const std::string& out : outputs)
        rolled += out == "rolled\n";
    EXPECT_EQ(rolled, 1);
    std::istringstream log(readBytes(dir / "ROLLS"));
    std::vector<std::string> rollers;
    for (std::string pid; log >> pid;)
        rollers.push_back(pid);
    ASSERT_EQ(rollers.size(), 1u);
    EXPECT_EQ(load().topName, "Rolled by " + rollers[0]);
}

// The first start-ups ever on many nodes at once: none fails, nobody rolls over,
// and the file holds one record.
TEST_F(CycleFile, FirstStartUpsOnManyNodesAtOnceMakeOneRecord) {
    constexpr int kNodes = 8;
    const std::vector<std::string> outputs = runNodesAtOnce(kNodes);
    EXPECT_EQ(outputs, std::vector<std::string>(kNodes, "kept\n"));
    EXPECT_EQ(readBytes(cycleFile).size(), kCycleRecordSize);
    EXPECT_EQ(load().topName, "Nobody yet!");
}

}  // namespace
}  // namespace zentar::records
