// A node for the multi-process MACHINE.DAT tests. Waits until START_FILE exists,
// then, with MACHINE_FILE's directory as its data directory:
//   save   saves the two tables of machineNodeTable in turn, as the sysop's save
//          does, a millisecond apart, for MILLISECONDS, then creates DONE_FILE and prints "saved
//          N";
//   start  loads the table as a starting node does, again and again until
//          DONE_FILE exists (and once more after), and prints "read N odd M": how
//          many loads, and how many gave neither of the two tables.
//
//   machine_node save|start MACHINE_FILE START_FILE DONE_FILE [MILLISECONDS]

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "game/machine_file.hpp"
#include "machine_node_tables.hpp"
#include "platform/clock.hpp"
#include "support/file_access.hpp"
#include "support/program_end.hpp"

namespace {

using namespace zentar;

bool exists(const char* path) {
    return access(path, F_OK) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) return 2;
    const std::string mode = argv[1];
    while (!exists(argv[3]))
        usleep(1000);
    const std::filesystem::path machineFile = std::filesystem::absolute(argv[2]);
    std::filesystem::current_path(machineFile.parent_path());
    const std::string name = machineFile.filename().string();
    platform::SystemClock clock;
    support::FileAccess files{clock};
    try {
        if (mode == "save") {
            const auto until = std::chrono::steady_clock::now() +
                               std::chrono::milliseconds(argc > 5 ? std::atoi(argv[5]) : 1000);
            int saves = 0;
            while (std::chrono::steady_clock::now() < until) {
                game::writeMachineFile(files, test_tools::machineNodeTable(saves++ % 2), name);
                usleep(1000);  // a moment between saves in which a starting node gets in
            }
            std::ofstream(argv[4]) << "done";
            std::cout << "saved " << saves << '\n';
            return 0;
        }
        int reads = 0;
        int odd = 0;
        for (bool last = false; !last;) {
            last = exists(argv[4]);
            game::MachineTable machine;
            game::loadMachineTable(files, machine, name);
            ++reads;
            if (machine != test_tools::machineNodeTable(0) &&
                machine != test_tools::machineNodeTable(1))
                ++odd;
        }
        std::cout << "read " << reads << " odd " << odd << '\n';
    } catch (const support::ProgramEnd&) {
        return 1;
    }
    return 0;
}
