// The game's start-up, main menu and shutdown in a local call on a manual clock:
// the configuration lines and their defaults, the ANSI prompt, the files of a
// first start, the day's turns, the cycle rollover, the menu's keys and refusals.

#include "game/game_startup.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/game_flow_fixture.hpp"
#include "game/main_menu.hpp"
#include "platform/line.hpp"
#include "records/cycle_file.hpp"
#include "records/day_number.hpp"
#include "records/player_file.hpp"
#include "records/player_record.hpp"
#include "testing/memory_line.hpp"
#include "testing/scripted_random.hpp"

namespace zentar::game {
namespace {

using namespace test_flow;

// Runs runGame from start to end on the fixture's door. The data directory lives as long as the
// test does, so a second run inside one test finds the files the first one saved unless the test
// rewrites or removes them.
class StartupTest : public GameFlowTest {
  protected:
    // The whole program over the script; true when it ended by returning.
    bool runProgram(std::vector<Step> steps) {
        // The script must be set before the game starts: its steps are typed from the waiter while
        // runGame itself waits for keys, so nothing after this call could type them.
        script(std::move(steps));
        return helpers::returns([&] { runGame(door, random, [&] { ++seeds; }); });
    }
    // A player record in PLAYERS.DAT as an earlier run saved it.
    void writePlayer(const records::PlayerRecord& player) {
        // The file is written as this one encoded record, so the caller's record is the first and
        // only one in it.
        const auto bytes = records::encodePlayerRecord(player);
        dir.write("PLAYERS.DAT", std::string(bytes.begin(), bytes.end()));
    }
    records::PlayerRecord savedPlayer() const {
        const std::string bytes = dir.read("PLAYERS.DAT");
        records::PlayerRecord player;
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function
        // returning void. On a failed decode the test is marked failed and the record is still
        // returned.
        EXPECT_TRUE(records::decodePlayerRecord(
            std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), player));
        return player;
    }

    // No draws are scripted by default; a test that pulls the reels assigns its own list before it
    // runs the program.
    test::ScriptedRandom random{std::vector<std::uint32_t>{}};
    // Counts the calls of the callback handed to runGame: one in a full start, none when the
    // caller declines ANSI.
    int seeds = 0;
};

TEST_F(StartupTest, ConfigurationLinesAndTheirDefaults) {
    struct Case {
        const char* line7;
        const char* line9;
        const char* line10;
        const char* line11;
        const char* line12;
        std::uint16_t dailyTurns;
        bool timePlay;
        std::uint16_t maxTime;
        std::int32_t startingMoney;
    };
    // Numbers wrap at 16 bits: 70000 turns become 70000 - 65536 = 4464 and 65537 minutes become 1.
    // "$10" is hex 16, and text that is no number gives 0 minutes. Zero or empty turns fall back
    // to 50, and starting money of 0 or below to 5000. TIME matches in either letter case, but not
    // with a leading blank or a letter more.
    const Case cases[] = {
        {"", "", "", "", "", 50, false, 0, 5000},
        {"0", "time", "90", "C:\\BBS\\SLOTS ", "0", 50, true, 90, 5000},
        {"12", "Time", "65537", "x", "-5", 12, true, 1, 5000},
        {"70000", "TIMES", "abc", "", "300", 4464, false, 0, 300},
        {"  7", " TIME", "$10", "", "1", 7, false, 16, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line7) + "|" + c.line9 + "|" + c.line10 + "|" + c.line12);
        dir.write("zentar.cfg", configText(c.line7, "", c.line9, c.line10, c.line11, c.line12));
        // A fresh state for each case, so that a value left by the case before cannot pass for a
        // default.
        GameState state(random);
        state.configFileName = "zentar.cfg";
        readPlayConfig(state);
        EXPECT_EQ(state.dailyTurns, c.dailyTurns);
        EXPECT_EQ(state.timePlayAllowed, c.timePlay);
        EXPECT_EQ(state.maxTime, c.maxTime);
        // The second case ends its name in a blank, which must survive the reading.
        EXPECT_EQ(state.bulletinName, c.line11) << "line 11 is taken whole";
        EXPECT_EQ(state.startingMoney, c.startingMoney);
    }
    for (auto [line8, length] : {std::pair{"", 0}, {"7", 7}, {"65536", 0}, {"x", 0}}) {
        dir.write("zentar.cfg", configText("50", line8));
        EXPECT_EQ(readCycleLength("zentar.cfg"), length) << line8;
    }
}

