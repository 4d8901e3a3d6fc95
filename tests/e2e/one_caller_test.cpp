// One caller, one node: a BBS that lets a user on two nodes at once starts two
// doors for the same caller. Exactly one plays; the other tells the caller, on
// both of its screens, that they are playing on another node already and ends
// at once (exit code 0) without writing anything, so that the record holds what
// the one that played did. The sysop at the console under the same name is
// refused the same way, and a door killed with SIGKILL while its caller plays
// lets the caller's next call in at once.

#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "game/game_startup.hpp"
#include "helpers/door_sys.hpp"
#include "helpers/local_game_dir.hpp"
#include "helpers/pty_session.hpp"
#include "records/player_record.hpp"

namespace zentar::helpers {
namespace {

constexpr int kWaitMs = 20'000;
const std::string kMenu = "turns left today";
const std::string kRefusal(game::kAlreadyPlayingLine);

std::string field(const PtySession& s, int column, int row, int width) {
    std::string value = s.console().textAt(column, row, width);
    value.erase(value.find_last_not_of(' ') + 1);
    return value;
}

bool shows(const VtScreen& screen, const std::string& text) {
    return screen.findRow(text) != 0;
}

class OneCallerOneNode : public ::testing::Test, protected LocalGameDir {
  protected:
    OneCallerOneNode() {
        for (const char* node : {"node1", "node2", "node3"})
            dir.write(std::string(node) + "/DOOR.SYS", doorSys("COM1:", "2400", "GR"));
    }

    // A remote call of John Doe (node1 to node3's DOOR.SYS) on a caller line of
    // its own, with the node's log beside its drop file.
    std::unique_ptr<PtySession> remoteCall(const std::string& node) const {
        PtyOptions o = options();
        o.arguments = {ZENTAR_SLOTS_BIN, "zentar.cfg", "--drop=" + node, "--com1={line}",
                       "--log=" + node + "/door.log"};
        o.callerLine = true;
        return std::make_unique<PtySession>(o);
    }

    // The bytes of every file in the data directory, by name.
    std::map<std::string, std::string> dataFiles() const {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            if (entry.is_regular_file()) {
                const std::string name = entry.path().filename().string();
                files[name] = dir.read(name);
            }
        }
        return files;
    }

    // Starts John Doe's calls on node1 and node2 at the same moment and reads both
    // until each is at the menu or refused and gone: which of them plays (0 or
    // 1), or -1 (with a failure) unless exactly one does.
    int startTwoAtOnce() {
        doors.push_back(remoteCall("node1"));
        doors.push_back(remoteCall("node2"));
        auto settled = [](const PtySession& s) {
            return shows(s.console(), kMenu) || (s.exited() && shows(s.console(), kRefusal));
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        while (!(settled(*doors[0]) && settled(*doors[1])) &&
               std::chrono::steady_clock::now() < deadline) {
            for (auto& door : doors)
                door->pump(5);
        }
        const std::string screens =
            doors[0]->console().screenText() + "\n---\n" + doors[1]->console().screenText();
        if (!settled(*doors[0]) || !settled(*doors[1])) {
            ADD_FAILURE() << "not settled:\n" << screens;
            return -1;
        }
        const bool first = shows(doors[0]->console(), kMenu);
        const bool second = shows(doors[1]->console(), kMenu);
        if (first == second) {
            ADD_FAILURE() << (first ? "both play:\n" : "neither plays:\n") << screens;
            return -1;
        }
        return first ? 0 : 1;
    }

    // The whole records in PLAYERS.DAT.
    std::vector<records::PlayerRecord> playerRecords() const {
        const std::string players = dir.read("PLAYERS.DAT");
        std::vector<records::PlayerRecord> records;
        const auto bytes =
            std::span(reinterpret_cast<const std::uint8_t*>(players.data()), players.size());
        for (std::size_t at = 0; at + records::kPlayerRecordSize <= bytes.size();
             at += records::kPlayerRecordSize) {
            records::PlayerRecord record;
            EXPECT_TRUE(records::decodePlayerRecord(bytes.subspan(at), record));
            records.push_back(record);
        }
        EXPECT_EQ(players.size() % records::kPlayerRecordSize, 0u);
        return records;
    }

    std::vector<std::unique_ptr<PtySession>> doors;

    // John Doe's first call, left at once: every shared file exists afterwards.
    void firstCall() {
        const std::unique_ptr<PtySession> s = remoteCall("node3");
        ASSERT_TRUE(s->waitForLineText(kMenu, kWaitMs)) << s->console().screenText();
        s->sendToLine("\x1b");
        const auto status = s->waitForExit(kWaitMs);
        ASSERT_TRUE(status);
        ASSERT_EQ(status->exitCode, 0);
    }
};

TEST_F(OneCallerOneNode, OfTwoDoorsStartedAtOnceForOneCallerExactlyOnePlays) {
    firstCall();
    const std::map<std::string, std::string> before = dataFiles();

    const int player = startTwoAtOnce();
    ASSERT_GE(player, 0);
    PtySession& playing = *doors[static_cast<std::size_t>(player)];
    PtySession& refused = *doors[static_cast<std::size_t>(1 - player)];
    const bool firstPlays = player == 0;

    // The refused door said why on the caller's screen and the console, and ended
    // without writing anything.
    const auto status = refused.waitForExit(kWaitMs);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->exitCode, 0);
    EXPECT_TRUE(shows(refused.line(), kRefusal)) << refused.line().screenText();
    EXPECT_TRUE(shows(refused.console(), kRefusal)) << refused.console().screenText();
    EXPECT_TRUE(refused.consoleModeRestored());
    EXPECT_TRUE(dataFiles() == before) << "the refused door wrote to the data directory";
    const std::string log = dir.read((firstPlays ? "node2" : "node1") + std::string("/door.log"));
    EXPECT_NE(log.find("call end: John Doe: already playing on another node"), std::string::npos)
        << log;

