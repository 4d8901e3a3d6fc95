#include "game/play_loop.hpp"

#include <algorithm>
#include <functional>
#include <limits>

#include "game/caller_activity.hpp"
#include "game/input_text.hpp"
#include "game/machine_screen.hpp"
#include "game/screen_helpers.hpp"
#include "game/spin.hpp"
#include "platform/ascii.hpp"
#include "records/player_file.hpp"
#include "records/standings_file.hpp"
#include "support/program_end.hpp"
#include "support/text_helpers.hpp"

namespace zentar::game {

namespace {

constexpr char kEscape = 27;
constexpr char kEnter = 13;
constexpr std::int32_t kPointsBet = 10;
constexpr std::int32_t kTimeBet = 1;
constexpr int kBetColumn = 34;
constexpr int kBetRow = 17;
constexpr std::string_view kBetFieldBlanks = "        ";

// Sums that a saturated win could carry past the bounds of the field stay at
// the bound instead of wrapping round to the opposite sign.
template <typename T>
T saturated(std::int64_t value) {
    return static_cast<T>(std::clamp<std::int64_t>(value, std::numeric_limits<T>::min(),
                                                   std::numeric_limits<T>::max()));
}

void drawPanel(door::Door& door, GameState& state) {
    drawStatusPanel(door.out, state.player, state.timeLeft);
}

void rest(door::Door& door) {
    door::gotoXY(door.out, kRestColumn, kRestRow);
}

void togglePlayMode(door::Door& door, GameState& state) {
    records::PlayerRecord& player = state.player;
    if (player.playMode == records::kPlayForPoints && state.timePlayAllowed) {
        player.playMode = records::kPlayForTime;
        player.bet = kTimeBet;
        showMessage(door.out, kPlayingForTime);
    } else {
        player.playMode = records::kPlayForPoints;
        player.bet = kPointsBet;
        showMessage(door.out, kPlayingForPoints);
    }
    drawPanel(door, state);
}

void toggleSound(door::Door& door, GameState& state) {
    state.player.soundOn = !state.player.soundOn;
    drawSoundIndicator(door.out, state.player.soundOn);
    rest(door);
}

// The bet entry has no way out but a valid bet (or a limit of readKey).
void enterBet(door::Door& door, GameState& state) {
    do {
        door::gotoXY(door.out, kBetColumn, kBetRow);
        door::writeText(door.out, kBetFieldBlanks);
        door::gotoXY(door.out, kBetColumn, kBetRow);
        state.lastWin = support::textToInt(inputText(door));
    } while (state.lastWin <= 0 || state.lastWin > state.player.money);
    state.player.bet = state.lastWin;
    rest(door);
}

std::int32_t pull(door::Door& door, GameState& state) {
    records::PlayerRecord& player = state.player;
    return spin(door.out, state.machine, state.random, player.soundOn, player.turnsLeft,
                player.bet);
}

void pullForPoints(door::Door& door, GameState& state) {
    records::PlayerRecord& player = state.player;
    if (player.bet > player.money) {
        player.bet = player.money;
        drawPanel(door, state);
    }
    state.lastWin = pull(door, state);
    const std::int64_t win = state.lastWin;
    player.money = saturated<std::int32_t>(player.money + win);
    player.totalNet = saturated<std::int32_t>(player.totalNet + win);
    player.totalLoss = saturated<std::int32_t>(player.totalLoss - win);
    player.losses = saturated<std::int32_t>(player.losses - win);
}

void pullForTime(door::Door& door, GameState& state) {
    records::PlayerRecord& player = state.player;
    if (static_cast<std::int64_t>(player.bet) + kTimeFloor > state.timeLeft) {
        player.bet = static_cast<std::int16_t>(state.timeLeft - kTimeFloor);
        drawPanel(door, state);
    }
    state.lastWin = pull(door, state);
    state.timeLeft = saturated<std::int16_t>(std::int64_t{state.timeLeft} + state.lastWin);
    if (state.timeLeft > static_cast<std::int32_t>(state.maxTime)) {
        showMessage(door.out, kMaximumTimeWon);
        state.timeLeft = static_cast<std::int16_t>(state.maxTime);
    }
    if (state.timeLeft < kFewestMinutesToPlay) state.timeLeft = kTimeFloor;
    door.call.timeLimitMinutes =
        saturated<std::int16_t>(std::int64_t{door::minutesOnline(door)} + state.timeLeft);
}

void endOfPlayBox(door::Door& door, GameState& state, std::string_view line1,
                  std::string_view line2) {
    state.playing = false;
    blankBox(door.out, 15, 17, 66, 19);
    writeCentered(door.out, 17, line1);
    if (!line2.empty()) writeCentered(door.out, 18, line2);
    writeCentered(door.out, 19, kAnyKeyLine);
    door::readKey(door);
}

void pullHandle(door::Door& door, GameState& state) {
    clearForSpin(door.out);
    state.timeLeft =
        static_cast<std::int16_t>(door.call.timeLimitMinutes - door::minutesOnline(door));
    if (state.player.playMode == records::kPlayForPoints) {
        pullForPoints(door, state);
    } else {
        pullForTime(door, state);
    }
    drawPanel(door, state);

    if (state.timeLeft < kFewestMinutesToPlay) {
        endOfPlayBox(door, state, kOutOfTimeLine1, kOutOfTimeLine2);
    }
    if (state.player.turnsLeft < 1) endOfPlayBox(door, state, kOutOfTurnsLine1, {});
    if (state.player.money <= 0) {
        state.player.turnsLeft = 0;
        endOfPlayBox(door, state, kOutOfMoneyLine1, kOutOfMoneyLine2);
    }
}

// What the caller's play leaves behind: the record in PLAYERS.DAT, then the
// caller's line in the standings. At the end of play the caller's screen is
// cleared once the bulletins are read, for the menu that follows; when the call
// is ending the save draws nothing, so the last screen ("Sorry, your time has
// expired!" and the like) stays as the caller left it.
enum class PlayEnd { leftTheMachine, callEnding };
void finishPlay(door::Door& door, GameState& state, PlayEnd end) {
    records::savePlayer(door.files, state.playerIndex, door.clock.today(), state.player);
    std::function<void()> clearCallerScreen;
    if (end == PlayEnd::leftTheMachine)
        clearCallerScreen = [&door] { door::clearScreen(door.out); };
    records::updateStandings(door.files, state.bulletinName, state.player, state.cycle,
                             clearCallerScreen);
}

// The keys of the play loop, until play ends.
void playUntilDone(door::Door& door, GameState& state) {
    while (state.playing) {
        tellActivity(door, state, "machine");  // the balance as the last pull left it
        state.lastKey = door::readKey(door);
        state.playing = true;
        switch (platform::asciiUpper(state.lastKey)) {
            case kEscape:
                state.playing = false;
                break;
            case 'P':
                togglePlayMode(door, state);
                break;
            case 'S':
                toggleSound(door, state);
                break;
            case 'B':
                enterBet(door, state);
                break;
            case kEnter:
                pullHandle(door, state);
                break;
            default:
                break;
        }
    }
}

}  // namespace

void runPlayLoop(door::Door& door, GameState& state) {
    records::PlayerRecord& player = state.player;
    if (player.playMode != records::kPlayForPoints && !state.timePlayAllowed) {
        player.playMode = records::kPlayForPoints;
        player.bet = kPointsBet;
    }
    drawMachineScreen(door.out);
    drawPanel(door, state);
    drawSoundIndicator(door.out, player.soundOn);
    rest(door);

    try {
        playUntilDone(door, state);
    } catch (const support::ProgramEnd&) {
        // The call ends while the caller is at the machine: a hang-up, a limit,
        // the sysop's F9, a stop signal. What was played is kept as at the end of
        // play, so that hanging up neither loses a win nor undoes a loss. An
        // ending inside this save (a data file that cannot be written) goes on as
        // that ending: nothing here runs twice.
        finishPlay(door, state, PlayEnd::callEnding);
        throw;
    }
    finishPlay(door, state, PlayEnd::leftTheMachine);
}

}  // namespace zentar::game