TEST_F(StartupTest, AFirstStartShowsTheMenuAndEscapeLeaves) {
    std::vector<std::string> menu;
    // The check runs just before ESC is typed, so it copies the menu as it stands while the game
    // waits. The vector counts from 0: menu[6] is row 7.
    ASSERT_TRUE(runProgram({{kEsc, [&] {
                                 for (int r = 1; r <= 20; ++r)
                                     menu.push_back(row(r));
                             }}}));
    EXPECT_EQ(seeds, 1);
    EXPECT_EQ(door.call.programTitle, "Zentar Slot Machine v3.0");
    EXPECT_NE(menu[0].find("Zentar Slot Machine v3.0"), std::string::npos);
    EXPECT_NE(menu[6].find("You have 50 turns left today"), std::string::npos) << menu[6];
    EXPECT_NE(menu[8].find("Main Menu:"), std::string::npos);
    EXPECT_NE(menu[10].find("<P>    Play slot machine"), std::string::npos);
    EXPECT_NE(menu[17].find("Make a selection:"), std::string::npos);
    EXPECT_EQ(menu[14].find("Configure"), std::string::npos) << "not the sysop";
    for (const char* file : {"MACHINE.DAT", "CYCLE.DAT", "PLAYERS.DAT"}) {
        EXPECT_TRUE(dir.exists(file)) << file;
    }
    const records::PlayerRecord player = savedPlayer();
    EXPECT_EQ(player.name, "Ann Smith");
    EXPECT_EQ(player.money, 500) << "configuration line 12";
    // The shutdown leaves a cleared screen in white on black.
    EXPECT_EQ(row(7).find_first_not_of(' '), std::string::npos);
    EXPECT_EQ(door.console.window.attribute(), 0x0F);
}

// Only the sysop's C opens the machine's editor, whose ESC comes back to the
// menu; anyone else's C only draws the same menu again.
TEST_F(StartupTest, TheSysopSeesTheConfigureLineOnlyForAnExactName) {
    // The second name differs from the sysop name of the call in letter case alone, which is
    // enough to lose the Configure line.
    for (const char* name : {"Sysop", "SYSOP"}) {
        door.call.userName = name;
        const bool sysop = std::string(name) == "Sysop";
        std::string line15;
        std::string afterC;
        std::string menuAgain;
        // The second step's ESC means two things. For the sysop it leaves the editor, whose key
        // line is in row 23; for anyone else C has opened nothing, so it already leaves the menu.
        std::vector<Step> steps = {{"c", [&] { line15 = row(15); }},
                                   {kEsc, [&] { afterC = row(sysop ? 23 : 15); }}};
        // The sysop needs one more ESC to leave the menu after the editor.
        if (sysop) steps.push_back({kEsc, [&] { menuAgain = row(15); }});
        ASSERT_TRUE(runProgram(std::move(steps))) << name;
        EXPECT_EQ(line15.find("<C>    Configure machine") != std::string::npos, sysop) << name;
        if (sysop) {
            EXPECT_NE(afterC.find("<E>Edit <2/8>Next/Prev"), std::string::npos) << afterC;
            EXPECT_EQ(menuAgain, line15) << "ESC in the editor comes back to the menu";
        } else {
            EXPECT_EQ(afterC, line15) << "C redraws the same menu";
        }
    }
}

