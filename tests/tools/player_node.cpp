// A node for the multi-process player-file tests: waits until START_FILE exists,
// then for each NAME finds or appends the caller in PLAYERS_FILE and saves the
// record back once, and prints "INDEX NAME" a line. Exit code 0 when all went
// through, 1 when the program was ended by a data-file error (its message on
// standard error).
//
//   player_node PLAYERS_FILE START_FILE NAME...

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "platform/clock.hpp"
#include "records/player_file.hpp"
#include "support/file_access.hpp"
#include "support/program_end.hpp"

int main(int argc, char** argv) {
    using namespace zentar;
    if (argc < 3) return 2;
    const std::string playersFile = argv[1];
    while (access(argv[2], F_OK) != 0)
        usleep(1000);
    platform::SystemClock clock;
    support::FileAccess files{clock};
    try {
        for (int a = 3; a < argc; ++a) {
            records::PlayerRecord player;
            const std::uint32_t index =
                records::loadPlayer(files, argv[a], {}, clock.today(), player, playersFile);
            player.money += 1;
            records::savePlayer(files, index, clock.today(), player, playersFile);
            std::cout << index << ' ' << argv[a] << '\n';
        }
    } catch (const support::ProgramEnd&) {
        return 1;
    }
    return 0;
}
