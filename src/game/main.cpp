// The program: the door kit runs the call, the game plays it. With --attach PATH
// it is instead a sysop's console for a door running headless.

#include "door/attach_client.hpp"
#include "door/door.hpp"
#include "game/game_startup.hpp"

int main(int argc, char** argv) {
    if (const auto path = zentar::door::attachRequest(argc, argv)) {
        return zentar::door::attachConsole(*path);
    }
    return zentar::door::runDoor(argc, argv,
                                 [](zentar::door::Door& door) { zentar::game::runGame(door); });
}
