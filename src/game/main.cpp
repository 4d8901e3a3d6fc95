// The program: the door kit runs the call, the game plays it.

#include "door/door.hpp"
#include "game/game_startup.hpp"

int main(int argc, char** argv) {
    return zentar::door::runDoor(argc, argv,
                                 [](zentar::door::Door& door) { zentar::game::runGame(door); });
}
