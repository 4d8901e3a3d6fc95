// A node for the multi-process cycle tests: waits until START_FILE exists, loads
// the cycle from CYCLE_FILE and, when a cycle of LENGTH days has ended, rolls it
// over the way the start-up does: under the rollover lock, test again on the
// record read under the lock, and only then "roll over" (append one line to
// LOG_FILE, take a moment, write the new cycle). Prints "rolled" or "kept".
// CYCLE_FILE's directory becomes the working directory, as a data directory.
//
//   cycle_node CYCLE_FILE START_FILE LENGTH LOG_FILE

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "platform/clock.hpp"
#include "records/cycle_file.hpp"
#include "records/cycle_rollover.hpp"
#include "records/day_number.hpp"
#include "support/file_access.hpp"
#include "support/program_end.hpp"

namespace {

using namespace zentar;

bool ended(const records::CycleRecord& cycle, platform::Clock& clock, std::uint16_t length) {
    return records::cycleHasEnded(
        records::dayNumber(cycle.startDate.day, cycle.startDate.month, cycle.startDate.year),
        records::todayDayNumber(clock), length);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    while (access(argv[2], F_OK) != 0)
        usleep(1000);
    const auto length = static_cast<std::uint16_t>(std::atoi(argv[3]));
    const std::filesystem::path cycleFile = std::filesystem::absolute(argv[1]);
    std::filesystem::current_path(cycleFile.parent_path());
    platform::SystemClock clock;
    support::FileAccess files{clock};
    try {
        records::CycleRecord cycle;
        records::loadCycle(files, clock.today(), cycle, cycleFile.filename().string());
        bool rolled = false;
        if (ended(cycle, clock, length)) {
            const records::CycleRolloverLock held(files);
            cycle = held.readCycle();
            if (ended(cycle, clock, length)) {
                std::ofstream(argv[4], std::ios::app) << getpid() << '\n';
                usleep(200'000);  // the bulletins and the stakes would be rewritten here
                cycle.startDate = records::recordDate(clock.today());
                cycle.topName = "Rolled by " + std::to_string(getpid());
                records::writeCycle(files, cycle, cycleFile.filename().string());
                rolled = true;
            }
        }
        std::cout << (rolled ? "rolled" : "kept") << '\n';
    } catch (const support::ProgramEnd&) {
        return 1;
    }
    return 0;
}
