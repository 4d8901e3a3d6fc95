// The door kit as a library for any game: a second game (a die, tests/kit_game)
// built against the kit alone plays a call, and its own option is its own; and
// no file of the kit reaches up into the slot machine's game or records.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "helpers/program_run.hpp"
#include "helpers/pty_session.hpp"
#include "helpers/temp_dir.hpp"

namespace zentar::helpers {
namespace {

constexpr const char* kDice = ZENTAR_TOOLS_DIR "/dice_game";
constexpr int kWaitMs = 10'000;

TEST(DoorKitAlone, ASecondGamePlaysALocalCall) {
    TempDir dir;
    dir.write("door.cfg", "GAP\r\n.\r\nThe BBS\r\nThe Sysop\r\n0\r\n");
    PtyOptions o;
    o.arguments = {kDice, dir.file("door.cfg").string(), "local"};
    PtySession s(o);
    const VtScreen& screen = s.console();
    ASSERT_TRUE(s.waitForText("Please enter your name:", kWaitMs)) << screen.screenText();
    s.sendKeys("Ann Lee\r");
    ASSERT_TRUE(s.waitForText("Dice for Ann", kWaitMs)) << screen.screenText();
    s.sendKeys("rr");
    ASSERT_TRUE(s.waitForText("rolled 2", kWaitMs)) << screen.screenText();
    EXPECT_LT(screen.findRow("rolled 1"), screen.findRow("rolled 2"));
    EXPECT_NE(screen.findInRow(24, "Dice"), 0) << "the game's title on the status line";
    s.sendKeys("q");
    const auto status = s.waitForExit(kWaitMs);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->exitCode, 0);
    EXPECT_TRUE(s.consoleModeRestored());
}

// The game registers its options with the kit; the slot machine's are unknown
// to it, since the kit knows none of them.
TEST(DoorKitAlone, TheGamesOptionsAreTheGamesOwn) {
    const ProgramRun rules = runProgram({kDice, "--rules"});
    EXPECT_EQ(rules.exitCode, 0);
    EXPECT_EQ(rules.standardOutput, "Roll the die; a six wins.\n");
    const ProgramRun odds = runProgram({kDice, "--odds"});
    EXPECT_EQ(odds.exitCode, 2);
    EXPECT_EQ(odds.standardError, "dice: unknown option '--odds'\n");
}

TEST(DoorKitAlone, NoFileOfTheKitIncludesTheGameOrItsRecords) {
    const std::filesystem::path door = std::filesystem::path(ZENTAR_SOURCE_DIR) / "src" / "door";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(door)) {
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        ++files;
        for (const char* layer : {"#include \"game/", "#include \"records/"}) {
            EXPECT_EQ(text.str().find(layer), std::string::npos)
                << entry.path().filename() << " includes " << layer;
        }
    }
    EXPECT_GT(files, 10) << "the kit's files were read";
}

}  // namespace
}  // namespace zentar::helpers
