#include "game/game_startup.hpp"
#include "platform/ascii.hpp"

#include <string>

#include "game/machine_file.hpp"
#include "game/main_menu.hpp"
#include "game/main_menu_screen.hpp"
#include "platform/pc_colors.hpp"
#include "records/cycle_file.hpp"
#include "records/cycle_rollover.hpp"
#include "records/day_number.hpp"
#include "records/player_file.hpp"
#include "records/time_bank.hpp"
#include "support/config_line.hpp"
#include "support/program_end.hpp"
#include "support/text_helpers.hpp"
#include "support/write_journal.hpp"

namespace zentar::game {

namespace {

std::uint16_t lineNumber16(std::string_view fileName, int line) {
    return static_cast<std::uint16_t>(support::textToInt(support::readConfigLine(fileName, line)));
}

std::uint16_t dayNumberOf(const records::RecordDate& date) {
    return records::dayNumber(date.day, date.month, date.year);
}

[[noreturn]] void refuseSecondNode(door::Door& door) {
    door::setColor(door.out, pc::kLightRed, pc::kBlack);
    door::writeLine(door.out, "");
    door::writeLine(door.out, kAlreadyPlayingLine);
    support::endProgram(0, "already playing on another node");
}

}  // namespace

void readPlayConfig(GameState& state) {
    const std::string_view file = state.configFileName;
    state.timePlayAllowed = platform::upperAscii(support::readConfigLine(file, 9)) == "TIME";
    state.maxTime = lineNumber16(file, 10);
    state.bulletinName = support::readConfigLine(file, 11);
    state.dailyTurns = lineNumber16(file, 7);
    state.startingMoney = support::textToInt(support::readConfigLine(file, 12));
    if (state.startingMoney <= 0) state.startingMoney = kDefaultStartingMoney;
    if (state.dailyTurns == 0) state.dailyTurns = kDefaultDailyTurns;
}

std::uint16_t readCycleLength(std::string_view configFileName) {
    return lineNumber16(configFileName, 8);
}

bool startGame(door::Door& door, GameState& state, const std::function<void()>& seed) {
    door::DoorCall& call = door.call;
    state.timeLeft = call.timeLimitMinutes;
    state.configFileName =
        door.commandLine.words.empty() ? std::string() : door.commandLine.words.front();
    if (!door.commandLine.dropPath.empty()) {
        // The directory the start-up took from --drop, without the separator it
        // added: the time bank's name is put after it with one of its own.
        std::string directory = call.dropFilePath;
        while (directory.size() > 1 && (directory.back() == '\\' || directory.back() == '/'))
            directory.pop_back();
        state.dropDirectory = directory;
    }
    state.timeBank = records::readTimeBank(door.files, state.configFileName, state.timeLeft,
                                           state.dropDirectory);
    call.programTitle = std::string(kProgramTitle);
    state.offersEditor = callerIsSysop(call);
    // What a call that died left in the journal is made first, so that every
    // file is read whole (write_journal.hpp).
    support::finishJournal(door.files);
    loadMachineTable(door.files, state.machine);
    if (!call.ansiEnabled && !askForAnsi(door)) return false;
    if (seed) seed();
    readPlayConfig(state);

    const platform::Date today = door.clock.today();
    records::loadCycle(door.files, today, state.cycle);
    state.cycleLength = readCycleLength(state.configFileName);
    state.playerIndex = records::loadPlayer(
        door.files, call.userName, {state.startingMoney, state.dailyTurns}, today, state.player);
    if (!state.playerHold.take(door.files, state.playerIndex, state.player)) refuseSecondNode(door);
    const std::uint16_t todayNumber = records::todayDayNumber(door.clock);
    records::refreshDailyTurns(state.player, dayNumberOf(state.player.lastPlayed), todayNumber,
                               state.dailyTurns);
    records::rollOverCycleIfEnded(door.files,
                                  {state.cycleLength, state.bulletinName, state.startingMoney},
                                  state.cycle, state.player);
    return true;
}

namespace {
// The minutes the caller won or lost, carried into the BBS's time bank.
void saveTimeBank(door::Door& door, const GameState& state) {
    records::writeTimeBank(door.files, state.configFileName, state.timeLeft, state.timeBank,
                           state.dropDirectory);
}
}  // namespace

void endGame(door::Door& door, GameState& state) {
    saveTimeBank(door, state);
    door::setColor(door.out, pc::kWhite, pc::kBlack);
    door::clearScreen(door.out);
}

void runGame(door::Door& door, platform::Random& random, const std::function<void()>& seed) {
    GameState state(random);
    const bool play = startGame(door, state, seed);
    try {
        if (play) runMainMenu(door, state);
    } catch (const support::ProgramEnd&) {
        // Every ending after the start-up (a hang-up, a limit, F9, a stop signal)
        // leaves the time bank as a normal exit does, so the minutes won or lost
        // are the BBS's too. An ending inside this write goes on as that ending.
        saveTimeBank(door, state);
        throw;
    }
    endGame(door, state);
}

void runGame(door::Door& door) {
    platform::SeededRandom random(0);
    runGame(door, random,
            [&] { random = platform::SeededRandom(platform::seedFromClock(door.clock)); });
}

}  // namespace zentar::game