    // The one that plays pulls and turns the sound off (the indicator changes
    // only once the pull's panel is drawn), leaves, and the record holds that.
    playing.sendToLine("p");
    ASSERT_TRUE(playing.waitForText("[ON]", kWaitMs)) << playing.console().screenText();
    playing.sendToLine("\rs");
    ASSERT_TRUE(playing.waitForText("[OFF]", kWaitMs)) << playing.console().screenText();
    const std::string money = field(playing, 33, 18, 9);
    const std::string turns = field(playing, 61, 18, 5);
    ASSERT_EQ(money.substr(0, 1), "$") << playing.console().screenText();
    playing.sendToLine("\x1b");
    ASSERT_TRUE(playing.waitForText(kMenu, kWaitMs));
    playing.sendToLine("\x1b");
    const auto played = playing.waitForExit(kWaitMs);
    ASSERT_TRUE(played);
    EXPECT_EQ(played->exitCode, 0);

    const std::vector<records::PlayerRecord> stored = playerRecords();
    ASSERT_EQ(stored.size(), 1u) << "one record for John Doe";
    const records::PlayerRecord& record = stored.front();
    EXPECT_EQ(record.name, "John Doe");
    EXPECT_EQ("$" + std::to_string(record.money), money);
    EXPECT_EQ(std::to_string(record.turnsLeft), turns);
    EXPECT_FALSE(record.soundOn);
}

// A caller's very first call, on two nodes at once: one record is made, and one
// of the two plays on it.
TEST_F(OneCallerOneNode, ANewCallerOnTwoNodesAtOnceGetsOneRecordAndOneGame) {
    const int player = startTwoAtOnce();
    ASSERT_GE(player, 0);
    PtySession& playing = *doors[static_cast<std::size_t>(player)];
    PtySession& refused = *doors[static_cast<std::size_t>(1 - player)];
    const auto status = refused.waitForExit(kWaitMs);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->exitCode, 0);
    EXPECT_TRUE(shows(refused.line(), kRefusal)) << refused.line().screenText();
    playing.sendToLine("\x1b");
    ASSERT_TRUE(playing.waitForExit(kWaitMs));
    const std::vector<records::PlayerRecord> stored = playerRecords();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.front().name, "John Doe");
}

TEST_F(OneCallerOneNode, TheSysopUnderTheCallersNameIsRefusedAndAKilledNodeHoldsNobody) {
    firstCall();
    const std::unique_ptr<PtySession> caller = remoteCall("node1");
    ASSERT_TRUE(caller->waitForLineText(kMenu, kWaitMs)) << caller->console().screenText();

    // The sysop at the console, as John Doe.
    PtySession sysop(options());
    ASSERT_TRUE(sysop.waitForText("Please enter your name", kWaitMs));
    sysop.sendKeys("John Doe\r");
    const auto status = sysop.waitForExit(kWaitMs);
    ASSERT_TRUE(status) << sysop.console().screenText();
    EXPECT_EQ(status->exitCode, 0);
    EXPECT_TRUE(shows(sysop.console(), kRefusal)) << sysop.console().screenText();
    EXPECT_FALSE(shows(sysop.console(), kMenu));

    // The playing node dies without a word; the caller calls again at once.
    caller->sendSignal(SIGKILL);
    ASSERT_TRUE(caller->waitForExit(kWaitMs));
    const std::unique_ptr<PtySession> again = remoteCall("node2");
    EXPECT_TRUE(again->waitForLineText(kMenu, kWaitMs)) << again->console().screenText();
    EXPECT_FALSE(shows(again->line(), kRefusal));
}

}  // namespace
}  // namespace zentar::helpers
