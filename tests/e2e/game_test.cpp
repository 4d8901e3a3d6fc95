// The game as a sysop runs it: `zentar-slots zentar.cfg LOCAL` in a pseudo-terminal
// of its own, in a fresh data directory with the sample configuration, its screen
// read by libvterm. A typed name, the menu, the machine, spins, the saved balance,
// a machine of cherries only, the scores screen and a full local game of two
// players; a caller from a drop file whose terminal has no ANSI; a cycle that has
// run out when the game starts.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/machine_table.hpp"
#include "helpers/door_sys.hpp"
#include "helpers/local_game_dir.hpp"
#include "helpers/pty_session.hpp"
#include "helpers/temp_dir.hpp"
#include "platform/clock.hpp"
#include "records/cycle_record.hpp"
#include "records/player_record.hpp"
#include "records/standings.hpp"
#include "records/standings_layout.hpp"
#include "testing/standings_reference.hpp"

namespace zentar::helpers {
namespace {

constexpr int kWaitMs = 10'000;

// A data directory holding the sample configuration as zentar.cfg.
class GameDir : public LocalGameDir {
  public:
    // A MACHINE.DAT on which every reel shows a cherry.
    void cherriesOnly() const {
        game::MachineTable table = game::defaultMachineTable();
        table.weights = {1, 0, 0, 0, 0, 0, 0, 0};
        table.weightTotal = 1;
        dir.write("MACHINE.DAT", game::machineFileText(table));
    }
};

std::string text(const PtySession& s) {
    return s.console().screenText();
}

// Starts a local game and logs on as `name`; the menu is up when it returns.
void logOn(PtySession& s, const std::string& name) {
    ASSERT_TRUE(s.waitForText("Please enter your name", kWaitMs)) << text(s);
    s.sendKeys(name + "\r");
    ASSERT_TRUE(s.waitForText("turns left today", kWaitMs)) << text(s);
}

// ESC, and the screen it leads to: a lone ESC is only an ESC once the terminal
// has sent nothing after it for a moment, so wait for its effect before the next
// key.
void escapeTo(PtySession& s, const std::string& expected) {
    s.sendKeys("\x1b");
    ASSERT_TRUE(s.waitForText(expected, kWaitMs)) << text(s);
}

void leave(PtySession& s) {
    s.sendKeys("\x1b");
    const auto status = s.waitForExit(kWaitMs);
    ASSERT_TRUE(status) << text(s);
    EXPECT_EQ(status->exitCode, 0);
    EXPECT_EQ(status->signal, 0);
    EXPECT_TRUE(s.consoleModeRestored());
}

// Opens the machine and waits until its screen is whole: the sound indicator on
// row 22 is drawn after the panel, and a read may catch the screen half painted.
void openMachine(PtySession& s) {
    s.sendKeys("p");
    ASSERT_TRUE(s.waitUntil(
        [&] {
            const std::string sound = s.console().textAt(63, 22, 5);
            return s.console().textAt(60, 17, 6) == "POINTS" &&
                   (sound == "[ON] " || sound == "[OFF]");
        },
        kWaitMs))
        << text(s);
}

// Opens the sysop's editor with C and waits until its screen is whole: the last
// combination's row and the key help below it are drawn last.
void openEditor(PtySession& s) {
    s.sendKeys("c");
    ASSERT_TRUE(s.waitUntil(
        [&] {
            return s.console().textAt(7, 21, 11) == "Bars Across" &&
                   s.console().findRow(
                       "<E>Edit <2/8>Next/Prev <4/6>Next/Prev Field  <ESC> Exit/Save") != 0;
        },
        kWaitMs))
        << text(s);
}

// The panel's field at `column`, `row`, its trailing blanks cut.
std::string field(const PtySession& s, int column, int row, int width) {
    std::string value = s.console().textAt(column, row, width);
    value.erase(value.find_last_not_of(' ') + 1);
    return value;
}

TEST(Game, ANewcomerPlaysAndComesBackToTheSavedBalance) {
    GameDir game;
    std::string money;
    std::string turns;
    {
        PtySession s(game.options());
        logOn(s, "Ann Smith");
        const VtScreen& screen = s.console();
        EXPECT_EQ(screen.findRow("Zentar Slot Machine v3.0"), 1);
        EXPECT_EQ(screen.findInRow(7, "You have 50 turns left today"), 26) << text(s);
        const std::vector<std::pair<int, std::string>> menu = {
            {9, "Main Menu:"},
            {10, "────────────────────────────"},
            {11, "<P>    Play slot machine"},
            {12, "<I>    Instructions"},
            {13, "<O>    Odds"},
            {14, "<S>    Current Scores"},
            {16, "<ESC>   Exit to BBS"},
            {18, "Make a selection:"},
        };
        for (const auto& [row, line] : menu) {
            EXPECT_NE(screen.findInRow(row, line), 0) << row << ": " << screen.rowText(row);
        }
        EXPECT_EQ(screen.rowText(15).find_first_not_of(' '), std::string::npos)
            << "no configure line for a caller";

        openMachine(s);
        EXPECT_EQ(field(s, 33, 17, 9), "$10");
        EXPECT_EQ(field(s, 33, 18, 9), "$500");
        EXPECT_EQ(field(s, 33, 19, 9), "$0");
        EXPECT_EQ(field(s, 61, 18, 5), "50");
        EXPECT_EQ(field(s, 60, 19, 5), "60");

        s.sendKeys("\r");
        ASSERT_TRUE(s.waitUntil([&] { return field(s, 14, 14, 7) != ""; }, kWaitMs)) << text(s);
        for (int column : {14, 26, 38, 50, 62}) {
            EXPECT_NE(field(s, column, 14, 7), "") << "reel at column " << column;
        }
        ASSERT_TRUE(s.waitUntil(
            [&] { return field(s, 33, 18, 9) != "$500" || field(s, 61, 18, 5) != "50"; }, kWaitMs))
            << "a pull moves the money or the turns: " << text(s);
        money = field(s, 33, 18, 9);
        turns = field(s, 61, 18, 5);

        escapeTo(s, "You have " + turns + " turns left today");
        leave(s);
    }
    EXPECT_TRUE(game.dir.exists("PLAYERS.DAT"));
    {
        PtySession s(game.options());
        logOn(s, "Ann Smith");
        EXPECT_NE(s.console().findInRow(7, "You have " + turns + " turns left today"), 0)
            << text(s);
        openMachine(s);
        EXPECT_EQ(field(s, 33, 18, 9), money);
        escapeTo(s, "turns left today");
        leave(s);
    }
}

TEST(Game, AMachineOfCherriesPaysFiveCherries) {
    GameDir game;
    game.cherriesOnly();
    PtySession s(game.options());
    logOn(s, "Ann Smith");
    openMachine(s);
    s.sendKeys("\r");
    ASSERT_TRUE(s.waitForText("Five Cherries!", kWaitMs)) << text(s);
    EXPECT_EQ(s.console().findRow("Five Cherries!  Two free turns!"), 10);
    for (int column : {14, 26, 38, 50, 62}) {
        EXPECT_EQ(s.console().textAt(column, 14, 7), "Cherry!") << column;
    }
    ASSERT_TRUE(s.waitUntil([&] { return field(s, 33, 18, 9) == "$650"; }, kWaitMs)) << text(s);
    EXPECT_EQ(field(s, 61, 18, 5), "52");
    escapeTo(s, "You have 52 turns left today");
    leave(s);
}

TEST(Game, TwoPlayersOnTwoRunsThenTheScoresListBothHighestFirst) {
    GameDir game;
    game.cherriesOnly();
    {
        PtySession s(game.options());
        logOn(s, "Ann Smith");
        openMachine(s);
        s.sendKeys("\r");  // bet 10: 10 x 15
        ASSERT_TRUE(s.waitUntil([&] { return field(s, 33, 18, 9) == "$650"; }, kWaitMs)) << text(s);
        escapeTo(s, "turns left today");
        leave(s);
    }
    {
        PtySession s(game.options());
        logOn(s, "Bob Jones");
        openMachine(s);
        s.sendKeys("b20\r");
        ASSERT_TRUE(s.waitUntil([&] { return field(s, 34, 17, 8) == "20"; }, kWaitMs)) << text(s);
        s.sendKeys("\r");  // bet 20: 20 x 15
        ASSERT_TRUE(s.waitUntil([&] { return field(s, 33, 18, 9) == "$800"; }, kWaitMs)) << text(s);
        escapeTo(s, "turns left today");
        leave(s);
    }
    {
        PtySession s(game.options());
        logOn(s, "Ann Smith");
        s.sendKeys("s");
        ASSERT_TRUE(s.waitForText("Press <any key> to continue", kWaitMs)) << text(s);
        const VtScreen& screen = s.console();
        EXPECT_EQ(screen.findRow("Bob Jones"), 8) << text(s);
        EXPECT_EQ(screen.findRow("Ann Smith"), 9) << text(s);
        EXPECT_NE(screen.findInRow(8, "800"), 0);
        EXPECT_NE(screen.findInRow(9, "650"), 0);
        EXPECT_EQ(screen.findRow("Press <any key> to continue"), 23);
        s.sendKeys("k");
        ASSERT_TRUE(s.waitForText("turns left today", kWaitMs)) << text(s);
        leave(s);
    }
}

// An ANSI bulletin of `players` players, "Player 01" with the most points.
std::string bulletinOf(int players) {
    std::vector<std::string> lines = records::clearStandings({"Ann", "900"}, "05-01-24").ansi;
    std::vector<std::string> playerLines;
    for (int i = 1; i <= players; ++i) {
        const std::string name = (i < 10 ? "Player 0" : "Player ") + std::to_string(i);
        playerLines.push_back(records::ansiPlayerLine(name, "05-17-24", 10'000 - i));
    }
    lines.insert(lines.end() - 2, playerLines.begin(), playerLines.end());
    return records::bulletinData(lines);
}

TEST(Game, TheScoresScreenPagesALongBulletin) {
    struct Case {
        int players;
        std::vector<int> lastOnPage;  // the last player number on each page
    };
    // 13 players fill the first page; the footer rule read next is not shown and
    // no second prompt follows.
    const Case cases[] = {{0, {0}}, {13, {13}}, {14, {13, 14}}, {40, {13, 27, 40}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.players);
        GameDir game;
        game.dir.write("ZENTAR.ANS", bulletinOf(c.players));
        PtySession s(game.options());
        logOn(s, "Ann Smith");
        s.sendKeys("s");
        int first = 1;
        for (int last : c.lastOnPage) {
            const std::string name = (last < 10 ? "Player 0" : "Player ") + std::to_string(last);
            if (last == 0) {
                ASSERT_TRUE(s.waitForText("Press <any key> to continue", kWaitMs)) << text(s);
            } else {
                ASSERT_TRUE(s.waitUntil(
                    [&] {
                        return s.console().findRow(name) != 0 &&
                               s.console().findRow("Press <any key> to continue") == 23;
                    },
                    kWaitMs))
                    << text(s);
            }
            const VtScreen& screen = s.console();
            EXPECT_EQ(screen.findRow("Top Player: Ann with $900"), 1) << text(s);
            EXPECT_EQ(screen.findRow("Player Name"), 6);
            const int shown = last == 0 ? 0 : last - first + 1;
            if (shown > 0) {
                const std::string firstName =
                    (first < 10 ? "Player 0" : "Player ") + std::to_string(first);
                EXPECT_EQ(screen.findRow(firstName), 8) << text(s);
                EXPECT_EQ(screen.findRow(name), 8 + shown - 1) << text(s);
            }
            EXPECT_NE(screen.findInRow(8 + shown, "──────────"), 0) << "the rule closes the page";
            EXPECT_EQ(screen.findRow("@"), 0);
            first = last + 1;
            s.sendKeys("k");
        }
        ASSERT_TRUE(s.waitForText("turns left today", kWaitMs)) << text(s);
        leave(s);
    }
}

// A DOOR.SYS for a call at the console (port COM0, so no line and no carrier to
// watch) from a caller whose terminal has no ANSI (line 20 is not "GR").
std::string doorSysWithoutAnsi() {
    return doorSys("COM0:", "0", "NG");
}

TEST(Game, ACallerWithoutAnsiIsAskedToTurnItOn) {
    struct Case {
        std::string key;
        bool ansiOn;
    };
    const Case cases[] = {{"y", true}, {"\r", true}, {"n", false}, {"\x1b", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key == "\r" ? "ENTER" : c.key == "\x1b" ? "ESC" : c.key);
        TempDir dir;
        dir.write("zentar.cfg",
                  "GAP\r\n./\r\nZentar Test BBS\r\nSysop\r\n0\r\n\r\n50\r\n30\r\n"
                  "TIME\r\n120\r\nZENTAR\r\n500\r\n");
        dir.write("DOOR.SYS", doorSysWithoutAnsi());
        PtyOptions o;
        o.arguments = {ZENTAR_SLOTS_BIN, "zentar.cfg"};
        o.workingDirectory = dir.path().string();
        PtySession s(o);
        ASSERT_TRUE(s.waitForText("Activate ANSI? (Y/n)", kWaitMs)) << text(s);
        const VtScreen& screen = s.console();
        const std::vector<std::pair<int, std::string>> prompt = {
            {7, "                        This door requires ANSI graphics, John."},
            {8, "                        In order to enter this door it will be"},
            {9, "                        necessary for ANSI to be activated."},
            {11, "            Press:"},
            {12, "                Y   or <ENTER>  turn on ANSI and continue into the door."},
            {13, "                N   or  <ESC>   leave ANSI inactive and return"},
            {14, "                                to Zentar Test BBS."},
            {16, "              Activate ANSI? (Y/n)"},
        };
        for (const auto& [row, line] : prompt) {
            EXPECT_EQ(screen.rowText(row).substr(0, line.size()), line) << row << "\n" << text(s);
        }
        EXPECT_FALSE(dir.exists("PLAYERS.DAT")) << "nothing is loaded before the answer";

        s.sendKeys("x");  // not an answer: ignored
        s.sendKeys(c.key);
        if (c.ansiOn) {
            ASSERT_TRUE(s.waitForText("You have 50 turns left today", kWaitMs)) << text(s);
            EXPECT_EQ(screen.findInRow(7, "You have 50 turns left today"), 26) << text(s);
            EXPECT_NE(screen.findInRow(9, "Main Menu:"), 0) << "placed by ANSI now";
            EXPECT_NE(screen.findInRow(18, "Make a selection:"), 0);
            EXPECT_TRUE(dir.exists("PLAYERS.DAT"));
            leave(s);
        } else {
            const auto status = s.waitForExit(kWaitMs);
            ASSERT_TRUE(status) << text(s);
            EXPECT_EQ(status->exitCode, 0);
            EXPECT_TRUE(s.consoleModeRestored());
            EXPECT_EQ(s.console().findRow("Main Menu:"), 0) << "no menu";
            EXPECT_FALSE(dir.exists("PLAYERS.DAT")) << "no player loaded";
            EXPECT_FALSE(dir.exists("CYCLE.DAT"));
        }
        // Whatever the answer, the key that is not one shows nothing.
        EXPECT_EQ(s.consoleBytes().find("Activate ANSI? (Y/n) x"), std::string::npos);
    }
}

TEST(Game, ACycleThatRanOutIsRolledOverWhenTheGameStarts) {
    GameDir game;
    // The last cycle started in 2000 (the sample's length is 30 days); its
    // standings are led by Old Leader. Ann has nothing left, Bob 250 points.
    records::CycleRecord cycle;
    cycle.startDate = {2000, 1, 3, 1};
    cycle.topName = "Nobody yet!";
    const auto cycleBytes = records::encodeCycleRecord(cycle);
    game.dir.write("CYCLE.DAT", std::string(cycleBytes.begin(), cycleBytes.end()));

    const platform::Date longAgo{2000, 1, 20, 4};
    records::PlayerRecord ann = records::newPlayerRecord("Ann Smith", 0, 50, longAgo);
    ann.money = 0;
    ann.losses = 700;
    records::PlayerRecord bob = records::newPlayerRecord("Bob Jones", 250, 50, longAgo);
    std::string players;
    for (const records::PlayerRecord& p : {ann, bob}) {
        const auto bytes = records::encodePlayerRecord(p);
        players.append(bytes.begin(), bytes.end());
    }
    game.dir.write("PLAYERS.DAT", players);

    records::StandingsLines old =
        records::firstStandings({"Old Leader", 900}, {"Nobody yet!", "0"}, "01-03-00");
    old = test::mergeStandings(&old, {"Ann Smith", 0}, {"Nobody yet!", "0"}, "01-20-00");
    game.dir.write("ZENTAR.BBS", records::bulletinData(old.ascii));
    game.dir.write("ZENTAR.ANS", records::bulletinData(old.ansi));

    PtySession s(game.options());
    logOn(s, "Ann Smith");
    const VtScreen& screen = s.console();
    EXPECT_NE(screen.findInRow(7, "You have 50 turns left today"), 0) << text(s);

    // The new cycle's standings: Old Leader on top, no player lines yet.
    s.sendKeys("s");
    ASSERT_TRUE(s.waitForText("Press <any key> to continue", kWaitMs)) << text(s);
    EXPECT_EQ(screen.findRow("Top Player: Old Leader"), 1) << text(s);
    for (int row = 1; row <= 23; ++row) {  // rows 24 and 25 are the sysop's status line
        EXPECT_EQ(screen.rowText(row).find("Ann Smith"), std::string::npos) << text(s);
    }
    EXPECT_NE(screen.findInRow(8, "──────────"), 0) << "the rule right below the header";
    s.sendKeys("k");
    ASSERT_TRUE(s.waitForText("turns left today", kWaitMs)) << text(s);

    // The caller got the stake in memory: play is not refused for money.
    openMachine(s);
    EXPECT_EQ(field(s, 33, 18, 9), "$500");
    EXPECT_EQ(field(s, 33, 19, 9), "$0");
    escapeTo(s, "turns left today");
    leave(s);

    const std::string stored = game.dir.read("CYCLE.DAT");
    records::CycleRecord after;
    ASSERT_TRUE(records::decodeCycleRecord(
        std::span(reinterpret_cast<const std::uint8_t*>(stored.data()), stored.size()), after));
    platform::SystemClock clock;
    EXPECT_EQ(after.startDate, records::recordDate(clock.today()));
    EXPECT_EQ(after.topName.substr(0, 10), "Old Leader");
    EXPECT_EQ(after.topAmount, 900);

    const std::string saved = game.dir.read("PLAYERS.DAT");
    ASSERT_EQ(saved.size(), 2u * records::kPlayerRecordSize);
    records::PlayerRecord annAfter;
    records::PlayerRecord bobAfter;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(saved.data());
    ASSERT_TRUE(
        records::decodePlayerRecord(std::span(bytes, records::kPlayerRecordSize), annAfter));
    ASSERT_TRUE(records::decodePlayerRecord(
        std::span(bytes + records::kPlayerRecordSize, records::kPlayerRecordSize), bobAfter));
    EXPECT_EQ(annAfter.money, 500);
    EXPECT_EQ(bobAfter.money, 250) << "a positive balance is kept";
}

// The sysop's C opens the paying-combo editor, drawn on the console as on a
// caller's screen. Setting every weight but the cherry's to 0 and keeping the
// edits for the run makes the very next pull five cherries; the next start-up
// reads MACHINE.DAT again, which still holds the defaults.
TEST(Game, TheSysopEditsTheMachineAndTheNextPullPlaysIt) {
    GameDir game;
    {
        PtySession s(game.options());
        logOn(s, "Sysop");
        EXPECT_NE(s.console().findInRow(15, "<C>    Configure machine"), 0) << text(s);
        openEditor(s);
        const VtScreen& screen = s.console();
        EXPECT_EQ(screen.findInRow(23, "<E>Edit"), 11) << text(s);
        EXPECT_EQ(screen.textAt(1, 3, 6), "└────┬");
        EXPECT_EQ(screen.textAt(2, 1, 17), "Cherry!  : 15/50 ");
        EXPECT_EQ(screen.textAt(62, 2, 17), " Joker   : 1 /50 ");
        EXPECT_EQ(screen.textAt(7, 6, 20), "One Cherry       1:1");
        EXPECT_EQ(screen.textAt(22, 15, 26), " 75:1    6     18   Bells ");
        EXPECT_EQ(screen.textAt(22, 19, 10), "100:1   10");
        // The console's colours are the PC's bright ones: bold over ANSI's eight.
        const struct {
            int column;
            int row;
            int foreground;
            bool bold;
        } colours[] = {
            {1, 1, 4, false},   // the blue frame
            {13, 1, 6, true},   // light cyan weight
            {15, 1, 6, false},  // cyan total
            {7, 6, 7, true},    // white name
            {24, 6, 2, true},   // light green pays
            {31, 6, 6, true},   // light cyan turns
            {38, 6, 1, true},   // light red bell
            {42, 6, 4, true},   // light blue message
            {11, 23, 5, true},  // light magenta key help
        };
        for (const auto& c : colours) {
            EXPECT_EQ(screen.cell(c.column, c.row).foreground, c.foreground)
                << c.column << "," << c.row;
            EXPECT_EQ(screen.cell(c.column, c.row).bold, c.bold) << c.column << "," << c.row;
        }
        EXPECT_EQ(screen.cursorColumn(), 13);
        EXPECT_EQ(screen.cursorRow(), 1);

        s.sendKeys("2");
        for (int symbol = 1; symbol < 8; ++symbol)
            s.sendKeys("e0\r");
        ASSERT_TRUE(s.waitUntil([&] { return s.console().textAt(75, 2, 4) == "/15 "; }, kWaitMs))
            << text(s);
        EXPECT_EQ(s.console().textAt(62, 2, 17), " Joker   : 0 /15 ");
        escapeTo(s, "<R>eset from disk, <S>ave to disk or <C>ontinue without saving?");
        EXPECT_EQ(s.console().findRow("<R>eset from disk"), 10);
        s.sendKeys("c");
        ASSERT_TRUE(s.waitForText("turns left today", kWaitMs)) << text(s);
        openMachine(s);
        s.sendKeys("\r");
        ASSERT_TRUE(s.waitForText("Five Cherries!", kWaitMs)) << text(s);
        escapeTo(s, "turns left today");
        leave(s);
    }
    EXPECT_EQ(game.dir.read("MACHINE.DAT"), game::machineFileText(game::defaultMachineTable()));
    {
        PtySession s(game.options());
        logOn(s, "Sysop");
        openEditor(s);
        EXPECT_EQ(s.console().textAt(62, 2, 17), " Joker   : 1 /50 ") << "the defaults again";
        escapeTo(s, "turns left today");
        EXPECT_FALSE(s.console().findRow("<R>eset")) << "nothing was edited";
        leave(s);
    }
}

// S at the editor's exit prompt writes MACHINE.DAT, which the next start-up reads.
TEST(Game, TheSysopSavesTheEditedMachine) {
    GameDir game;
    PtySession s(game.options());
    logOn(s, "Sysop");
    openEditor(s);
    s.sendKeys("3e7\r");
    ASSERT_TRUE(s.waitUntil([&] { return s.console().textAt(22, 6, 3) == "  7"; }, kWaitMs))
        << text(s);
    escapeTo(s, "<R>eset from disk");
    s.sendKeys("S");
    ASSERT_TRUE(s.waitForText("turns left today", kWaitMs)) << text(s);
    game::MachineTable expected = game::defaultMachineTable();
    expected.combo(1).pays = 7;
    EXPECT_EQ(game.dir.read("MACHINE.DAT"), game::machineFileText(expected));
    leave(s);

    PtySession again(game.options());
    logOn(again, "Sysop");
    openEditor(again);
    EXPECT_EQ(again.console().textAt(22, 6, 5), "  7:1");
    escapeTo(again, "turns left today");
    leave(again);
}

// The weight boxes as a terminal shows them: a symbol's own colours over the
// cyan of the total before it, so the bars' glyphs and the joker stay dim.
TEST(Game, TheEditorsWeightBoxesKeepTheSymbolsDim) {
    GameDir game;
    PtySession s(game.options());
    logOn(s, "Sysop");
    openEditor(s);
    const struct {
        int column;
        int row;
        const char* glyph;
        int foreground;  // the ANSI colour: 6 cyan, 2 green, 5 magenta
        bool blink;
    } cells[] = {
        {23, 1, "─", 6, false}, {23, 2, "═", 6, false}, {43, 1, "≡", 6, false},
        {62, 1, "≡", 6, false}, {63, 1, "B", 2, false}, {63, 2, "J", 5, true},
    };
    for (const auto& c : cells) {
        const VtCell cell = s.console().cell(c.column, c.row);
        EXPECT_EQ(cell.text, c.glyph) << c.column << "," << c.row;
        EXPECT_EQ(cell.foreground, c.foreground) << c.column << "," << c.row;
        EXPECT_FALSE(cell.bold) << c.column << "," << c.row << " is dim";
        EXPECT_EQ(cell.blink, c.blink) << c.column << "," << c.row;
    }
    escapeTo(s, "turns left today");
    leave(s);
}

// The sysop calling in from a terminal under the sysop's name edits the machine
// from the caller's side: the editor is drawn on the caller's screen and the
// caller's keys work it.
TEST(Game, TheSysopEditsFromTheCallersSide) {
    TempDir dir;
    dir.write("zentar.cfg",
              "GAP\r\n./\r\nZentar Test BBS\r\nThe Sysop\r\n0\r\n\r\n50\r\n30\r\n"
              "TIME\r\n120\r\nZENTAR\r\n500\r\n");
    dir.write("DOOR.SYS",
              "COM1:\r\n2400\r\n8\r\n1\r\nN\r\nY\r\nY\r\nY\r\nY\r\nThe Sysop\r\nCITY\r\n"
              "PHONE\r\nPHONE2\r\nPASS\r\n50\r\n16\r\n17\r\n18\r\n44\r\nGR\r\n");
    PtyOptions o;
    o.arguments = {ZENTAR_SLOTS_BIN, "zentar.cfg", "--line", "{line}"};
    o.workingDirectory = dir.path().string();
    o.callerLine = true;
    PtySession s(o);
    ASSERT_TRUE(s.waitForLineText("<C>    Configure machine", kWaitMs)) << s.line().screenText();
    s.sendToLine("c");
    ASSERT_TRUE(s.waitUntil([&] { return s.line().textAt(7, 21, 11) == "Bars Across"; }, kWaitMs))
        << s.line().screenText();
    EXPECT_EQ(s.line().textAt(1, 3, 6), "└────┬") << s.line().screenText();
    EXPECT_EQ(s.line().findInRow(23, "<E>Edit"), 11);
    s.sendToLine("3e7\r");
    ASSERT_TRUE(s.waitUntil([&] { return s.line().textAt(22, 6, 5) == "  7:1"; }, kWaitMs))
        << s.line().screenText();
    ASSERT_TRUE(s.waitUntil([&] { return s.console().textAt(22, 6, 5) == "  7:1"; }, kWaitMs))
        << "the console shows the same: " << text(s);
    s.sendToLine("\x1b");
    ASSERT_TRUE(s.waitForLineText("<R>eset from disk", kWaitMs)) << s.line().screenText();
    s.sendToLine("s");
    ASSERT_TRUE(s.waitForLineText("turns left today", kWaitMs)) << s.line().screenText();
    game::MachineTable expected = game::defaultMachineTable();
    expected.combo(1).pays = 7;
    EXPECT_EQ(dir.read("MACHINE.DAT"), game::machineFileText(expected));
    s.sendToLine("\x1b");
    const auto status = s.waitForExit(kWaitMs);
    ASSERT_TRUE(status) << text(s);
    EXPECT_EQ(status->exitCode, 0);
}

// Another caller's C draws the menu again and nothing more.
TEST(Game, ACallersCDoesNotOpenTheEditor) {
    GameDir game;
    PtySession s(game.options());
    logOn(s, "Ann Smith");
    s.sendKeys("ci");
    ASSERT_TRUE(s.waitForText("Press <any key> to continue", kWaitMs)) << text(s);
    EXPECT_EQ(s.consoleBytes().find("Next/Prev"), std::string::npos);
    EXPECT_EQ(s.consoleBytes().find("Paying Combo"), std::string::npos);
    s.sendKeys("x");
    ASSERT_TRUE(s.waitForText("Make a selection:", kWaitMs)) << text(s);
    leave(s);
}

}  // namespace
}  // namespace zentar::helpers
