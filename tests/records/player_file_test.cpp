#include "records/player_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "helpers/failing_reads.hpp"
#include "helpers/program_ending.hpp"
#include "helpers/refused_writes.hpp"
#include "records/file_test_support.hpp"

namespace zentar::records {
namespace {

using helpers::readBytes;
using helpers::writeBytes;
using test_tools::readHexFixture;

constexpr NewPlayerTerms kTerms{7000, 40};

struct PlayerFile : test_tools::DataFileTest {
    std::string players = dir / "PLAYERS.DAT";

    std::uint32_t load(std::string_view name, PlayerRecord& player) {
        return loadPlayer(files, name, kTerms, clock.today(), player, players);
    }
    std::uint32_t load(std::string_view name) {
        PlayerRecord player;
        return load(name, player);
    }
};

PlayerRecord alice() {
    PlayerRecord r;
    r.name = "Alice";
    r.money = 5000;
    r.losses = -150;
    r.playMode = 'P';
    r.bet = 25;
    r.soundOn = false;
    r.totalNet = 1234;
    r.totalLoss = -1234;
    r.lastPlayed = {2024, 3, 9, 6};
    r.turnsLeft = 37;
    return r;
}

PlayerRecord bob() {
    PlayerRecord r;
    r.name = "Bob";
    r.money = -20;
    r.losses = 300;
    r.playMode = 'T';
    r.bet = 7;
    r.soundOn = true;
    r.totalNet = -700;
    r.totalLoss = 700;
    r.lastPlayed = {2025, 12, 31, 3};
    r.turnsLeft = 0;
    return r;
}

TEST_F(PlayerFile, FindsEachRecordOfTheHandWrittenFileAndLeavesTheFileAlone) {
    const std::string two = readHexFixture("players/two.hex");
    writeBytes(players, two);
    PlayerRecord player;
    EXPECT_EQ(load("Alice", player), 0u);
    EXPECT_EQ(player, alice());
    EXPECT_EQ(load("Bob", player), 1u);
    EXPECT_EQ(player, bob());
    EXPECT_EQ(readBytes(players), two);
    EXPECT_TRUE(messages.empty());
}

TEST_F(PlayerFile, AppendsANewCallerExactlyAsTheHandWrittenRecord) {
    writeBytes(players, readHexFixture("players/two.hex"));
    PlayerRecord player;
    EXPECT_EQ(load("Carol", player), 2u);
    EXPECT_EQ(readBytes(players), readHexFixture("players/three.hex"));
    EXPECT_EQ(player.name, "Carol");
    EXPECT_EQ(player.money, 7000);
    EXPECT_EQ(player.lastPlayed, (RecordDate{2025, 2, 14, 6}));
    EXPECT_EQ(player.turnsLeft, 40);
    // Found, not appended again.
    EXPECT_EQ(load("Carol"), 2u);
    EXPECT_EQ(readBytes(players).size(), 3 * kPlayerRecordSize);
}

TEST_F(PlayerFile, SaveWritesTheWholeRecordAtItsIndexWithTodayAndNoLosses) {
    const std::string two = readHexFixture("players/two.hex");
    writeBytes(players, two);
    PlayerRecord player;
    const std::uint32_t index = load("Bob", player);
    player.money = 123456;
    player.losses = 99;
    savePlayer(files, index, clock.today(), player, players);
    EXPECT_EQ(player.losses, 0);
    EXPECT_EQ(player.lastPlayed, (RecordDate{2026, 2, 14, 6}));

    const std::string after = readBytes(players);
    ASSERT_EQ(after.size(), two.size());
    EXPECT_EQ(after.substr(0, 288), two.substr(0, 288));  // Alice untouched
    const std::string record = after.substr(288);
    EXPECT_EQ(record.substr(0, 4), std::string("\x03"
                                               "Bob"));
    EXPECT_EQ(record.substr(4, 252), std::string(252, '\0'));              // name tail written as 0
    EXPECT_EQ(record.substr(256, 4), std::string("\x40\xE2\x01\x00", 4));  // 123456
    EXPECT_EQ(record.substr(260, 4), std::string(4, '\0'));                // losses 0
    EXPECT_EQ(record.substr(264, 14), two.substr(288 + 264, 14));  // mode to totalLoss as were
    EXPECT_EQ(record.substr(278, 8), std::string("\xEA\x07\x02\x00\x0E\x00\x06\x00", 8));
    EXPECT_EQ(record.substr(286, 2), two.substr(288 + 286, 2));
    PlayerRecord again;
    EXPECT_EQ(load("Bob", again), 1u);
    EXPECT_EQ(again, player);
}

TEST_F(PlayerFile, FirstCallerEverCreatesTheFileWithRecordZero) {
    PlayerRecord player;
    EXPECT_EQ(load("Dave", player), 0u);
    EXPECT_EQ(readBytes(players),
              std::string(reinterpret_cast<const char*>(encodePlayerRecord(player).data()),
                          kPlayerRecordSize));
    EXPECT_EQ(player, newPlayerRecord("Dave", 7000, 40, clock.today()));
}

TEST_F(PlayerFile, FileNamedInAnotherLetterCaseIsTheSameFile) {
    writeBytes(dir / "players.dat", readHexFixture("players/two.hex"));
    EXPECT_EQ(load("Bob"), 1u);
    EXPECT_EQ(load("Carol"), 2u);
    EXPECT_EQ(readBytes(dir / "players.dat"), readHexFixture("players/three.hex"));
    struct stat st;
    EXPECT_NE(stat((dir / "PLAYERS.DAT").c_str(), &st), 0) << "no second file";
}

TEST_F(PlayerFile, NamesDifferingInLetterCaseAreDifferentPlayers) {
    EXPECT_EQ(load("bob"), 0u);
    EXPECT_EQ(load("Bob"), 1u);
    EXPECT_EQ(load("BOB"), 2u);
    EXPECT_EQ(load("Bob"), 1u);
}

TEST_F(PlayerFile, LongNamesAreKeptAndFoundAgainAsStored) {
    const std::string name255(255, 'n');
    const std::string name300 = std::string(255, 'm') + std::string(45, 'x');
    PlayerRecord player;
    EXPECT_EQ(load(name255, player), 0u);
    EXPECT_EQ(player.name, name255);
    EXPECT_EQ(load(name300, player), 1u);
    EXPECT_EQ(player.name, std::string(255, 'm'));
    EXPECT_EQ(load(name255), 0u);
    EXPECT_EQ(load(name300), 1u);  // compared as stored, cut to 255
    EXPECT_EQ(readBytes(players).size(), 2 * kPlayerRecordSize);
    EXPECT_EQ(static_cast<unsigned char>(readBytes(players)[0]), 255);
}

// Files that are not a whole number of 288-byte records (a write torn by a crash,
// or a file of another layout): the cut-short tail is no record; the new caller's
// record is written over it, every whole record before it stays as it was, and
// the caller is found again at the same index.
TEST_F(PlayerFile, ACutShortTailIsOverwrittenByTheNextNewCaller) {
    struct Case {
        const char* what;
        std::string before;
        std::uint32_t newIndex;
    };
    const std::string two = readHexFixture("players/two.hex");
    std::string otherSize;  // five 300-byte records of another layout
    for (int i = 0; i < 5; ++i)
        otherSize += std::string(1, '\x04') + "Zed" + std::to_string(i) +
                     std::string(295, static_cast<char>(0xA0 + i));
    const std::vector<Case> cases = {
        {"empty file", "", 0},
        {"shorter than one record", std::string(100, 'q'), 0},
        {"two records and a torn third", two + std::string(100, 'q'), 2},
        {"two records and a third short of one byte", two + std::string(287, 'q'), 2},
        {"records of 300 bytes", otherSize, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(players, c.before);
        PlayerRecord player;
        EXPECT_EQ(load("Newcomer", player), c.newIndex);
        const std::string after = readBytes(players);
        const std::size_t whole = c.newIndex * kPlayerRecordSize;
        EXPECT_EQ(after.size(), whole + kPlayerRecordSize);
        EXPECT_EQ(after.substr(0, whole), c.before.substr(0, whole));
        const PlayerRecordBytes expected =
            encodePlayerRecord(newPlayerRecord("Newcomer", 7000, 40, clock.today()));
        EXPECT_EQ(after.substr(whole), std::string(expected.begin(), expected.end()));
        EXPECT_EQ(load("Newcomer"), c.newIndex);
        if (c.before.size() >= 576) {
            EXPECT_EQ(load("Bob", player) == 1u, c.before.substr(0, 576) == two);
        }
        EXPECT_TRUE(messages.empty());
    }
}

// A caller whose own record was cut short keeps one record from then on: the
// fresh one written over the tail, never the old one coming back when a later
// append fills in its missing bytes.
TEST_F(PlayerFile, ACallerWhoseRecordWasCutShortNeverGoesBackToIt) {
    PlayerRecord carol = bob();
    carol.name = "Carol";
    carol.money = 123'456;
    const PlayerRecordBytes old = encodePlayerRecord(carol);
    writeBytes(players, readHexFixture("players/two.hex") +
                            std::string(old.begin(), old.end() - 10));  // cut by 10 bytes
    PlayerRecord player;
    EXPECT_EQ(load("Carol", player), 2u);
    EXPECT_EQ(player.money, 7000);
    player.money = 9'999;
    savePlayer(files, 2, clock.today(), player, players);
    EXPECT_EQ(load("Dave"), 3u);
    for (int call = 0; call < 2; ++call) {
        EXPECT_EQ(load("Carol", player), 2u);
        EXPECT_EQ(player.money, 9'999);
    }
    EXPECT_EQ(readBytes(players).size(), 4 * kPlayerRecordSize);
}

// A new caller's record that the disk refuses (full, over quota, failing) ends
// the call as the run-time error of its write and leaves the file exactly as it
// was: no cut-short record, and so no record with no money to shadow the caller
// when space is back.
TEST_F(PlayerFile, ARefusedNewRecordIsNotLeftBehind) {
    const std::string two = readHexFixture("players/two.hex");
    for (const helpers::RefusedWriteCase& c : helpers::refusedWriteCases()) {
        SCOPED_TRACE(c.what);
        writeBytes(players, two);
        PlayerRecord player = alice();
        {
            helpers::RefusedWrites refused(c.writeError, c.accepted, c.reserveError);
            platform::ScopedSystemCalls install(refused);
            EXPECT_EQ(helpers::runTimeErrorOf([&] { load("Newcomer", player); }), c.runTimeError);
        }
        EXPECT_EQ(player, alice());
        EXPECT_EQ(readBytes(players), two);
        EXPECT_EQ(load("Newcomer"), 2u);
        EXPECT_EQ(load("Bob"), 1u);
        EXPECT_EQ(readBytes(players).size(), 3 * kPlayerRecordSize);
    }
}

// A save the disk refuses is the run-time error of its write; the file keeps
// its length and every other record.
TEST_F(PlayerFile, ARefusedSaveIsARunTimeErrorAndTheFileKeepsItsLength) {
    const std::string two = readHexFixture("players/two.hex");
    for (const int error : {ENOSPC, EDQUOT, EIO}) {
        SCOPED_TRACE(error);
        writeBytes(players, two);
        PlayerRecord player = bob();
        helpers::RefusedWrites refused(error, 0);
        platform::ScopedSystemCalls install(refused);
        EXPECT_EQ(
            helpers::runTimeErrorOf([&] { savePlayer(files, 1, clock.today(), player, players); }),
            error == EIO ? 29 : 101);
        EXPECT_EQ(readBytes(players), two);
    }
}

TEST_F(PlayerFile, SaveOfAFreshCallerThenFreshLoadRoundTrips) {
    PlayerRecord player;
    const std::uint32_t index = load("Eve", player);
    player.money -= 300;
    player.totalNet -= 300;
    player.totalLoss += 300;
    player.losses += 300;
    player.playMode = 'T';
    player.turnsLeft = 3;
    savePlayer(files, index, clock.today(), player, players);
    PlayerRecord again;
    EXPECT_EQ(load("Eve", again), index);
    EXPECT_EQ(again, player);
    EXPECT_EQ(again.losses, 0);
}

TEST_F(PlayerFile, EveryFailureIsItsOneLineAndEndsTheCall) {
    using test_tools::ShareHolder;
    writeBytes(players, readHexFixture("players/two.hex"));
    PlayerRecord player = bob();
    const PlayerRecord before = player;
    {
        SCOPED_TRACE("a record locked through the search");
        ShareHolder other;
        ASSERT_EQ(other.send("open 0 42 " + players), "ok");
        ASSERT_EQ(other.send("lock 0 288 288"), "ok");
        EXPECT_EQ(endingMessage([&] { load("Carol", player); }), "error reading PLAYERS.DAT");
        EXPECT_EQ(clock.pauses().size(), 60u);
        // The save of record 1 wants the same bytes.
        EXPECT_EQ(endingMessage([&] { savePlayer(files, 1, clock.today(), player, players); }),
                  "error writing to PLAYERS.DAT");
        // Record 0 is free.
        EXPECT_EQ(load("Alice"), 0u);
    }
    {
        SCOPED_TRACE("the append gate held by another node");
        ShareHolder other;
        ASSERT_EQ(other.send("open 0 42 " + players), "ok");
        ASSERT_EQ(other.send("lock 0 4294967295 1"), "ok");
        EXPECT_EQ(endingMessage([&] { load("Carol", player); }), "error writing to PLAYERS.DAT");
        EXPECT_EQ(load("Bob"), 1u);  // finding needs no gate
    }
    {
        SCOPED_TRACE("the file held denying everyone");
        ShareHolder other;
        ASSERT_EQ(other.send("open 0 10 " + players), "ok");
        EXPECT_EQ(endingMessage([&] { load("Bob", player); }), "error reading PLAYERS.DAT");
        EXPECT_EQ(endingMessage([&] { savePlayer(files, 1, clock.today(), player, players); }),
                  "error reading PLAYERS.DAT");
    }
    EXPECT_EQ(readBytes(players), readHexFixture("players/two.hex"));
    player = before;
    EXPECT_EQ(endingMessage([&] { savePlayer(files, 0, clock.today(), player, dir / "GONE.DAT"); }),
              "error reading PLAYERS.DAT");
    EXPECT_EQ(endingMessage([&] {
                  loadPlayer(files, "Bob", kTerms, clock.today(), player,
                             dir / "NODIR/PLAYERS.DAT");
              }),
              "error writing PLAYERS.DAT");
}

TEST_F(PlayerFile, LoadFailureLeavesTheRecordInMemoryAsItWas) {
    writeBytes(players, readHexFixture("players/two.hex"));
    test_tools::ShareHolder other;
    ASSERT_EQ(other.send("open 0 42 " + players), "ok");
    ASSERT_EQ(other.send("lock 0 4294967295 1"), "ok");
    PlayerRecord player = alice();
    endingMessage([&] { load("Carol", player); });
    EXPECT_EQ(player, alice());
}

// Many nodes, all starting with no PLAYERS.DAT, each appending its own new
// callers at the same moment: every name ends up in the file exactly once, at the
// index its node was told, and nothing else is in the file.
TEST_F(PlayerFile, ManyNodesAppendingAtOnceEachGetTheirOwnRecords) {
    constexpr int kNodes = 16;
    constexpr int kNamesPerNode = 8;
    std::vector<std::vector<std::string>> args;
    std::set<std::string> names;
    for (int n = 0; n < kNodes; ++n) {
        std::vector<std::string> list = {players, dir / "GO"};
        for (int k = 0; k < kNamesPerNode; ++k) {
            list.push_back("Node " + std::to_string(n) + " caller " + std::to_string(k));
            names.insert(list.back());
        }
        args.push_back(list);
    }
    std::vector<int> codes;
    const std::vector<std::string> outputs =
        test_tools::runNodesTogether("player_node", args, dir / "GO", &codes);
    EXPECT_EQ(codes, std::vector<int>(kNodes, 0));

    std::map<std::uint32_t, std::string> told;
    for (const std::string& out : outputs) {
        std::istringstream lines(out);
        std::uint32_t index;
        std::string name;
        while (lines >> index && std::getline(lines >> std::ws, name))
            EXPECT_TRUE(told.emplace(index, name).second) << "index " << index << " given twice";
    }
    EXPECT_EQ(told.size(), names.size());

    const std::string bytes = readBytes(players);
    ASSERT_EQ(bytes.size(), names.size() * kPlayerRecordSize);
    std::multiset<std::string> inFile;
    for (std::uint32_t i = 0; i < names.size(); ++i) {
        PlayerRecord r;
        ASSERT_TRUE(decodePlayerRecord(
            std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()) + i * 288, 288), r));
        inFile.insert(r.name);
        EXPECT_EQ(told[i], r.name) << "record " << i;
        EXPECT_EQ(r.money, 5001) << r.name;  // appended once, saved once
    }
    EXPECT_EQ(inFile, std::multiset<std::string>(names.begin(), names.end()));
}

// The first callers ever, each on its own node at the same moment, all find no
// file: whoever creates it second must not empty it. Run a few rounds, since the
// window is narrow.
TEST_F(PlayerFile, FirstCallersEverOnManyNodesAtOnceAllKeepTheirRecords) {
    constexpr int kRounds = 10;
    constexpr int kNodes = 6;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string file = dir / ("ROUND" + std::to_string(round) + ".DAT");
        const std::string go = dir / ("GO" + std::to_string(round));
        std::vector<std::vector<std::string>> args;
        for (int n = 0; n < kNodes; ++n)
            args.push_back({file, go, "First " + std::to_string(n)});
        std::vector<int> codes;
        test_tools::runNodesTogether("player_node", args, go, &codes);
        EXPECT_EQ(codes, std::vector<int>(kNodes, 0));
        const std::string bytes = readBytes(file);
        ASSERT_EQ(bytes.size(), kNodes * kPlayerRecordSize);
        std::set<std::string> inFile;
        for (std::size_t i = 0; i < kNodes; ++i)
            inFile.insert(bytes.substr(i * 288 + 1, static_cast<unsigned char>(bytes[i * 288])));
        EXPECT_EQ(inFile.size(), static_cast<std::size_t>(kNodes));
    }
}

// The same callers arriving on several nodes at once (the first-create race
// included) still get one record each.
TEST_F(PlayerFile, TheSameNewNamesOnManyNodesAtOnceGetOneRecordEach) {
    constexpr int kNodes = 8;
    std::vector<std::string> list = {players, dir / "GO"};
    for (int k = 0; k < 6; ++k)
        list.push_back("Shared caller " + std::to_string(k));
    std::vector<int> codes;
    test_tools::runNodesTogether("player_node", std::vector(kNodes, list), dir / "GO", &codes);
    EXPECT_EQ(codes, std::vector<int>(kNodes, 0));
    const std::string bytes = readBytes(players);
    ASSERT_EQ(bytes.size(), 6 * kPlayerRecordSize);
    std::set<std::string> inFile;
    for (std::size_t i = 0; i < 6; ++i)
        inFile.insert(bytes.substr(i * 288 + 1, static_cast<unsigned char>(bytes[i * 288])));
    EXPECT_EQ(inFile.size(), 6u);
}

// A full disk ends the call with the console line of a disk write error, and
// leaves the file as it was: for a new caller's record and for the save of an
// existing one. The disk is found full by the journal's write (write_journal.hpp),
// which goes before any byte of the file.
TEST_F(PlayerFile, AFullDiskEndsTheCallWithItsLineAndLeavesTheFile) {
    const std::string two = readHexFixture("players/two.hex");
    PlayerRecord player = bob();
    struct Case {
        const char* what;
        std::function<void()> call;
    };
    const Case cases[] = {
        {.what = "a new caller", .call = [&] { load("Newcomer", player); }},
        {.what = "a save", .call = [&] { savePlayer(files, 1, clock.today(), player, players); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(players, two);
        std::optional<support::ProgramEnd> end;
        {
            helpers::RefusedWrites full(ENOSPC, 0);
            platform::ScopedSystemCalls install(full);
            end = helpers::endingOf(c.call);
        }
        ASSERT_TRUE(end);
        EXPECT_EQ(end->exitCode, 101);
        EXPECT_EQ(end->runTimeError, 101);
        EXPECT_EQ(support::runTimeErrorLine(*end),
                  "Runtime error 101: disk write error (" + dir / "SLOTS.JNL" + ")");
        EXPECT_EQ(readBytes(players), two);
    }
}

// A disk that fails a read of the player file ends the call as a read fault that
// names the file, whether the first read fails or one part way through; nothing
// is written, so no record is added for a caller the search could not finish.
TEST_F(PlayerFile, AFailingReadIsAReadFaultAndTheFileIsLeftAlone) {
    const std::string two = readHexFixture("players/two.hex");
    for (const std::size_t readFirst : {std::size_t{0}, kPlayerRecordSize + 100}) {
        SCOPED_TRACE(readFirst);
        writeBytes(players, two);
        PlayerRecord player;
        std::optional<support::ProgramEnd> end;
        helpers::FailingReads failing(readFirst);
        {
            platform::ScopedSystemCalls install(failing);
            end = helpers::endingOf([&] { load("Nobody", player); });
        }
        EXPECT_GT(failing.failed, 0);
        ASSERT_TRUE(end);
        EXPECT_EQ(end->runTimeError, 30);
        EXPECT_EQ(support::runTimeErrorLine(*end),
                  "Runtime error 30: read fault (" + players + ")");
        EXPECT_EQ(readBytes(players), two);
    }
}

// A player file holding as many records as its 32-bit offsets reach takes no
// more: the record that fills it is added, the next new caller's call ends with
// the write error's console line, and nothing is written past the last record.
// The file is sparse, so it takes no room on the disk.
TEST_F(PlayerFile, AFileAtItsRecordLimitTakesNoNewCaller) {
    const std::uint64_t fullSize = std::uint64_t{kMaxPlayerRecords} * kPlayerRecordSize;
    writeBytes(players, "");
    std::filesystem::resize_file(players, fullSize - kPlayerRecordSize);
    PlayerRecord player;
    EXPECT_EQ(load("Last", player), kMaxPlayerRecords - 1);
    EXPECT_EQ(player.name, "Last");
    ASSERT_EQ(std::filesystem::file_size(players), fullSize);

    EXPECT_EQ(endingMessage([&] { load("One too many", player); }), "error writing to PLAYERS.DAT");
    EXPECT_EQ(std::filesystem::file_size(players), fullSize);
    std::ifstream in(players, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(fullSize - kPlayerRecordSize));
    std::string last(kPlayerRecordSize, '\0');
    in.read(last.data(), static_cast<std::streamsize>(last.size()));
    EXPECT_EQ(last.substr(0, 5), "\x04Last");
}

}  // namespace
}  // namespace zentar::records
