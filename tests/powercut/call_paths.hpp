#pragma once
// The call paths that write the data directory, as the door's start-up, play and
// endings make them, each in steps, with what the next call does first (its
// recovery) and what it must find after a power cut anywhere in them.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.hpp"
#include "platform/system_calls.hpp"
#include "support/file_access.hpp"
#include "testing/manual_clock.hpp"

namespace zentar::powercut {

inline constexpr const char* kBulletinBase = "SLOTS";
inline constexpr std::int32_t kStake = 1000;

// What every step and recovery works with: run in the data directory as the
// current directory.
struct CallWorld {
    test::ManualClock& clock;
    support::FileAccess& files;
};

// A clock and the shared files for one run of a call, console lines dropped.
struct World {
    test::ManualClock clock{platform::Date{2026, 3, 1, 0}, platform::TimeOfDay{10, 0, 0, 0}};
    support::FileAccess files{clock, support::kInitialOpenMode, [](std::string_view) {}};
    CallWorld world{clock, files};
};

// The kernel's calls with the syncs left out, where what is on the disk does not
// matter (a kill leaves the page cache whole) or is the model's business.
class WithoutSyncs : public platform::SystemCalls {
  public:
    int fdatasync(int) override { return 0; }
    int fsync(int) override { return 0; }
};

// The same after a power cut: the machine has started again, so the kernel's
// boot id is another one (what the standings trust only within one boot).
class AfterPowerCut : public WithoutSyncs {
  public:
    explicit AfterPowerCut(std::filesystem::path bootIdFile) : bootIdFile_(std::move(bootIdFile)) {}
    int open(const char* path, int flags, mode_t mode) override {
        if (std::string_view(path) == "/proc/sys/kernel/random/boot_id")
            return SystemCalls::open(bootIdFile_.c_str(), flags, mode);
        return SystemCalls::open(path, flags, mode);
    }

  private:
    std::filesystem::path bootIdFile_;
};

// The current directory for the life of the object.
class InDirectory {
  public:
    explicit InDirectory(const std::filesystem::path& dir) { std::filesystem::current_path(dir); }
    ~InDirectory() { std::filesystem::current_path(previous_); }
    InDirectory(const InDirectory&) = delete;
    InDirectory& operator=(const InDirectory&) = delete;

  private:
    std::filesystem::path previous_ = std::filesystem::current_path();
};

struct CallStep {
    std::string name;
    std::function<void(CallWorld&)> run;
};

struct CallPath {
    std::string name;
    // Makes the directory as earlier calls left it (run without any cut).
    std::function<void(CallWorld&)> setUp;
    // Set after setUp, before the steps: the day of the call.
    platform::Date today;
    std::vector<CallStep> steps;
    // The next call's start, which must find the files whole.
    std::function<void(CallWorld&)> recover;
    // Files that must all come from the same moment (the state before a step or
    // after it); PLAYERS.DAT outside a group is judged record by record.
    std::vector<std::vector<std::string>> groups;
    // Whether a cut inside step `k` (from 1) may leave the state before it: false
    // where the recovery finishes the step (a rollover, which the next call makes
    // again when it finds the old cycle).
    std::function<bool(std::size_t)> mayLeaveBefore = [](std::size_t) { return true; };
};

std::vector<CallPath> callPaths();

// The directory after four callers' calls on 1 March 2026 (the clock's day), one
// of whom ended broke, with the BBS's time bank beside it.
void earlierCalls(CallWorld& w);
// The day `days` after those calls.
platform::Date daysAfterEarlierCalls(int days);
// A call's start as the door makes it: the journal finished, the time bank read,
// the machine, the cycle and `name` loaded, the cycle rolled over when it ended.
void logOn(CallWorld& w, const std::string& name, std::uint16_t cycleLength);

// A path shows as its name in a test's output.
inline void PrintTo(const CallPath& path, std::ostream* out) {
    *out << path.name;
}

}  // namespace zentar::powercut
