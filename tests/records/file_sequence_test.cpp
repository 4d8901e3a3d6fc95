// A recorded sequence of calls over one data directory (saves, standings merges,
// a rollover that clears, one that prunes, a bulletin put out of order by hand)
// and the files it must leave, byte for byte, at three points. The fixtures were
// written by the program as it was before its file code was made faster; the
// faster code must write exactly the same bytes.
//
// ZENTAR_RECORD_SEQUENCE=DIR writes the files into DIR instead of comparing them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "helpers/file_bytes.hpp"
#include "helpers/temp_dir.hpp"
#include "platform/clock.hpp"
#include "records/cycle_file.hpp"
#include "records/cycle_rollover.hpp"
#include "records/player_file.hpp"
#include "records/standings_file.hpp"
#include "support/file_access.hpp"
#include "testing/manual_clock.hpp"
#include "tools/share_holder_client.hpp"

namespace zentar::records {
namespace {

using helpers::readBytes;
using zentar::helpers::TempDir;

std::string fixture(const std::string& name) {
    return helpers::fixtureBytes("sequence/" + name);
}

struct Caller {
    const char* name;
    std::int32_t money;
};

struct FileSequence : ::testing::Test {
    TempDir dir;
    std::filesystem::path previous = std::filesystem::current_path();
    test::ManualClock clock{{1993, 7, 1, 4}, {9, 0, 0, 0}};
    std::vector<std::string> messages;
    support::FileAccess files{clock, support::kInitialOpenMode,
                              [this](std::string_view line) { messages.emplace_back(line); }};
    CycleRecord cycle;
    const char* record = std::getenv("ZENTAR_RECORD_SEQUENCE");

    FileSequence() { std::filesystem::current_path(dir.path()); }
    ~FileSequence() override { std::filesystem::current_path(previous); }

    void setDay(int year, int month, int day) {
        clock.set({year, month, day, platform::dayOfWeek(year, month, day)}, {9, 0, 0, 0});
    }

    // One caller's visit: start-up (cycle, player, rollover), play, save, standings.
    void visit(const Caller& c, std::uint16_t cycleLength) {
        loadCycle(files, clock.today(), cycle);
        PlayerRecord player;
        const std::uint32_t index = loadPlayer(files, c.name, {1000, 50}, clock.today(), player);
        rollOverCycleIfEnded(files, {cycleLength, "SLOTS", 1000}, cycle, player);
        player.money += c.money;
        savePlayer(files, index, clock.today(), player);
        updateStandings(files, "SLOTS", player, cycle, {});
    }

    void expectFiles(const std::string& point) {
        for (const char* file : {"SLOTS.BBS", "SLOTS.ANS", "PLAYERS.DAT", "CYCLE.DAT"}) {
            const std::string name = point + "." + file;
            if (record != nullptr) {
                std::ofstream(std::string(record) + "/" + name, std::ios::binary)
                    << readBytes(file);
                continue;
            }
            EXPECT_EQ(readBytes(file), fixture(name)) << name;
        }
    }
};

TEST_F(FileSequence, WritesTheRecordedBytes) {
    const Caller first[] = {
        {"Alice", 6000},
        {"Bob", -400},
        {"Ca$h Money", 250},
        {"Dora", 0},
        {"Eve", -1000},
        {"Bob", 700},
        {"Fay", 3000},
        {"Gus", 3000},
        {"Alice", -5500},
        {"Hal", 0},
        {"Ivy", 1},
        {"Jo  Ann", 12},
        {"A name of forty characters exactly.....", 77},
        {"Dora", -999},
    };
    for (const Caller& c : first)
        visit(c, 7);
    setDay(1993, 7, 5);
    for (const Caller& c : {Caller{"Kim", 500}, Caller{"Eve", 5000}, Caller{"Lou", 0}})
        visit(c, 7);
    expectFiles("first");

    // Eight days on: the first caller rolls the cycle over (cleared standings).
    setDay(1993, 7, 9);
    for (const Caller& c :
         {Caller{"Fay", 10}, Caller{"Bob", 10}, Caller{"Max", -5000}, Caller{"Ned", 40},
          Caller{"Gus", 0}, Caller{"Ivy", 9}, Caller{"Ra", 0}, Caller{"Sy", 0}, Caller{"Ty", 10},
          Caller{"Uma", 0}, Caller{"Vic", -1000}, Caller{"Wes", -1000}})
        visit(c, 7);

    // The sysop puts the player lines in the reverse order by hand.
    for (const char* file : {"SLOTS.BBS", "SLOTS.ANS"}) {
        std::vector<std::string> lines = bulletinLines(readBytes(file));
        std::reverse(lines.begin() + 8, lines.end() - 2);
        helpers::writeBytes(file, bulletinData(lines));
    }
    visit({"Ora", 20}, 7);
    expectFiles("cleared");

    // A cycle length of 0 from the next day on: the rollover prunes.
    setDay(1993, 8, 12);
    for (const Caller& c : {Caller{"Pat", 5}, Caller{"Ned", 1}})
        visit(c, 0);
    setDay(1993, 8, 13);
    for (const Caller& c : {Caller{"Bob", 0}, Caller{"Quin", 7}, Caller{"Pat", -1005}})
        visit(c, 0);
    expectFiles("pruned");
    EXPECT_TRUE(messages.empty());
}

}  // namespace
}  // namespace zentar::records
