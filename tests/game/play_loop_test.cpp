// The play loop at the machine: the limits of points and time play as one table
// of pulls over chosen reels, the keys P, S and B with the bet entry, and what
// the end of play leaves on disk.

#include "game/play_loop.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "game/game_flow_fixture.hpp"
#include "game/game_state.hpp"
#include "game/machine_table.hpp"
#include "platform/line.hpp"
#include "platform/random.hpp"
#include "records/player_file.hpp"
#include "records/player_record.hpp"
#include "records/standings.hpp"
#include "testing/memory_line.hpp"
#include "testing/scripted_random.hpp"

namespace zentar::game {
namespace {

using namespace test_flow;

// Draw values (below 50 on the default weights) for chosen reel lines.
const std::vector<std::uint32_t> kLosingLine = {15, 0, 0, 0, 0};  // lemon, then cherries
// A draw of 0 is a cherry and 15 a lemon, one draw for each reel from the left. Cherries count
// only in a run from the first reel, which is why four of them after a lemon lose above.
const std::vector<std::uint32_t> kTwoCherries = {0, 0, 15, 15, 15};
const std::vector<std::uint32_t> kThreeCherries = {0, 0, 0, 15, 15};
const std::vector<std::uint32_t> kFourCherries = {0, 0, 0, 0, 15};
const std::vector<std::uint32_t> kFiveCherries = {0, 0, 0, 0, 0};

// A caller at the default machine, ready for runPlayLoop. A test changes the player, the minutes
// or the reels, queues its keys with script and runs the loop. A step's function runs while the
// loop waits for that step's keys, so it sees the screen left by the keys before.
class PlayLoopTest : public GameFlowTest {
  protected:
    PlayLoopTest() {
        state.machine = defaultMachineTable();
        state.bulletinName = "ZENTAR";
        state.maxTime = 120;
        state.timePlayAllowed = true;
        state.playerIndex = records::loadPlayer(door.files, door.call.userName, {500, 50},
                                                clock.today(), state.player);
        state.playing = true;
        setMinutes(60);
    }

    // The minutes are kept twice, as the call's limit and as the loop's own count; both are set
    // here so that a test starts with them equal.
    void setMinutes(std::int16_t minutes) {
        door.call.timeLimitMinutes = minutes;
        state.timeLeft = minutes;
    }
    void setReels(std::vector<std::uint32_t> values) { random.emplace(std::move(values)); }

    // What the panel shows in the bet field (column 33, row 17).
    std::string betField() const { return at(33, 17, 9); }

