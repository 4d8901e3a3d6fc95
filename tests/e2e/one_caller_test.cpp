// One caller, one node: a BBS that lets a user on two nodes at once starts two
// doors for the same caller. Exactly one plays; the other tells the caller, on
// both of its screens, that they are playing on another node already and ends
// at once (exit code 0) without writing anything, so that the record holds what
// the one that played did. The sysop at the console under the same name is
// refused the same way, and a door killed with SIGKILL while its caller plays
// lets the caller's next call in at once.

#include <signal.h>

#include <gtest/gtest.h>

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

class OneCallerOneNode : public ::testing::Test, protected LocalGameDir {
  protected:
    OneCallerOneNode() {
        for (const char* node : {"node1", "node2", "node3"})
            dir.write(std::string(node) + "/DOOR.SYS", doorSys("COM1:", "2400", "GR"));
    }

    // A remote call of John Doe (node1 to node3's DOOR.SYS) on a caller line of
    // its own.
    std::unique_ptr<PtySession> remoteCall(const std::string& node) const {
        PtyOptions o = options();
        o.arguments = {ZENTAR_SLOTS_BIN, "zentar.cfg", "--drop=" + node, "--com1={line}"};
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

bool shows(const VtScreen& screen, const std::string& text) {
    return screen.findRow(text) != 0;
}

TEST_F(OneCallerOneNode, OfTwoDoorsStartedAtOnceForOneCallerExactlyOnePlays) {
    firstCall();
    const std::map<std::string, std::string> before = dataFiles();

    std::vector<std::unique_ptr<PtySession>> doors;
    doors.push_back(remoteCall("node1"));
    doors.push_back(remoteCall("node2"));
    // Each ends up at the menu or refused, and exactly one at the menu.
    auto settled = [](const PtySession& s) {
        return shows(s.console(), kMenu) || (s.exited() && shows(s.console(), kRefusal));
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (!(settled(*doors[0]) && settled(*doors[1])) &&
           std::chrono::steady_clock::now() < deadline) {
        for (auto& door : doors)
            door->pump(5);
    }
    ASSERT_TRUE(settled(*doors[0]) && settled(*doors[1]))
        << doors[0]->console().screenText() << "\n---\n"
        << doors[1]->console().screenText();
    const bool firstPlays = shows(doors[0]->console(), kMenu);
    PtySession& playing = *doors[firstPlays ? 0 : 1];
    PtySession& refused = *doors[firstPlays ? 1 : 0];
    ASSERT_TRUE(shows(playing.console(), kMenu));
    ASSERT_FALSE(shows(refused.console(), kMenu))
        << "both play: " << refused.console().screenText();

    // The refused door said why on the caller's screen and the console, and ended
    // without writing anything.
    const auto status = refused.waitForExit(kWaitMs);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->exitCode, 0);
    EXPECT_TRUE(shows(refused.line(), kRefusal)) << refused.line().screenText();
    EXPECT_TRUE(shows(refused.console(), kRefusal)) << refused.console().screenText();
    EXPECT_TRUE(refused.consoleModeRestored());
    EXPECT_TRUE(dataFiles() == before) << "the refused door wrote to the data directory";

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

    const std::string players = dir.read("PLAYERS.DAT");
    ASSERT_EQ(players.size(), records::kPlayerRecordSize) << "one record for John Doe";
    records::PlayerRecord record;
    ASSERT_TRUE(records::decodePlayerRecord(
        std::span(reinterpret_cast<const std::uint8_t*>(players.data()), players.size()), record));
    EXPECT_EQ(record.name, "John Doe");
    EXPECT_EQ("$" + std::to_string(record.money), money);
    EXPECT_EQ(std::to_string(record.turnsLeft), turns);
    EXPECT_FALSE(record.soundOn);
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
