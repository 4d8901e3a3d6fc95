// A node for the crash tests: makes CALLS calls for the caller NAME on the data
// directory it is started in, each doing to the shared files what a door's call
// does: MACHINE.DAT, CYCLE.DAT and PLAYERS.DAT loaded (each created when missing),
// the end-of-cycle step (a cycle of 1 day, stake 5000, bulletins ZENTAR), a few
// pulls of random play, then the player saved and the standings updated. It
// starts once START_FILE exists, so that many nodes can be let go together.
//
//   call_node NAME CALLS START_FILE
//
// What the caller's screen would show goes to standard output, one line each,
// written before the next step begins:
//   shown MONEY      the balance after the start-up, and again after play
//   finished MONEY   the call is over: saved and in the standings
// A failure's console line is "message: ..."; the exit code is then 1.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "game/machine_file.hpp"
#include "platform/clock.hpp"
#include "records/cycle_file.hpp"
#include "records/cycle_rollover.hpp"
#include "records/player_file.hpp"
#include "records/standings_file.hpp"
#include "support/file_access.hpp"
#include "support/program_end.hpp"

namespace {

using namespace zentar;

constexpr std::int32_t kStake = 5000;
constexpr std::uint16_t kCycleLength = 1;
constexpr std::string_view kBulletins = "ZENTAR";

// The machine's clock with the sharing rule's retry pauses cut to a tenth: a
// crash run is about what the files hold after a kill, and its nodes would
// otherwise spend most of it asleep between retries. The retries still count
// to their limit, so a lock held for good still ends the call (after 6 s).
class ShortPauseClock final : public platform::Clock {
  public:
    platform::Date today() override { return real_.today(); }
    platform::TimeOfDay timeOfDay() override { return real_.timeOfDay(); }
    std::int64_t steadyMilliseconds() override { return real_.steadyMilliseconds(); }
    void pause(int milliseconds) override { real_.pause(milliseconds / 10); }
    bool isRealTime() const override { return true; }

  private:
    platform::SystemClock real_;
};

void show(const char* what, std::int32_t money) {
    std::printf("%s %d\n", what, static_cast<int>(money));
    std::fflush(stdout);
}

void call(support::FileAccess& files, platform::Clock& clock, const std::string& name,
          std::mt19937& random) {
    game::MachineTable machine;
    game::loadMachineTable(files, machine);
    const platform::Date today = clock.today();
    records::CycleRecord cycle;
    records::loadCycle(files, today, cycle);
    records::PlayerRecord player;
    const std::uint32_t index = records::loadPlayer(files, name, {kStake, 50}, today, player);
    records::rollOverCycleIfEnded(files, {kCycleLength, kBulletins, kStake}, cycle, player);
    show("shown", player.money);
    // Pulls of 10 that win a little more than they lose: the balance stays
    // above 0, so no stake reset can change it behind the caller's back.
    std::uniform_int_distribution<int> pull(-10, 30);
    for (int i = 0; i < 3; ++i)
        player.money += pull(random);
    show("shown", player.money);
    records::savePlayer(files, index, today, player);
    records::updateStandings(files, kBulletins, player, cycle, {});
    show("finished", player.money);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: call_node NAME CALLS START_FILE\n");
        return 2;
    }
    const std::string name = argv[1];
    const int calls = std::atoi(argv[2]);
    while (access(argv[3], F_OK) != 0)
        usleep(200);
    ShortPauseClock clock;
    support::FileAccess files{clock};
    files.localMessage = [](std::string_view line) {
        std::printf("message: %.*s\n", static_cast<int>(line.size()), line.data());
        std::fflush(stdout);
    };
    std::mt19937 random(static_cast<unsigned>(getpid()));
    try {
        for (int i = 0; i < calls; ++i)
            call(files, clock, name, random);
    } catch (const support::ProgramEnd& end) {
        if (end.runTimeError != 0)
            std::printf("message: %s\n", support::runTimeErrorLine(end).c_str());
        return 1;
    }
    return 0;
}
