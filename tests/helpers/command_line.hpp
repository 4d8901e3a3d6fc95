#pragma once
// The door's command line parsed from words as a shell would hand them over.

#include <string>
#include <vector>

#include "door/door.hpp"
#include "game/program_commands.hpp"

namespace zentar::helpers {

// Parses `words` as the program's arguments (the program name is put in front),
// with the game's options registered as the program registers them.
inline door::CommandLine parseWords(std::vector<std::string> words) {
    words.insert(words.begin(), "zentar-slots");
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    return door::parseCommandLine(static_cast<int>(argv.size()), argv.data(), game::kGameOptions);
}

}  // namespace zentar::helpers