    std::optional<test::ScriptedRandom> random{std::vector<std::uint32_t>{}};
    // The state is given its source of randomness when it is built, before a test has chosen its
    // reels. This forwarder looks up the current script at each draw, so setReels can replace the
    // script without touching the state.
    struct RandomRef final : platform::Random {
        explicit RandomRef(PlayLoopTest& t) : test(t) {}
        std::uint32_t below(std::uint32_t bound) override { return test.random->below(bound); }
        PlayLoopTest& test;
    } reels{*this};
    // Must stay below reels: members are built in the order they are declared, and the state is
    // built from reels.
    GameState state{reels};
};

// Before the pull the caller has 500 points, bets 10, has 60 minutes left of a
// maximum of 120 and 50 turns, unless the case says otherwise.
struct PullCase {
    // Also becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    char mode;
    std::int32_t money = 500;
    // In points when the mode is 'P', in minutes of the call when it is 'T'.
    std::int32_t bet = 10;
    std::int16_t minutes = 60;
    // Caps the minutes left after a time pull; 0 is a real cap here, not a sign for no limit.
    std::uint16_t maxTime = 120;
    std::uint16_t turns = 50;
    std::vector<std::uint32_t> reels;
    // Expected after the pull:
    std::int32_t betShown;  // the bet as cut before the pull
    std::int32_t money2;
    std::int16_t timeLeft;
    std::uint16_t turns2;
    bool messageMaxTime = false;          // "You have won the maximum time allowed!"
    std::vector<std::string> boxes = {};  // the end-of-play boxes, row 17, in order
};

const std::string kTimeBox = "Sorry!  You're running out of time!";
const std::string kTurnsBox = "Sorry!  No more turns left!";
const std::string kMoneyBox = "Sorry!  No more money left!";

// A time bet is cut so that 5 minutes remain: with 20 minutes a bet of 30 becomes 15, and the loss
// leaves 20 - 15 = 5. With 4 minutes the same sum gives 4 - 5 = -1, and win or lose 5 minutes are
// left. A win adds the bet times the pay without taking the bet first: 500 + 10 x 5 = 550 points,
// 60 + 10 x 2 = 80 minutes. A player who runs out of money is left with 0 turns, though a losing
// pull takes only one.
const PullCase kPullCases[] = {
    {.name = "PointsBetCutToTheMoney",
     .mode = 'P',
     .money = 300,
     .bet = 500,
     .reels = kLosingLine,
     .betShown = 300,
     .money2 = 0,
     .timeLeft = 60,
     .turns2 = 0,
     .boxes = {kMoneyBox}},
    {.name = "PointsThreeCherries",
     .mode = 'P',
     .reels = kThreeCherries,
     .betShown = 10,
     .money2 = 550,
     .timeLeft = 60,
     .turns2 = 50},
    // Points play ends too when the call's minutes run low, win or lose.
    {.name = "PointsWinWithFiveMinutesLeft",
     .mode = 'P',
     .minutes = 5,
     .reels = kThreeCherries,
     .betShown = 10,
     .money2 = 550,
     .timeLeft = 5,
     .turns2 = 50,
     .boxes = {kTimeBox}},
    {.name = "TimeBetCutToLeaveFive",
     .mode = 'T',
     .bet = 30,
     .minutes = 20,
     .reels = kLosingLine,
     .betShown = 15,
     .money2 = 500,
     .timeLeft = 5,
     .turns2 = 49,
     .boxes = {kTimeBox}},
    {.name = "TimeTwoCherriesUnderMax",
     .mode = 'T',
     .maxTime = 90,
     .reels = kTwoCherries,
     .betShown = 10,
     .money2 = 500,
     .timeLeft = 80,
     .turns2 = 50},
    {.name = "TimeFourCherriesCutToMax",
     .mode = 'T',
     .maxTime = 90,
     .reels = kFourCherries,
     .betShown = 10,
     .money2 = 500,
     .timeLeft = 90,
     .turns2 = 51,
     .messageMaxTime = true},
    {.name = "TimeMaxZeroLosing",
     .mode = 'T',
     .maxTime = 0,
     .reels = kLosingLine,
     .betShown = 10,
     .money2 = 500,
     .timeLeft = 5,
     .turns2 = 49,
     .messageMaxTime = true,
     .boxes = {kTimeBox}},
    {.name = "TimeMaxZeroWinning",
     .mode = 'T',
     .maxTime = 0,
     .reels = kTwoCherries,
     .betShown = 10,
     .money2 = 500,
     .timeLeft = 5,
     .turns2 = 50,
     .messageMaxTime = true,
     .boxes = {kTimeBox}},
    {.name = "TimeUnderSixLosing",
     .mode = 'T',
     .minutes = 4,
     .reels = kLosingLine,
     .betShown = -1,
     .money2 = 500,
     .timeLeft = 5,
     .turns2 = 49,
     .boxes = {kTimeBox}},
    {.name = "TimeUnderSixFiveCherries",
     .mode = 'T',
     .minutes = 4,
     .reels = kFiveCherries,
     .betShown = -1,
     .money2 = 500,
     .timeLeft = 5,
     .turns2 = 52,
     .boxes = {kTimeBox}},
    {.name = "TurnsAndMoneyAfterOnePull",
     .mode = 'P',
     .money = 10,
     .turns = 1,
     .reels = kLosingLine,
     .betShown = 10,
     .money2 = 0,
     .timeLeft = 60,
     .turns2 = 0,
     .boxes = {kTurnsBox, kMoneyBox}},
};

class PullLimits : public PlayLoopTest, public ::testing::WithParamInterface<PullCase> {};

TEST_P(PullLimits, OnePull) {
    const PullCase& c = GetParam();
    state.player.playMode = c.mode;
    state.player.money = c.money;
    state.player.bet = c.bet;
    state.player.turnsLeft = c.turns;
    state.maxTime = c.maxTime;
    setMinutes(c.minutes);
    setReels(c.reels);

    std::vector<std::string> boxes;
    std::string message;
    // Reads the box and the message row before the key that closes the box arrives; with two boxes
    // the message kept is the one standing at the last.
    auto boxShown = [&] {
        boxes.push_back(at(15, 17, 52));
        message = row(10);
    };
    std::vector<Step> steps = {{"\r"}};
    // One key for each box expected, since a box waits for a key. Without a box the loop goes on
    // to wait for the next command, and ESC has to end it.
    for (std::size_t i = 0; i < c.boxes.size(); ++i)
        steps.push_back({"k", boxShown});
    if (c.boxes.empty()) {
        steps.push_back({kEsc, [&] { message = row(10); }});
    }
    script(steps);
    // The helper gives false when the end of the call cuts the loop off, so this also checks that
    // running out of time, turns or money ends play by an ordinary return.
    ASSERT_TRUE(helpers::returns([&] { runPlayLoop(door, state); }));

    EXPECT_FALSE(state.playing);
    EXPECT_EQ(state.player.bet, c.betShown);
    EXPECT_EQ(state.player.money, c.money2);
    EXPECT_EQ(state.timeLeft, c.timeLeft);
    EXPECT_EQ(state.player.turnsLeft, c.turns2);
    // Both sides are truth values, so the message must also be missing where the case does not
    // expect it.
    EXPECT_EQ(message.find("You have won the maximum time allowed!") != std::string::npos,
              c.messageMaxTime)
        << message;
    ASSERT_EQ(boxes.size(), c.boxes.size());
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        EXPECT_NE(boxes[i].find(c.boxes[i]), std::string::npos) << boxes[i];
    }
    // Time play changes the limit of the call itself; points play must leave it as it was.
    if (c.mode == 'T') {
        // The call now has exactly timeLeft minutes left (no minute has passed).
        EXPECT_EQ(door.call.timeLimitMinutes, c.timeLeft);
    } else {
        EXPECT_EQ(door.call.timeLimitMinutes, c.minutes);
    }
}

INSTANTIATE_TEST_SUITE_P(PlayLoop, PullLimits, ::testing::ValuesIn(kPullCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The win of 10 x 5 = 50 is added to the money and the net total and comes off the loss total: 7 +
// 50 = 57 and 3 - 50 = -47.
TEST_F(PlayLoopTest, APointsWinMovesEveryTotal) {
    state.player.money = 500;
    state.player.bet = 10;
    state.player.totalNet = 7;
    state.player.totalLoss = 3;
    state.player.losses = 0;
    setReels(kThreeCherries);
    script({{"\r"}, {kEsc}});
    ASSERT_TRUE(helpers::returns([&] { runPlayLoop(door, state); }));
    EXPECT_EQ(state.player.money, 550);
    EXPECT_EQ(state.player.totalNet, 57);
    EXPECT_EQ(state.player.totalLoss, -47);
    EXPECT_EQ(state.lastWin, 50);
}

// The bet of 500 is cut to the 300 points there are, and two cherries then pay 2 x 300, which
// gives 300 + 600 = 900. Played uncut, the bet would have led to 1300.
TEST_F(PlayLoopTest, TheBetCutIsShownAndPlayed) {
    state.player.money = 300;
    state.player.bet = 500;
    setReels(kTwoCherries);
    std::string bet;
    std::string money;
    script({{"\r"}, {kEsc, [&] {
                         bet = betField();
                         money = at(33, 18, 9);
                     }}});
    ASSERT_TRUE(helpers::returns([&] { runPlayLoop(door, state); }));
    EXPECT_EQ(bet, "$300     ");
    EXPECT_EQ(money, "$900     ");
}

TEST_F(PlayLoopTest, AHugeTimeWinIsCutToTheMaximumNotWrapped) {
    // 100 x 1000 minutes do not fit in 16 bits; the time left must not wrap to a
    // negative number (which would end play with 5 minutes).
    state.machine.combo(5).pays = 1000;
    state.player.playMode = 'T';
    // With 60 minutes a bet of 50 leaves more than 5, so it is not cut. The sum is then 60 + 50 x
    // 1000 = 50060, beyond the 32767 that a signed 16-bit number holds.
    state.player.bet = 50;
    state.maxTime = 90;
    setMinutes(60);
    setReels(kFiveCherries);
    script({{"\r"}, {kEsc}});
    ASSERT_TRUE(helpers::returns([&] { runPlayLoop(door, state); }));
    EXPECT_EQ(state.timeLeft, 90);
    EXPECT_EQ(door.call.timeLimitMinutes, 90);
}

// A change of mode resets the bet, to 1 minute or to 10 points. Where time play is forbidden the
// key stays in points but still resets the bet.
TEST_F(PlayLoopTest, PlayModeKey) {
    struct Case {
        bool allowed;
        char modeBefore;
        char modeAfter;
        std::int32_t betAfter;
        const char* message;
    };
    const Case cases[] = {
        {true, 'P', 'T', 1, "Playing for Time!"},
        {true, 'T', 'P', 10, "Playing for Points!"},
        {false, 'P', 'P', 10, "Playing for Points!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.modeBefore) + (c.allowed ? " allowed" : " forbidden"));
        state.timePlayAllowed = c.allowed;
        state.player.playMode = c.modeBefore;
        // Neither of the reset values, so a bet left alone would show. The flag below is set again
        // because the run before ended with it false.
        state.player.bet = 77;
        state.playing = true;
        std::string message;
        std::string modeField;
        script({{"p"}, {kEsc, [&] {
                            message = row(10);
                            modeField = at(60, 17, 6);
                        }}});
        ASSERT_TRUE(helpers::returns([&] { runPlayLoop(door, state); }));
        EXPECT_EQ(state.player.playMode, c.modeAfter);
        EXPECT_EQ(state.player.bet, c.betAfter);
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        EXPECT_EQ(modeField, c.modeAfter == 'P' ? "POINTS" : " TIME ");
    }
}

// ESC is the only key, so the switch to points and the bet of 10 must come from the start of the
// loop, before any key is read.
TEST_F(PlayLoopTest, ATimeRecordStartsInPointsWhenTimePlayIsForbidden) {
    state.timePlayAllowed = false;
    state.player.playMode = 'T';
    state.player.bet = 3;
    std::string modeField;
    script({{kEsc, [&] { modeField = at(60, 17, 6); }}});
    ASSERT_TRUE(helpers::returns([&] { runPlayLoop(door, state); }));
    EXPECT_EQ(state.player.playMode, 'P');
    EXPECT_EQ(state.player.bet, 10);
    EXPECT_EQ(modeField, "POINTS");
}

TEST_F(PlayLoopTest, SoundKeyTogglesTheIndicator) {
    state.player.soundOn = true;
    std::string indicator;
    script({{"s"}, {kEsc, [&] { indicator = at(63, 22, 5); }}});
    ASSERT_TRUE(helpers::returns([&] { runPlayLoop(door, state); }));
    EXPECT_FALSE(state.player.soundOn);
    EXPECT_EQ(indicator, "[OFF]");
}

// A refused entry is asked again without leaving the entry: letters, 0, a negative bet, one point
// more than the 500 there are, and ESC. The first ESC is therefore taken by the entry, and only
// the last one ends play.
TEST_F(PlayLoopTest, TheBetEntryAsksUntilTheBetIsValid) {
    state.player.money = 500;
    state.player.bet = 10;
    std::vector<std::string> fields;
    // Starts one column after the dollar sign, which stands in column 33.
    auto field = [&] { fields.push_back(at(34, 17, 8)); };
    script({
        {"b"},
        {"abc\r"},
        {"0\r", field},  // the field is blanked before each new entry
        {"-5\r"},
        {"501\r"},
        {kEsc},       // ESC gives an empty entry, which is asked again
        {"12\b5\r"},  // backspace takes the 2 back
        {kEsc, field},
    });
    ASSERT_TRUE(helpers::returns([&] { runPlayLoop(door, state); }));
    EXPECT_EQ(state.player.bet, 15);
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0], "        ");
    EXPECT_EQ(fields[1].substr(0, 2), "15") << "the typed digits stand in the bet field";
}

TEST_F(PlayLoopTest, TheEndOfPlaySavesThePlayerAndPostsTheStandings) {
    state.player.money = 500;
    state.player.bet = 10;
    setReels(kThreeCherries);
    script({{"\r"}, {kEsc}});
    ASSERT_TRUE(helpers::returns([&] { runPlayLoop(door, state); }));

    records::PlayerRecord saved;
    // The starting values 1 and 1 are unlike those played with, so a record that was not found
    // could not pass for the saved one.
    records::loadPlayer(door.files, door.call.userName, {1, 1}, clock.today(), saved);
    EXPECT_EQ(saved.money, 550);
    EXPECT_EQ(saved.losses, 0) << "the save starts the losses afresh";
    EXPECT_EQ(saved.lastPlayed, records::recordDate(clock.today()));

    const auto lines = records::bulletinLines(dir.read("ZENTAR.BBS"));
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_TRUE(records::isPlayersLine(lines[8], "Ann Smith"));
    EXPECT_EQ(records::lineAmount(lines[8]), 550);
}

// ---- A call that ends while the caller is at the machine -----------------------

// How a call can end in the middle of play, after one winning pull.
enum class Ending { escape, hangUp, sysopF9, timeLimit };

// One run of the play loop in a fresh data directory, as a remote call on a
// line in memory: a pull that wins Three Cherries, then the ending. What it
// leaves on disk, byte for byte.
class EndingRun : public PlayLoopTest {
  public:
    // The whole run happens here, and its results are copied into members for the test to compare.
    // The object is made by hand inside another test, so GoogleTest does not call SetUp or
    // TearDown on it; what the run needs must be set up in constructors.
    explicit EndingRun(Ending ending) {
        helpers::attachCaller(door, line);
        state.player.money = 500;
        state.player.bet = 10;
        setReels(kThreeCherries);
        platform::WaitResult hungUp;
        hungUp.lineHangUp = true;
        std::vector<Step> steps = {{"\r"}};
        switch (ending) {
            case Ending::escape:
                steps.push_back({kEsc});
                break;
            case Ending::hangUp:
                // The caller's line goes while the loop waits for the next key.
                steps.push_back({"", [this] { line.dropCarrier(); }});
                break;
            case Ending::sysopF9:
                steps.push_back({"\x1b[20~"});
                break;
            case Ending::timeLimit:
                // The time runs out while the loop waits for a key, after the win has been
                // counted.
                steps.push_back({"", [this] { door.call.timeLimitMinutes = 0; }});
                break;
        }
        script(steps);
        // Kept and not asserted, because only the ESC ending is expected to return.
        returned = helpers::returns([&] { runPlayLoop(door, state); });
        players = dir.read("PLAYERS.DAT");
        asciiBulletin = dir.read("ZENTAR.BBS");
        ansiBulletin = dir.read("ZENTAR.ANS");
    }
    // The base class declares this pure virtual, so without a body no object could be made; the
    // run itself does not use it.
    void TestBody() override {}

    test::MemoryLine line;
    bool returned = false;
    std::string players;
    std::string asciiBulletin;
    std::string ansiBulletin;
};

// Leaving with ESC is the reference, and each other ending must leave the same three files.
// Comparing bytes works because the runs start afresh with the same player, bet and draws and
// differ only in the last step.
TEST(PlayLoopEnding, EveryEndingDuringPlayKeepsWhatWasPlayedAsLeavingDoes) {
    const EndingRun left(Ending::escape);
    ASSERT_TRUE(left.returned);
    ASSERT_FALSE(left.players.empty());
    ASSERT_FALSE(left.asciiBulletin.empty());
    {
        records::PlayerRecord saved;
        // The reference is checked by itself first: if no ending saved the win, the files would
        // still be equal to each other.
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(left.players.data());
        ASSERT_TRUE(records::decodePlayerRecord(std::span(bytes, left.players.size()), saved));
        EXPECT_EQ(saved.money, 550) << "the reference run kept the win";
    }
    const std::pair<Ending, const char*> endings[] = {
        {Ending::hangUp, "a hang-up"},
        {Ending::sysopF9, "the sysop's F9"},
        {Ending::timeLimit, "the time limit"},
    };
    for (const auto& [ending, name] : endings) {
        SCOPED_TRACE(name);
        const EndingRun run(ending);
        EXPECT_FALSE(run.returned) << "the call ended inside the loop";
        EXPECT_EQ(run.players, left.players) << "PLAYERS.DAT byte for byte";
        EXPECT_EQ(run.asciiBulletin, left.asciiBulletin) << "ZENTAR.BBS byte for byte";
        EXPECT_EQ(run.ansiBulletin, left.ansiBulletin) << "ZENTAR.ANS byte for byte";
    }
}

TEST_F(PlayLoopTest, ADataFileErrorInsideTheEndingSaveEndsTheCallOnce) {
    // The bulletin cannot be written (a directory stands in its name): the save
    // at the hang-up fails, and that failure ends the call; nothing runs again.
    std::filesystem::create_directory(dir.path() / "ZENTAR.BBS");
    test::MemoryLine line;
    helpers::attachCaller(door, line);
    state.player.money = 500;
    state.player.bet = 10;
    setReels(kThreeCherries);
    script({{"\r"}, {"", [&] { line.dropCarrier(); }}});
    const auto before = clock.steadyMilliseconds();
    EXPECT_FALSE(helpers::returns([&] { runPlayLoop(door, state); }));
    EXPECT_LT(clock.steadyMilliseconds() - before, 60'000) << "no retries without end";
    records::PlayerRecord saved;
    // The save writes the player's record first, then ZENTAR.BBS, then ZENTAR.ANS, so a bulletin
    // that cannot be written does not cost the player the win.
    records::loadPlayer(door.files, door.call.userName, {1, 1}, clock.today(), saved);
    EXPECT_EQ(saved.money, 550) << "the record is saved before the bulletin is tried";
    EXPECT_FALSE(dir.exists("ZENTAR.ANS")) << "the merge stopped at its first failure";
}

}  // namespace
}  // namespace zentar::game
