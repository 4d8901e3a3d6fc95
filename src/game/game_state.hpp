#pragma once
// The game's one record for a run: the machine in use, the caller's player record,
// the play cycle, the minutes the game keeps, the configured values and the flags of
// the menu and the play loop. The start-up fills it; the menu and the play loop work
// on it. There is one per run; every test builds a fresh one.

#include <cstdint>
#include <optional>
#include <string>

#include "game/machine_table.hpp"
#include "platform/random.hpp"
#include "records/cycle_record.hpp"
#include "records/player_hold.hpp"
#include "records/player_record.hpp"
#include "records/time_bank.hpp"

namespace zentar::game {

inline constexpr std::string_view kProgramTitle = "Zentar Slot Machine v3.0";

struct GameState {
    // `reels` becomes `random`, the generator that draws the reels (borrowed: the
    // seeded generator of the real run, a scripted one in tests).
    explicit GameState(platform::Random& reels) : random(reels) {}

    platform::Random& random;

    MachineTable machine;
    // What the time bank read at start-up gave (whether DOORS.TMP was there, and
    // its value minus the minutes left then); handed back at exit.
    records::TimeBankStart timeBank;
    // The caller's minutes left as the game keeps them: the call's limit at
    // start-up, recomputed at each pull. The menu's checks and the time bank write
    // use the value as last computed.
    std::int16_t timeLeft = 0;
    std::uint16_t maxTime = 0;     // configuration line 10
    bool timePlayAllowed = false;  // configuration line 9 reads "TIME"
    records::CycleRecord cycle;
    records::PlayerRecord player;
    // Where `player` lies in PLAYERS.DAT (what loadPlayer found); savePlayer writes
    // it back there.
    std::uint32_t playerIndex = 0;
    // The caller's record held for this call, from the start-up to the end of the
    // run (records/player_hold.hpp).
    records::PlayerHold playerHold;

    bool awaitingMenuKey = false;  // the main menu reads keys while true
    bool menuOpen = true;          // the main menu runs while true
    bool playing = false;          // the play loop runs while true

    std::string bulletinName;  // configuration line 11: the standings' base name
    // The result of the last pull; also where a typed bet is read into.
    std::int32_t lastWin = 0;
    std::uint16_t dailyTurns = 0;    // configuration line 7
    std::uint16_t cycleLength = 0;   // configuration line 8
    std::int32_t startingMoney = 0;  // configuration line 12
    std::string configFileName;      // word 1 of the command line
    // The drop file's directory when --drop names it, in place of configuration
    // line 2 (where the time bank is looked for); empty: line 2 counts.
    std::optional<std::string> dropDirectory;
    char lastKey = 0;  // the key the menu or the play loop read last
    // The menu offers the machine's editor: the caller is the sysop.
    bool offersEditor = false;
};

}  // namespace zentar::game
