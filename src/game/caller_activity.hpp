#pragma once
// Tells the door what the caller is doing and what they have, for a sysop who
// lists the doors of a many-node board (door::CallerActivity).

#include <string_view>

#include "door/door.hpp"
#include "game/game_state.hpp"

namespace zentar::game {

inline void tellActivity(door::Door& door, const GameState& state, std::string_view doing) {
    door.activity.doing = std::string(doing);
    door.activity.balance = state.player.money;
}

}  // namespace zentar::game
