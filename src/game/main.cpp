// The program: a command of its own when the command line asks for one (usage,
// version, odds report); with --attach PATH a sysop's console for a door running
// headless; otherwise the door kit runs the call and the game plays it.

#include "door/attach_client.hpp"
#include "door/door.hpp"
#include "door/door_files.hpp"
#include "game/game_startup.hpp"
#include "game/program_commands.hpp"
#include "support/file_access.hpp"

int main(int argc, char** argv) {
    using namespace zentar;
    if (const auto command = door::attachRequest(argc, argv)) {
        return door::runAttachCommand(*command);
    }
    door::CommandLine commandLine = door::parseCommandLine(argc, argv, game::kGameOptions);
    if (const auto outcome = game::programCommand(commandLine, door::readDiskFile)) {
        support::writeToStandardOutput(outcome->standardOutput);
        support::writeToStandardError(outcome->standardError);
        return outcome->exitCode;
    }
    return door::runDoor(std::move(commandLine), [](door::Door& door) { game::runGame(door); });
}
