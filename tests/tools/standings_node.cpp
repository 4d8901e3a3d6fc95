// A node for the multi-process standings and rollover tests: one process that
// does what a door does to the shared files, in the directory it is started in.
//   update BASE NAME MONEY COUNT
//       waits for the end of its standard input (so that many nodes can be let
//       go at one moment), then puts NAME into the standings COUNT times, with
//       MONEY, MONEY + 1, ... Answers "done".
//   hold-standings BASE
//       takes the standings lock, answers "held", keeps it until a line (or the
//       end) arrives on standard input, answers "released".
//   take-turns BASE COUNT HOLDMS
//       waits for the end of its standard input, then COUNT times takes the
//       standings lock, appends "PID in" to the file TURNS, keeps the lock for
//       HOLDMS milliseconds, appends "PID out" and lets it go. Answers "done", or
//       "shared" (exit 1) when another process wrote to TURNS while it held the
//       lock.
//   rollover LENGTH BASE STAKE NAME [hold]
//       loads CYCLE.DAT and makes the start-up's end-of-cycle step for a caller
//       NAME with 0 points; answers "rolled" or "not rolled", then the caller's
//       money. It starts at the end of its standard input; with "hold" it first
//       takes the rollover lock, answers "held" and waits for a line on standard
//       input before testing.
//   update-killed BASE NAME MONEY SUFFIX BYTE
//       puts NAME into the standings with MONEY at once, and is killed (SIGKILL,
//       by itself) in the middle of it: when the writes to the file whose name
//       ends with SUFFIX (".TMP", ".LCK", ".BBS", ...) reach byte BYTE of what it
//       writes there, the bytes up to BYTE go to the file and the process dies.
//       Answers "done" when that never happened.
//   update-killed-call BASE NAME MONEY CALL
//       the same, killed at its system call numbered CALL (from 0, every kind
//       counted). Answers "done" when it made fewer calls.
// A message a failure writes goes to standard output as "message: ..."; the exit
// code is the program's.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "../helpers/numbered_calls.hpp"
#include "platform/clock.hpp"
#include "platform/dos_file.hpp"
#include "platform/dos_mode.hpp"
#include "platform/system_calls.hpp"
#include "records/cycle_rollover.hpp"
#include "records/standings_file.hpp"
#include "support/program_end.hpp"

namespace {

using namespace zentar;

void waitForLine() {
    std::string line;
    std::getline(std::cin, line);
}

void waitForEnd() {
    std::string line;
    while (std::getline(std::cin, line)) {
    }
}

int update(support::FileAccess& files, char** argv) {
    const std::string base = argv[2];
    records::PlayerRecord player;
    player.name = argv[3];
    const std::int32_t money = std::stoi(argv[4]);
    const int count = std::stoi(argv[5]);
    waitForEnd();
    records::CycleRecord cycle;
    cycle.topName = std::string(records::kNobodyYet);
    for (int i = 0; i < count; ++i) {
        player.money = money + i;
        records::updateStandings(files, base, player, cycle, {});
    }
    std::cout << "done" << std::endl;
    return 0;
}

// Writes through to the kernel, and kills the process once the writes to the
// file named with `suffix` reach `stopAt` bytes.
class KilledAtByte : public platform::SystemCalls {
  public:
    KilledAtByte(std::string suffix, std::size_t stopAt)
        : suffix_(std::move(suffix)), stopAt_(stopAt) {}
    ssize_t write(int fd, const void* buffer, size_t size) override {
        if (!isWatched(fd)) return SystemCalls::write(fd, buffer, size);
        if (written_ + size >= stopAt_) {
            if (stopAt_ > written_) SystemCalls::write(fd, buffer, stopAt_ - written_);
            ::kill(::getpid(), SIGKILL);
        }
        written_ += size;
        return SystemCalls::write(fd, buffer, size);
    }

  private:
    bool isWatched(int fd) const {
        char path[4096] = {};
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        const ssize_t n = ::readlink(link.c_str(), path, sizeof path - 1);
        const std::string name(path, n > 0 ? static_cast<std::size_t>(n) : 0);
        return name.size() >= suffix_.size() &&
               name.compare(name.size() - suffix_.size(), suffix_.size(), suffix_) == 0;
    }

