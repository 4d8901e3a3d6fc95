/*
 * Runs the cycle rollover against real bulletin, player and cycle files and compares both what is
 * left on disk and the caller's in-memory records. Helpers build the files from records or
 * fixtures, a manual clock sets the day, and the files are read back after the call. The last
 * tests start separate node processes, which go by the system clock, to check that start-ups
 * sharing one directory produce a single rollover. The helpers use relative file names, so the
 * fixture must have changed the current directory before they run.
 */
#include "records/cycle_rollover.hpp"
#include "helpers/file_bytes.hpp"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <thread>

#include "helpers/program_ending.hpp"
#include "helpers/system_call_wait.hpp"
#include "helpers/temp_dir.hpp"
#include "records/day_number.hpp"
#include "records/standings_file.hpp"
#include "support/program_end.hpp"
#include "testing/manual_clock.hpp"
#include "tools/share_holder_client.hpp"
#include "tools/standings_node_client.hpp"

namespace zentar::records {
namespace {

using helpers::readBytes;
using helpers::writeBytes;

using test_tools::ShareHolder;
using test_tools::StandingsNode;
using zentar::helpers::TempDir;

std::string fixtureData(const std::string& name) {
    return helpers::fixtureBytes("standings/" + name);
}

template <std::size_t N>
std::string asText(const std::array<std::uint8_t, N>& bytes) {
    // The explicit length keeps the zero bytes inside a record; built from the pointer alone, the
    // string would stop at the first one.
    return {reinterpret_cast<const char*>(bytes.data()), N};
}

// The remaining fields get fixed values, so comparing whole records also catches a rollover that
// touches bet, totalNet, lastPlayed or turnsLeft.
PlayerRecord player(const std::string& name, std::int32_t money, std::int32_t losses) {
    PlayerRecord record;
    record.name = name;
    record.money = money;
    record.losses = losses;
    record.bet = 10;
    record.totalNet = -7;
    record.lastPlayed = {1993, 7, 1, 4};
    record.turnsLeft = 30;
    return record;
}

void writePlayers(const std::vector<PlayerRecord>& players) {
    std::string bytes;
    for (const auto& p : players)
        bytes += asText(encodePlayerRecord(p));
    writeBytes("PLAYERS.DAT", bytes);
}

std::vector<PlayerRecord> readPlayers() {
    const std::string bytes = readBytes("PLAYERS.DAT");
    std::vector<PlayerRecord> players;
    // Takes whole records only: leftover bytes at the end are passed over, and an empty file gives
    // an empty list.
    for (std::size_t at = 0; at + kPlayerRecordSize <= bytes.size(); at += kPlayerRecordSize) {
        PlayerRecord p;
        decodePlayerRecord(
            {reinterpret_cast<const std::uint8_t*>(bytes.data()) + at, kPlayerRecordSize}, p);
        players.push_back(p);
    }
    return players;
}

CycleRecord cycleStarted(int year, int month, int day) {
    CycleRecord cycle;
    // The weekday is part of the stored date and of every comparison, so it is worked out from the
    // date instead of being left at a fixed value.
    cycle.startDate = {static_cast<std::uint16_t>(year), static_cast<std::uint16_t>(month),
                       static_cast<std::uint16_t>(day),
                       static_cast<std::uint16_t>(platform::dayOfWeek(year, month, day))};
    cycle.topName = std::string(kNobodyYet);
    return cycle;
}

// Writes the encoded bytes straight to the file, without the FileAccess under test, so setting up
// a case cannot fail in the way the case is meant to provoke.
void writeCycle(const CycleRecord& cycle) {
    writeBytes("CYCLE.DAT", asText(encodeCycleRecord(cycle)));
}

CycleRecord readCycle() {
    const std::string bytes = readBytes("CYCLE.DAT");
    CycleRecord cycle;
    // A failed decode marks the test as failed but does not stop it; the record is still returned
    // and the caller's comparisons go on.
    EXPECT_TRUE(decodeCycleRecord(
        {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, cycle));
    return cycle;
}

// CYCLE.DAT and PLAYERS.DAT live in the current directory: each test runs in a
// scratch directory of its own.
struct CycleRollover : ::testing::Test {
    TempDir dir;
    std::filesystem::path previous = std::filesystem::current_path();
    // Tests that never call setDay rely on this date: it is 31 days after a cycle started on 1
    // July and one day after one started on 31 July.
    test::ManualClock clock{{1993, 8, 1, 0}, {9, 0, 0, 0}};
    std::vector<std::string> messages;
    // Console lines end up in messages, which is declared first and so outlives the callback that
    // appends to it.
    support::FileAccess files{clock, support::kInitialOpenMode,
                              [this](std::string_view line) { messages.emplace_back(line); }};
    const std::string base = "SLOTS";
    // Built from base, so base has to stay declared above it.
    const StandingsFileNames names = standingsFileNames(base);

    CycleRollover() { std::filesystem::current_path(dir.path()); }
    // Leaves the scratch directory before the members, dir among them, are destroyed.
    ~CycleRollover() override { std::filesystem::current_path(previous); }

    void setDay(int year, int month, int day) {
        clock.set({year, month, day, platform::dayOfWeek(year, month, day)}, {9, 0, 0, 0});
    }
    void putBulletins(const std::string& fixture) {
        writeBytes(names.ascii, fixtureData(fixture + ".BBS"));
        writeBytes(names.ansi, fixtureData(fixture + ".ANS"));
    }
    // The 1000 is the stake a rollover hands out, the figure the expected player records carry.
    CycleSettings settings(std::uint16_t length) const { return {length, base, 1000}; }
};

// A cycle ends once more than length days have passed: with length 7 from 1 July, 8 July is 7 days
// on and stays, 9 July is 8 days on and rolls. A start date later than today rolls whatever the
// length, even when it is one day ahead and the length is 30.
TEST_F(CycleRollover, TheCycleEndsOnTheRightDay) {
    struct Case {
        std::uint16_t length;
        int startYear, startMonth, startDay;
        int year, month, day;  // today
        bool rolls;
    } cases[] = {
        {7, 1993, 7, 1, 1993, 7, 8, false},  // D + 7
        {7, 1993, 7, 1, 1993, 7, 9, true},   // D + 8
        {0, 1993, 7, 1, 1993, 7, 1, false},  // the same day
        {0, 1993, 7, 1, 1993, 7, 2, true},   // the next day
        {7, 1993, 7, 9, 1993, 7, 1, true},   // started after today: the clock went back
        {30, 1993, 7, 9, 1993, 7, 8, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "length " << c.length << " today " << c.month << "-" << c.day);
        // The files are put back for each case, because a case that rolls leaves a changed
        // bulletin and cycle behind.
        putBulletins("insert");
        writePlayers({player("Alice", 7000, 0)});
        const CycleRecord old = cycleStarted(c.startYear, c.startMonth, c.startDay);
        writeCycle(old);
        setDay(c.year, c.month, c.day);
        CycleRecord cycle = old;
        PlayerRecord caller = player("Alice", 7000, 0);
        EXPECT_EQ(rollOverCycleIfEnded(files, settings(c.length), cycle, caller), c.rolls);
        const CycleRecord onDisk = readCycle();
        EXPECT_EQ(onDisk, cycle);
        if (c.rolls) {
            EXPECT_EQ(
                onDisk.startDate,
                (RecordDate{static_cast<std::uint16_t>(c.year), static_cast<std::uint16_t>(c.month),
                            static_cast<std::uint16_t>(c.day),
                            static_cast<std::uint16_t>(clock.today().dayOfWeek)}));
            // The name is taken from the bulletin, not from PLAYERS.DAT, hence the trailing space
            // that the player record does not have.
            EXPECT_EQ(onDisk.topName, "Alice ");
            EXPECT_EQ(onDisk.topAmount, 7000);
        } else {
            EXPECT_EQ(onDisk, old);
            EXPECT_EQ(readBytes(names.ascii), fixtureData("insert.BBS"));
        }
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(CycleRollover, APositiveLengthClearsTheStandingsAndRestakesOnlyTheBroke) {
    putBulletins("insert");  // Alice 7000 leads
    // The limit for a new stake is money of 0 or less: Lou at 0 and Max at -20 get 1000 with
    // losses back to 0, while Ned with 1 is left alone and Kim keeps even the losses of 40.
    writePlayers({player("Kim", 250, 40), player("Lou", 0, 300), player("Max", -20, 500),
                  player("Ned", 1, 0)});
    writeCycle(cycleStarted(1993, 7, 1));
    const std::string kimBytes = readBytes("PLAYERS.DAT").substr(0, kPlayerRecordSize);
    CycleRecord cycle = cycleStarted(1993, 7, 1);
    // The caller is also a broke player in the file. The copy in memory must be restaked along
    // with the one on disk, or a later save of the caller would put -20 back.
    PlayerRecord caller = player("Max", -20, 500);

    ASSERT_TRUE(rollOverCycleIfEnded(files, settings(7), cycle, caller));

    EXPECT_EQ(readBytes(names.ascii), fixtureData("cleared.BBS"));  // leader Alice, 08-01-93
    EXPECT_EQ(readBytes(names.ansi), fixtureData("cleared.ANS"));
    EXPECT_EQ(readCycle(), cycle);
    EXPECT_EQ(cycle.topName, "Alice ");
    EXPECT_EQ(cycle.topAmount, 7000);
    const std::vector<PlayerRecord> players = readPlayers();
    ASSERT_EQ(players.size(), 4u);
    EXPECT_EQ(readBytes("PLAYERS.DAT").substr(0, kPlayerRecordSize), kimBytes);
    EXPECT_EQ(players[1], player("Lou", 1000, 0));
    EXPECT_EQ(players[2], player("Max", 1000, 0));
    EXPECT_EQ(players[3], player("Ned", 1, 0));
    EXPECT_EQ(caller, player("Max", 1000, 0));
    EXPECT_TRUE(messages.empty());
}

// With length 0 being broke no longer matters: Kim goes from 250 to 1000 and loses the 40 losses,
// just as Lou does from -3. The standings are pruned instead of cleared.
TEST_F(CycleRollover, LengthZeroPrunesTheStandingsAndRestakesEveryone) {
    putBulletins("prune_before");
    writePlayers({player("Kim", 250, 40), player("Lou", -3, 9)});
    writeCycle(cycleStarted(1993, 7, 31));
    CycleRecord cycle = cycleStarted(1993, 7, 31);
    PlayerRecord caller = player("Kim", 250, 40);

    ASSERT_TRUE(rollOverCycleIfEnded(files, settings(0), cycle, caller));

    // The pruned bulletins, their top line naming prune_before's leader, Rich.
    std::vector<std::string> ascii = bulletinLines(fixtureData("prune_after.BBS"));
    std::vector<std::string> ansi = bulletinLines(fixtureData("prune_after.ANS"));
    // Index 1 is the top line. The amount keeps the bulletin's own padding, here four spaces
    // before 9000.
    ascii[1] = asciiTopLine("Rich ", "    9000");
    ansi[1] = ansiTopLine("Rich ", "    9000");
    EXPECT_EQ(readBytes(names.ascii), bulletinData(ascii));
    EXPECT_EQ(readBytes(names.ansi), bulletinData(ansi));
    EXPECT_EQ(cycle.topName, "Rich ");
    EXPECT_EQ(cycle.topAmount, 9000);
    EXPECT_EQ(readCycle(), cycle);
    EXPECT_EQ(readPlayers(),
              (std::vector<PlayerRecord>{player("Kim", 1000, 0), player("Lou", 1000, 0)}));
    EXPECT_EQ(caller, player("Kim", 1000, 0));
}

TEST_F(CycleRollover, WithoutABulletinTheLeaderIsNobodyAndTheBulletinsAreNew) {
    writePlayers({player("Kim", 250, 40)});
    writeCycle(cycleStarted(1993, 7, 1));
    CycleRecord cycle = cycleStarted(1993, 7, 1);
    // A leader held only in memory. With no bulletin to read one from, it must give way to the
    // nobody entry and 0, not be carried into the new cycle.
    cycle.topName = "Old Leader";
    cycle.topAmount = 5;
    PlayerRecord caller = player("Kim", 250, 40);
    // Length 0 would prune, but there is nothing to prune: cleared.
    ASSERT_TRUE(rollOverCycleIfEnded(files, settings(0), cycle, caller));
    EXPECT_EQ(readCycle(), cycleStarted(1993, 8, 1));  // "Nobody yet!", 0, today
    const std::vector<std::string> ascii = bulletinLines(readBytes(names.ascii));
    // Ten lines mean no players: player lines sit between the first eight lines and the last two.
    ASSERT_EQ(ascii.size(), 10u);
    EXPECT_EQ(ascii[1], asciiTopLine("Nobody yet!", "0"));
    EXPECT_EQ(ascii[2], asciiDateLine("08-01-93"));
    EXPECT_EQ(bulletinLines(readBytes(names.ansi)).size(), 10u);
    // Clearing instead of pruning does not change the stakes: length 0 still restakes a player who
    // has 250.
    EXPECT_EQ(caller, player("Kim", 1000, 0));
}

TEST_F(CycleRollover, AStakeResetChangesMoneyAndLossesOnly) {
    // Bytes a decode passes over (beyond the name, an odd sound byte) come back
    // as they were.
    auto bytes = encodePlayerRecord(player("Lou", 0, 300));
    bytes[player_offset::kName + 10] = 0xAA;
    bytes[player_offset::kSoundOn] = 7;
    writeBytes("PLAYERS.DAT", asText(bytes) + "tail");  // a cut-off record at the end
    writeCycle(cycleStarted(1993, 7, 1));
    CycleRecord cycle = cycleStarted(1993, 7, 1);
    PlayerRecord caller;
    ASSERT_TRUE(rollOverCycleIfEnded(files, settings(7), cycle, caller));
    // Patches the very buffer that was written, so the expected file differs from the original in
    // these two fields and nowhere else.
    putI32(bytes, player_offset::kMoney, 1000);
    putI32(bytes, player_offset::kLosses, 0);
    EXPECT_EQ(readBytes("PLAYERS.DAT"), asText(bytes) + "tail");
}

TEST_F(CycleRollover, FailuresEndTheProgramWithTheirMessage) {
    ShareHolder other;
    struct Case {
        const char* what;
        std::function<void()> arrange;
        const char* message;
    } cases[] = {
        {"no PLAYERS.DAT", [] { std::filesystem::remove("PLAYERS.DAT"); },
         "error reading PLAYERS.DAT"},
        {"a player record locked",
         [&] {
             // A failed ASSERT in these lambdas returns from the lambda only; the loop would still
             // go on to the rollover call.
             ASSERT_EQ(other.send("open 0 42 PLAYERS.DAT"), "ok");
             ASSERT_EQ(other.send("lock 0 288 288"), "ok");
         },
         "error reading PLAYERS.DAT"},
        {"CYCLE.DAT's record locked",
         [&] {
             ASSERT_EQ(other.send("open 0 40 CYCLE.DAT"), "ok");
             // A locked record gives "error reading from", a missing file "Error reading"; the
             // cases keep the two messages apart.
             ASSERT_EQ(other.send("lock 0 0 268"), "ok");
         },
         "error reading from CYCLE.DAT"},
        {"another node rolling over for a minute",
         [&] {
             ASSERT_EQ(other.send("open 0 40 CYCLE.DAT"), "ok");
             // One byte far beyond the record plays the other node's rollover lock. The record
             // itself stays unlocked, so it is the wait for that lock that runs out.
             ASSERT_EQ(other.send("lock 0 1000000000 1"), "ok");
         },
         "error reading from CYCLE.DAT"},
        {"no CYCLE.DAT", [] { std::filesystem::remove("CYCLE.DAT"); }, "Error reading CYCLE.DAT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        putBulletins("insert");
        writePlayers({player("Kim", 250, 40), player("Lou", 0, 300)});
        writeCycle(cycleStarted(1993, 7, 1));
        // Has to follow the writes above, since it removes or locks the files they create.
        c.arrange();
        messages.clear();
        CycleRecord cycle = cycleStarted(1993, 7, 1);
        PlayerRecord caller;
        helpers::expectEnd([&] { rollOverCycleIfEnded(files, settings(7), cycle, caller); });
        EXPECT_EQ(messages, std::vector<std::string>{c.message});
        // Gives up the other process's file and its locks, so that the next case can set up its
        // files again.
        other.send("close 0");
    }
}

TEST_F(CycleRollover, TheRolloverWriteNeedsCycleDat) {
    writePlayers({player("Kim", 250, 40)});
    CycleRecord cycle = cycleStarted(1993, 7, 1);
    PlayerRecord caller;
    std::optional<CycleRolloverLock> held;
    writeCycle(cycle);
    // The lock is taken on CYCLE.DAT, so the file must already have been written.
    held.emplace(files);
    // CYCLE.DAT goes while this node holds it (a sysop deleting it, say).
    std::filesystem::remove("CYCLE.DAT");
    // The open handle outlives the removal, so holding the lock still works; what fails is opening
    // the file by name for the write.
    helpers::expectEnd([&] { rollOverCycle(files, *held, settings(7), cycle, caller); });
    EXPECT_EQ(messages, std::vector<std::string>{"Error opening CYCLE.DAT"});
}

// ---- Two nodes at one start-up ----------------------------------------------------

// A cycle that ended long ago by the system clock the nodes run on.
CycleRecord endedLongAgo() {
    platform::SystemClock system;
    const platform::Date today = system.today();
    // At least 365 days back, far beyond the length of 7 used here, and day 1 exists in every
    // month, so the date is valid even on 29 February.
    return cycleStarted(today.year - 1, today.month, 1);
}

TEST_F(CycleRollover, ANodeThatWaitsForAnothersRolloverDoesNotRollAgain) {
    putBulletins("insert");
    writePlayers({player("Lou", 0, 300)});
    writeCycle(endedLongAgo());

    // With "hold" the node stops once it has the lock and goes on when it is sent a line.
    StandingsNode first(dir.path(), {"rollover", "7", base, "1000", "Ann", "hold"});
    ASSERT_EQ(first.readLine(), "held");
    StandingsNode second(dir.path(), {"rollover", "7", base, "1000", "Ben"});
    second.closeInput();
    // The second has found the cycle ended too, and waits in the kernel for the
    // first's rollover lock.
    ASSERT_TRUE(helpers::waitForSystemCall(second.pid(), SYS_fcntl, F_OFD_SETLKW, 20'000));
    EXPECT_FALSE(second.finished());

    first.sendLine("go");
    EXPECT_EQ(first.readLine(), "rolled");
    EXPECT_EQ(first.readLine(), "1000");  // Ann's stake
    EXPECT_EQ(second.readLine(), "not rolled");
    EXPECT_EQ(second.readLine(), "0");  // Ben keeps what he had
    EXPECT_EQ(first.wait(), 0);
    EXPECT_EQ(second.wait(), 0);
    // One rollover: the leader is the old bulletin's, not the cleared one's.
    EXPECT_EQ(readCycle().topName, "Alice ");
    EXPECT_EQ(readCycle().topAmount, 7000);
    EXPECT_EQ(bulletinLines(readBytes(names.ascii))[1], asciiTopLine("Alice ", "    7000"));
}

// Nothing decides which node wins, so the checks accept either one, and six rounds give the race
// several chances to show a double rollover.
TEST_F(CycleRollover, TwoNodesStartingAtOnceRollOverOnce) {
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        putBulletins("insert");
        writePlayers({player("Lou", 0, 300)});
        writeCycle(endedLongAgo());
        StandingsNode a(dir.path(), {"rollover", "7", base, "1000", "Ann"});
        StandingsNode b(dir.path(), {"rollover", "7", base, "1000", "Ben"});
        a.closeInput();
        b.closeInput();
        const std::string ra = a.readLine(), rb = b.readLine();
        EXPECT_EQ((ra == "rolled") + (rb == "rolled"), 1) << ra << " / " << rb;
        EXPECT_EQ((ra == "not rolled") + (rb == "not rolled"), 1) << ra << " / " << rb;
        // Both nodes must have ended before the next round replaces the files under them.
        EXPECT_EQ(a.wait(), 0);
        EXPECT_EQ(b.wait(), 0);
        EXPECT_EQ(readCycle().topName, "Alice ");
    }
}

}  // namespace
}  // namespace zentar::records
