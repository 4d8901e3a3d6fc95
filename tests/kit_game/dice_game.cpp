// A second game on the door kit alone (linked against the door's library and
// the layers below it, never the slot machine's): a die rolled at each key. It
// registers an option of its own, --rules, which the kit passes on without
// knowing it; the slot machine's --odds means nothing here.
//   r  rolls the die (1 to 6 in turn)     q  a normal end (the game returns)

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "door/door.hpp"

using namespace zentar;

namespace {

constexpr std::string_view kRulesOption = "--rules";
constexpr std::string_view kOptions[] = {kRulesOption};

void game(door::Door& d) {
    d.call.programTitle = "Dice";
    door::Output& out = d.out;
    door::clearScreen(out);
    door::writeLine(out, "Dice for " + d.call.firstName);
    int face = 0;
    for (;;) {
        const char c = door::readKey(d);
        if (c == 'q') {
            door::writeLine(out, "bye");
            return;
        }
        if (c == 'r') {
            face = face % 6 + 1;
            door::writeLine(out, "rolled " + std::to_string(face));
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    door::CommandLine commandLine = door::parseCommandLine(argc, argv, kOptions);
    if (!commandLine.unknownOption.empty()) {
        std::fprintf(stderr, "dice: unknown option '%s'\n", commandLine.unknownOption.c_str());
        return 2;
    }
    if (commandLine.has(kRulesOption)) {
        std::printf("Roll the die; a six wins.\n");
        return 0;
    }
    return door::runDoor(std::move(commandLine), game);
}
