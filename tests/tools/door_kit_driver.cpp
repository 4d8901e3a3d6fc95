// A stand-in for the game: starts the door kit through runDoor, writes a few texts
// in colour, then reads keys with readKey and shows each as "key 65". Keys that act:
//   q  a normal end (the game returns)      e  endProgram(3)
//   r  a run-time error (DOS error 5)       c  clearScreen
//   #  a fault of the program (an exception the game does not catch)
// Everything else the kit handles itself (sysop keys, limits, signals). With
// DRIVER_TITLE set, that is the program title on the status line.

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "door/door.hpp"
#include "support/program_end.hpp"

using namespace zentar;

namespace {

void game(door::Door& d) {
    const char* title = std::getenv("DRIVER_TITLE");
    d.call.programTitle = title != nullptr ? title : "Door Kit Driver";
    door::Output& out = d.out;
    door::clearScreen(out);
    door::setColor(out, 14, 1);
    door::writeLine(out, "Door kit driver");
    door::setColor(out, 10, 0);
    door::writeText(out, "Hello, ");
    door::writeLine(out, d.call.firstName);
    door::setColor(out, 7, 0);
    door::writeLine(out, "ready");
    for (;;) {
        const char c = door::readKey(d);
        door::writeLine(out, "key " + std::to_string(static_cast<unsigned char>(c)));
        switch (c) {
            case 'q':
                door::writeLine(out, "bye");
                return;
            case 'e':
                support::endProgram(3);
            case 'r':
                support::runTimeError(5, "PLAYERS.DAT");
            case 'c':
                door::clearScreen(out);
                break;
            case '#':
                throw std::logic_error("the driver's deliberate fault");
            default:
                break;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    return door::runDoor(argc, argv, game);
}