    std::string suffix_;
    std::size_t stopAt_;
    std::size_t written_ = 0;
};

// Puts NAME (argv[3]) with MONEY (argv[4]) into the standings of BASE (argv[2])
// through `calls`, which kill the process somewhere in it.
int updateKilledBy(support::FileAccess& files, char** argv, platform::SystemCalls& calls) {
    records::PlayerRecord player;
    player.name = argv[3];
    player.money = std::stoi(argv[4]);
    records::CycleRecord cycle;
    cycle.topName = std::string(records::kNobodyYet);
    {
        const platform::ScopedSystemCalls install(calls);
        records::updateStandings(files, argv[2], player, cycle, {});
    }
    std::cout << "done" << std::endl;
    return 0;
}

int updateKilled(support::FileAccess& files, char** argv) {
    KilledAtByte calls(argv[5], std::stoul(argv[6]));
    return updateKilledBy(files, argv, calls);
}

int updateKilledAtCall(support::FileAccess& files, char** argv) {
    helpers::NumberedCalls calls(std::stoul(argv[5]), 0);
    return updateKilledBy(files, argv, calls);
}

int holdStandings(support::FileAccess& files, char** argv) {
    {
        const records::StandingsLock held(files, argv[2]);
        std::cout << "held" << std::endl;
        waitForLine();
    }
    std::cout << "released" << std::endl;
    return 0;
}

// The size of TURNS after `text` is appended to it.
off_t appendTurn(int fd, const std::string& text) {
    if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::exit(5);
    struct stat info {};
    ::fstat(fd, &info);
    return info.st_size;
}

int takeTurns(support::FileAccess& files, char** argv) {
    const int count = std::stoi(argv[3]);
    const int holdMs = std::stoi(argv[4]);
    const int turns = ::open("TURNS", O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (turns < 0) return 5;
    const std::string pid = std::to_string(::getpid());
    waitForEnd();
    for (int i = 0; i < count; ++i) {
        const records::StandingsLock held(files, argv[2]);
        const off_t in = appendTurn(turns, pid + " in\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
        struct stat info {};
        ::fstat(turns, &info);
        if (info.st_size != in) {
            std::cout << "shared" << std::endl;
            return 1;
        }
        appendTurn(turns, pid + " out\n");
    }
    std::cout << "done" << std::endl;
    return 0;
}

int rollover(support::FileAccess& files, int argc, char** argv) {
    records::CycleSettings settings;
    settings.cycleLength = static_cast<std::uint16_t>(std::stoi(argv[2]));
    settings.bulletinName = argv[3];
    settings.startingMoney = std::stoi(argv[4]);
    records::PlayerRecord caller;
    caller.name = argv[5];
    const bool hold = argc > 6 && std::string(argv[6]) == "hold";
    if (!hold) waitForEnd();

    std::string bytes;
    if (!platform::readWholeFile("CYCLE.DAT", platform::kAccessRead | platform::kDenyNone, bytes)
             .ok()) {
        std::cout << "no CYCLE.DAT" << std::endl;
        return 1;
    }
    records::CycleRecord cycle;
    records::decodeCycleRecord({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
                               cycle);

    bool rolled = false;
    if (hold) {
        const records::CycleRolloverLock held(files);
        std::cout << "held" << std::endl;
        waitForLine();
        rolled = records::rollOverCycleIfEnded(files, held, settings, cycle, caller);
    } else {
        rolled = records::rollOverCycleIfEnded(files, settings, cycle, caller);
    }
    std::cout << (rolled ? "rolled" : "not rolled") << std::endl;
    std::cout << caller.money << std::endl;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    platform::SystemClock clock;
    support::FileAccess files{clock};
    files.localMessage = [](std::string_view line) {
        std::cout << "message: " << line << std::endl;
    };
    const std::string command = argc > 1 ? argv[1] : "";
    try {
        if (command == "update" && argc == 6) return update(files, argv);
        if (command == "hold-standings" && argc == 3) return holdStandings(files, argv);
        if (command == "update-killed" && argc == 7) return updateKilled(files, argv);
        if (command == "update-killed-call" && argc == 6) return updateKilledAtCall(files, argv);
        if (command == "take-turns" && argc == 5) return takeTurns(files, argv);
        if (command == "rollover" && argc >= 6) return rollover(files, argc, argv);
    } catch (const support::ProgramEnd& end) {
        if (end.runTimeError != 0) std::cout << support::runTimeErrorLine(end) << std::endl;
        return end.exitCode == 0 ? 3 : end.exitCode;
    }
    std::cerr << "usage: standings_node update|hold-standings|take-turns|rollover ...\n";
    return 2;
}
