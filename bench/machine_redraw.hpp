#pragma once
// For the benchmarks of what the machine screen costs on the caller's line: the
// player they draw it for, and one full redraw as the play loop makes it.

#include "door/door.hpp"
#include "game/machine_screen.hpp"
#include "records/player_record.hpp"

namespace zentar::bench {

inline records::PlayerRecord samplePlayer() {
    records::PlayerRecord player;
    player.name = "Ann Lee";
    player.money = 12345;
    player.bet = 10;
    player.turnsLeft = 42;
    return player;
}

// The machine screen and its panel for `player`, flushed as before the wait for
// the next key.
inline void redrawMachine(door::Output& out, const records::PlayerRecord& player) {
    game::drawMachineScreen(out);
    game::drawStatusPanel(out, player, 57);
    door::flushOutput(out);
}

}  // namespace zentar::bench
