// A call that ends while the caller is at the machine: what was played is saved,
// and the save draws nothing, so the caller's last screen (the machine, and the
// reason the call ended) is what the caller is left with.

#include <gtest/gtest.h>

#include <span>
#include <string>

#include "game/machine_table.hpp"
#include "helpers/door_sys.hpp"
#include "helpers/file_bytes.hpp"
#include "helpers/pty_session.hpp"
#include "helpers/temp_dir.hpp"
#include "records/player_record.hpp"

namespace zentar::helpers {
namespace {

constexpr int kWaitMs = 10'000;

TEST(LastScreen, AnEndingAtTheMachineSavesAndLeavesTheCallersScreenAsItWas) {
    const struct {
        const char* ending;
        const char* keys;     // typed at the console
        const char* message;  // the last line the caller reads; null when none
    } cases[] = {
        {"the sysop takes the time left", "\x1b[17~\x1b[17~", "Sorry, your time has expired!"},
        {"the sysop's F9", "\x1b[20~", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ending);
        TempDir dir;
        dir.write("zentar.cfg",
                  "GAP\r\n./\r\nZentar Test BBS\r\nThe Sysop\r\n0\r\n\r\n50\r\n30\r\n"
                  "TIME\r\n120\r\nZENTAR\r\n500\r\n");
        // Six minutes left, the fewest to play with, so that two F6 end the time.
        std::string doorSysText = doorSys("COM1:", "2400", "GR");
        doorSysText.replace(doorSysText.find("\r\n44\r\n"), 6, "\r\n6\r\n");
        dir.write("DOOR.SYS", doorSysText);
        game::MachineTable cherries = game::defaultMachineTable();
        cherries.weights = {1, 0, 0, 0, 0, 0, 0, 0};
        cherries.weightTotal = 1;
        dir.write("MACHINE.DAT", game::machineFileText(cherries));
        // Bulletins from earlier calls: the save merges the caller's line into them.
        dir.write("ZENTAR.BBS", readBytes(ZENTAR_FIXTURES_DIR "/standings/first.BBS"));
        dir.write("ZENTAR.ANS", readBytes(ZENTAR_FIXTURES_DIR "/standings/first.ANS"));
        PtyOptions o;
        o.arguments = {ZENTAR_SLOTS_BIN, "zentar.cfg", "--line", "{line}"};
        o.workingDirectory = dir.path().string();
        o.callerLine = true;
        PtySession s(o);
        ASSERT_TRUE(s.waitForLineText("turns left today", kWaitMs)) << s.line().screenText();
        s.sendToLine("p");
        ASSERT_TRUE(s.waitUntil([&] { return s.line().textAt(60, 17, 6) == "POINTS"; }, kWaitMs))
            << s.line().screenText();
        s.sendToLine("\r");  // one pull of five cherries, for the ending to save
        ASSERT_TRUE(s.waitForLineText("Total Winnings: $650", kWaitMs)) << s.line().screenText();
        s.sendKeys(c.keys);
        const auto status = s.waitForExit(kWaitMs);
        ASSERT_TRUE(status) << s.console().screenText();
        EXPECT_EQ(status->exitCode, 0);

        const std::string screen = s.line().screenText();
        if (c.message != nullptr) {
            EXPECT_NE(s.line().findRow(c.message), 0) << screen;
            EXPECT_NE(s.console().findRow(c.message), 0)
                << "the console keeps it too: " << s.console().screenText();
        }
        EXPECT_NE(s.console().findRow("Play Mode: POINTS"), 0) << s.console().screenText();
        EXPECT_EQ(s.line().textAt(60, 17, 6), "POINTS") << "the machine stays: " << screen;
        EXPECT_NE(s.line().findRow("Total Winnings: $650"), 0) << screen;
        for (int row = 1; row <= 23; ++row) {
            if (s.line().textAt(1, row, 80).find_first_not_of(' ') != std::string::npos) break;
            ASSERT_LT(row, 23) << "the caller's screen was wiped: " << screen;
        }
        const std::string players = dir.read("PLAYERS.DAT");
        ASSERT_EQ(players.size(), records::kPlayerRecordSize);
        records::PlayerRecord saved;
        ASSERT_TRUE(records::decodePlayerRecord(
            std::span(reinterpret_cast<const std::uint8_t*>(players.data()), players.size()),
            saved));
        EXPECT_EQ(saved.money, 650) << "the pull was saved";
    }
}

}  // namespace
}  // namespace zentar::helpers