TEST_F(StartupTest, TheDaysTurns) {
    struct Case {
        const char* name;
        int daysAgo;  // negative: a last-played date after today
        std::uint16_t savedTurns;
        std::uint16_t shownTurns;
    };
    // Only a last-played date equal to today keeps the saved turns, even 70 when the daily number
    // is 50. An earlier date and a later one both give the full 50 again.
    const Case cases[] = {
        {"yesterday", 1, 3, 50},
        {"today", 0, 70, 70},
        {"tomorrow", -1, 3, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The clock stands at 17 May, so the cases give the 16th, the 17th and, with -1, the 18th.
        platform::Date lastPlayed{2024, 5, 17 - c.daysAgo, 0};
        records::PlayerRecord player =
            records::newPlayerRecord("Ann Smith", 1000, 50, platform::Date{2024, 5, 1, 3});
        player.lastPlayed = records::recordDate(lastPlayed);
        player.turnsLeft = c.savedTurns;
        // Written anew for each case, because the run before has left its own PLAYERS.DAT behind.
        writePlayer(player);
        std::string turnsLine;
        ASSERT_TRUE(runProgram({{kEsc, [&] { turnsLine = row(7); }}}));
        EXPECT_NE(turnsLine.find("You have " + std::to_string(c.shownTurns) + " turns"),
                  std::string::npos)
            << turnsLine;
    }
}

TEST_F(StartupTest, ACycleThatHasRunOutIsRolledOverAtStartUp) {
    // Cycle length 30 (configuration line 8): 30 days after the start goes on, 31
    // rolls over to a cycle starting today.
    for (auto [daysAgo, rolled] : {std::pair{30, false}, {31, true}}) {
        SCOPED_TRACE(daysAgo);
        records::CycleRecord cycle;
        const std::uint16_t start =
            static_cast<std::uint16_t>(records::dayNumber(17, 5, 2024) - daysAgo);
        // 2024-04-16 is 31 days before 2024-05-17, 2024-04-17 is 30.
        cycle.startDate = {2024, 4, static_cast<std::uint16_t>(daysAgo == 31 ? 16 : 17), 0};
        // Guards the dates written out by hand above: each must be the same day as the one counted
        // back from 17 May.
        ASSERT_EQ(records::dayNumber(cycle.startDate.day, 4, 2024), start);
        // A name that a new cycle would not have, so that a rollover shows in the record.
        cycle.topName = "Old Leader";
        const auto bytes = records::encodeCycleRecord(cycle);
        dir.write("CYCLE.DAT", std::string(bytes.begin(), bytes.end()));
        ASSERT_TRUE(runProgram({{kEsc}}));
        records::CycleRecord after;
        const std::string stored = dir.read("CYCLE.DAT");
        ASSERT_TRUE(records::decodeCycleRecord(
            std::span(reinterpret_cast<const std::uint8_t*>(stored.data()), stored.size()), after));
        if (rolled) {
            EXPECT_EQ(after.startDate, records::recordDate(clock.today()));
            EXPECT_EQ(after.topName, "Nobody yet!") << "no bulletin to take a leader from";
        } else {
            // The whole record is compared: a cycle still running must come back with its date and
            // leader untouched.
            EXPECT_EQ(after, cycle);
        }
    }
}

TEST_F(StartupTest, TheAnsiPromptKeys) {
    struct Case {
        std::string keys;
        bool ansiOn;
        const char* echoed;
    };
    const Case cases[] = {
        {"Y", true, "Y"},  {"y", true, "Y"},   {"\r", true, "Y"}, {"N", false, "N"},
        {"n", false, "N"}, {kEsc, false, "N"}, {"x", false, "N"},  // ignored; the N that follows
                                                                   // answers
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        // Switched off again for each case, since a yes in the case before has turned it on and
        // the prompt would then be skipped.
        door.call.ansiEnabled = false;
        std::vector<Step> steps = {{c.keys}};
        if (c.keys == "x") steps.push_back({"n"});
        script(steps);
        // Starts as the opposite of the expected answer, so the check below passes only if
        // askForAnsi really returned a value.
        bool answer = !c.ansiOn;
        ASSERT_TRUE(helpers::returns([&] { answer = askForAnsi(door); }));
        EXPECT_EQ(answer, c.ansiOn);
        EXPECT_EQ(door.call.ansiEnabled, c.ansiOn);
        int promptRow = 0;
        // The search goes on to the last match, so if prompts of earlier cases are still on the
        // screen, the lowest one is taken.
        for (int r = 1; r <= 23; ++r) {
            if (rowHas(r, "Activate ANSI? (Y/n) ")) promptRow = r;
        }
        ASSERT_NE(promptRow, 0);
        // The answer is echoed as a capital letter whatever key gave it, ESC and Enter included.
        // The blank after it shows that nothing more was echoed; for "x" the N stands alone, so
        // the ignored key left no trace.
        EXPECT_EQ(at(36, promptRow, 2), std::string(c.echoed) + " ");
    }
    door.call.ansiEnabled = true;
    EXPECT_TRUE(askForAnsi(door)) << "no prompt when ANSI is on";
}

TEST_F(StartupTest, DecliningAnsiEndsTheGameWithoutTheMenu) {
    door.call.ansiEnabled = false;
    ASSERT_TRUE(runProgram({{"n"}}));
    // Together these checks fix the order of the start-up: the machine table comes before the
    // prompt, while the cycle, the player and the seeding come after it and must not happen on a
    // no.
    EXPECT_TRUE(dir.exists("MACHINE.DAT")) << "loaded before the prompt";
    EXPECT_FALSE(dir.exists("PLAYERS.DAT"));
    EXPECT_FALSE(dir.exists("CYCLE.DAT"));
    EXPECT_EQ(seeds, 0);
}

TEST_F(StartupTest, MinutesWonInTimePlayGoToTheTimeBankAtExit) {
    // The BBS's bank holds 100 minutes; the caller starts with 60 (so the offset is
    // 40), switches to time play and wins 2 minutes with Two Cherries on bet 1.
    std::string bank(256, '\x5a');
    // The balance is a 16-bit number in bytes 6 and 7, low byte first; the filler around it makes
    // a stray write visible.
    bank[6] = 100;
    bank[7] = 0;
    dir.write("NWORK/DOORS.TMP", bank);
    random = test::ScriptedRandom({0, 0, 15, 15, 15});
    std::string timeField;
    // The keys in order: P opens the machine, P there switches to time play, Enter pulls, ESC goes
    // back to the menu and the last ESC leaves the game. The time field is read before the first
    // ESC, when it must show 60 + 2 = 62.
    ASSERT_TRUE(
        runProgram({{"p"}, {"p"}, {"\r"}, {kEsc, [&] { timeField = at(60, 19, 3); }}, {kEsc}}));
    EXPECT_EQ(timeField, "62 ");
    const std::string after = dir.read("NWORK/DOORS.TMP");
    ASSERT_EQ(after.size(), 256u);
    // The 62 minutes left plus the offset of 40 make 102. The casts keep a byte above 127 from
    // turning negative before the two are joined.
    EXPECT_EQ(static_cast<unsigned char>(after[6]) | static_cast<unsigned char>(after[7]) << 8,
              102);
    EXPECT_EQ(after.substr(8), bank.substr(8)) << "the BBS's other bytes stay";
}

TEST_F(StartupTest, AnEndingDuringPlayStillCarriesTheMinutesWonToTheTimeBank) {
    // As above, but the call does not end by leaving: the sysop's F9, or the
    // caller hanging up, right after the win.
    struct Case {
        const char* name;
        bool hangUp;
    };
    for (const Case c : {Case{"F9", false}, Case{"a hang-up", true}}) {
        SCOPED_TRACE(c.name);
        std::string bank(256, '\x5a');
        bank[6] = 100;
        bank[7] = 0;
        dir.write("NWORK/DOORS.TMP", bank);
        // The second case must start with a new player and not with the record saved by the first;
        // removing a file that is not there is no error.
        std::filesystem::remove(dir.file("PLAYERS.DAT"));
        test::MemoryLine line;
        helpers::attachCaller(door, line);
        // Sixty minutes against a bank of 100 give the offset of 40 again, so the expected balance
        // is the same 102.
        door.call.timeLimitMinutes = 60;
        random = test::ScriptedRandom({0, 0, 15, 15, 15});
        // The hang-up step types nothing: its check drops the carrier while the game waits for a
        // key. The other step types the escape sequence of F9.
        Step ending = c.hangUp ? Step{"", [&] { line.dropCarrier(); }} : Step{"\x1b[20~"};
        // False is the expected result here: the run is ended from within and does not return
        // through the menu, so the bank must be written on that way out as well.
        EXPECT_FALSE(runProgram({{"p"}, {"p"}, {"\r"}, ending}));
        const std::string after = dir.read("NWORK/DOORS.TMP");
        ASSERT_EQ(after.size(), 256u);
        EXPECT_EQ(static_cast<unsigned char>(after[6]) | static_cast<unsigned char>(after[7]) << 8,
                  102);
        EXPECT_EQ(after.substr(8), bank.substr(8));
    }
}

// Calls runMainMenu directly on a state built by hand, without the configuration, prompt and file
// loading of runGame. The 60 minutes, 500 money and 50 turns are enough for play to be accepted,
// so a test lowers just what it wants refused.
class MenuTest : public StartupTest {
  protected:
    MenuTest() : state(random) {
        state.player = records::newPlayerRecord("Ann Smith", 500, 50, clock.today());
        state.timeLeft = 60;
        state.bulletinName = "ZENTAR";
        state.machine = defaultMachineTable();
    }
    GameState state;
};

TEST_F(MenuTest, PlayIsRefusedInTheOrderTimeMoneyTurns) {
    struct Case {
        std::int16_t timeLeft;
        std::int32_t money;
        std::uint16_t turns;
        std::string_view message;
    };
    // The first case fails on all three counts and must name the time. Five minutes are too few
    // and six are enough, so the second case gets as far as the money; money below zero counts as
    // none. Turns are looked at last.
    const Case cases[] = {
        {5, 0, 0, kNoTimeRefusal},   {6, 0, 0, kNoMoneyRefusal},   {60, -3, 0, kNoMoneyRefusal},
        {60, 1, 0, kNoTurnsRefusal}, {-2, 100, 9, kNoTimeRefusal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        state.timeLeft = c.timeLeft;
        state.player.money = c.money;
        state.player.turnsLeft = c.turns;
        // The state is shared by all cases, and the ESC that ended the one before has left the
        // menu.
        state.menuOpen = true;
        std::string row20;
        std::string row7;
        // Row 20 is read at the wait after X, so the refusal must still be on the screen once that
        // key has been handled.
        script({{"p"}, {"x"}, {kEsc, [&] {
                                   row20 = row(20);
                                   row7 = row(7);
                               }}});
        ASSERT_TRUE(helpers::returns([&] { runMainMenu(door, state); }));
        EXPECT_NE(row20.find(c.message), std::string::npos) << row20;
        EXPECT_NE(row7.find("turns left today"), std::string::npos) << "the menu stays";
        EXPECT_FALSE(state.playing);
        // A refused play costs neither money nor turns.
        EXPECT_EQ(state.player.money, c.money);
        EXPECT_EQ(state.player.turnsLeft, c.turns);
    }
}

TEST_F(MenuTest, InstructionsAndOddsReturnToTheMenu) {
    std::string instructions;
    std::string odds;
    std::string menuAfter;
    // Each K is typed at the page opened by the key before it, and its check reads that page
    // first. The last ESC then finds the menu again, which shows that any key closed both pages.
    script({{"I"},
            {"k", [&] { instructions = row(20); }},
            {"o"},
            {"k", [&] { odds = row(5) + row(23); }},
            {kEsc, [&] { menuAfter = row(7); }}});
    ASSERT_TRUE(helpers::returns([&] { runMainMenu(door, state); }));
    EXPECT_NE(instructions.find("Press <any key> to continue"), std::string::npos);
    EXPECT_NE(odds.find("One Cherry"), std::string::npos);
    EXPECT_NE(odds.find("Press <Any Key> to return to Main Menu"), std::string::npos);
    EXPECT_NE(menuAfter.find("You have 50 turns left today"), std::string::npos);
}

TEST_F(MenuTest, AcceptedPlayRunsTheMachineAndComesBack) {
    std::string machineRow;
    std::string menuAfter;
    // No pull is made: P opens the machine and ESC goes straight back, which is why the menu must
    // still show all 50 turns.
    script(
        {{"p"}, {kEsc, [&] { machineRow = at(60, 17, 6); }}, {kEsc, [&] { menuAfter = row(7); }}});
    // The same 500 and 50 as in the fixture's constructor, so the turns expected below do not
    // change with the load.
    records::loadPlayer(door.files, "Ann Smith", {500, 50}, clock.today(), state.player);
    ASSERT_TRUE(helpers::returns([&] { runMainMenu(door, state); }));
    EXPECT_EQ(machineRow, "POINTS");
    EXPECT_NE(menuAfter.find("You have 50 turns left today"), std::string::npos);
    // The file takes its name from the bulletinName set in the fixture, ZENTAR.
    EXPECT_TRUE(dir.exists("ZENTAR.BBS")) << "the play loop posted the standings";
}

}  // namespace
}  // namespace zentar::game
