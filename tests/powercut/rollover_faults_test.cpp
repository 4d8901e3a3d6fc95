// A call that rolls the cycle over, killed (SIGKILL) or refused (EIO; ENOSPC for
// the calls that write) at each of its system calls in turn: after the next call
// CYCLE.DAT names the finished cycle's winner with the right amount, every player
// who had nothing has the starting stake, and the bulletins are the new cycle's,
// exactly as a rollover that nothing cut short leaves them.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "helpers/file_bytes.hpp"
#include "helpers/program_ending.hpp"
#include "helpers/temp_dir.hpp"
#include "powercut/call_paths.hpp"
#include "powercut/power_cut_disk.hpp"
#include "records/cycle_record.hpp"
#include "records/player_record.hpp"
#include "records/standings.hpp"

namespace zentar::powercut {
namespace {

namespace fs = std::filesystem;

enum class Fault { kill, eio, enospc };

const char* faultName(Fault f) {
    switch (f) {
        case Fault::kill:
            return "killed at";
        case Fault::eio:
            return "EIO from";
        case Fault::enospc:
            return "ENOSPC from";
    }
    return "";
}

// The kernel's calls, counted; the one numbered `at` kills the process or fails.
// Syncs are left out: a kill leaves the page cache whole.
class FaultAt : public platform::SystemCalls {
  public:
    FaultAt(long at, Fault fault) : at_(at), fault_(fault) {}

    long calls = 0;

    int open(const char* p, int f, mode_t m) override {
        return hit(false) ? -1 : SystemCalls::open(p, f, m);
    }
    int close(int fd) override {
        return hit(false) ? (SystemCalls::close(fd), -1) : SystemCalls::close(fd);
    }
    ssize_t read(int fd, void* b, size_t n) override {
        return hit(false) ? -1 : SystemCalls::read(fd, b, n);
    }
    ssize_t write(int fd, const void* b, size_t n) override {
        return hit(true) ? -1 : SystemCalls::write(fd, b, n);
    }
    off_t lseek(int fd, off_t o, int w) override {
        return hit(false) ? -1 : SystemCalls::lseek(fd, o, w);
    }
    int ftruncate(int fd, off_t l) override {
        return hit(true) ? -1 : SystemCalls::ftruncate(fd, l);
    }
    int fallocate(int fd, int m, off_t o, off_t l) override {
        return hit(true) ? -1 : SystemCalls::fallocate(fd, m, o, l);
    }
    int fdatasync(int) override { return hit(true) ? -1 : 0; }
    int fsync(int) override { return hit(true) ? -1 : 0; }
    int fstat(int fd, struct stat* i) override {
        return hit(false) ? -1 : SystemCalls::fstat(fd, i);
    }
    int stat(const char* p, struct stat* i) override {
        return hit(false) ? -1 : SystemCalls::stat(p, i);
    }
    int fcntlLock(int fd, int c, struct flock* l) override {
        return hit(false) ? -1 : SystemCalls::fcntlLock(fd, c, l);
    }
    int fcntlInt(int fd, int c, int a) override {
        return hit(false) ? -1 : SystemCalls::fcntlInt(fd, c, a);
    }

  private:
    // Whether this call fails; a kill never returns.
    bool hit(bool writes) {
        if (++calls != at_) return false;
        if (fault_ == Fault::kill) ::kill(::getpid(), SIGKILL);
        if (fault_ == Fault::enospc && !writes) return false;
        errno = fault_ == Fault::enospc ? ENOSPC : EIO;
        return true;
    }

    long at_;
    Fault fault_;
};

constexpr const char* kDataFiles[] = {"CYCLE.DAT", "PLAYERS.DAT", "SLOTS.BBS", "SLOTS.ANS"};

struct Rollover {
    std::uint16_t cycleLength;
    int daysLater;
};

void PrintTo(const Rollover& r, std::ostream* out) {
    *out << "cycle length " << r.cycleLength;
}

// The directory of the earlier calls, with the clock moved to the rollover's day.
void setUp(const fs::path& dir, World& w, const Rollover& r) {
    InDirectory in(dir);
    WithoutSyncs quiet;
    platform::ScopedSystemCalls install(quiet);
    earlierCalls(w.world);
    w.clock.set(daysAfterEarlierCalls(r.daysLater), {10, 0, 0, 0});
}

// Runs the rollover call in a child process with `calls` installed, to its end
// or its death.
void callInChild(const fs::path& dir, World& w, const Rollover& r, FaultAt& calls) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        fs::current_path(dir);
        platform::ScopedSystemCalls install(calls);
        helpers::endingOf([&] { logOn(w.world, "Bob", r.cycleLength); });
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
}

// What the next call leaves: the data files after its start.
std::string nextCall(const fs::path& dir, World& w, const Rollover& r,
                     std::optional<support::ProgramEnd>& ended) {
    InDirectory in(dir);
    WithoutSyncs quiet;
    platform::ScopedSystemCalls install(quiet);
    ended = helpers::endingOf([&] { logOn(w.world, "Cy", r.cycleLength); });
    std::string all;
    for (const char* name : kDataFiles)
        all +=
            std::string(name) + "\n" + (fs::exists(name) ? helpers::readBytes(name) : "-") + "\n";
    return all;
}

class RolloverFaults : public ::testing::TestWithParam<Rollover> {};

TEST_P(RolloverFaults, EverySystemCallKilledOrRefusedLeavesTheNewCycleAfterTheNextCall) {
    const Rollover r = GetParam();
    // The rollover that nothing cut short, and the calls it makes.
    std::string expected;
    long callCount = 0;
    std::vector<std::string> callNames;
    {
        helpers::TempDir dir;
        World w;
        setUp(dir.path(), w, r);
        {
            InDirectory in(dir.path());
            PowerCutDisk watched(dir.path());
            {
                platform::ScopedSystemCalls install(watched);
                ASSERT_FALSE(helpers::endingOf([&] { logOn(w.world, "Bob", r.cycleLength); }));
            }
            for (const DiskEvent& event : watched.events())
                callNames.push_back(event.call);
            callCount = static_cast<long>(callNames.size());
        }
        std::optional<support::ProgramEnd> ended;
        expected = nextCall(dir.path(), w, r, ended);
        ASSERT_FALSE(ended);
        // The new cycle names the old standings' leader, Cy with 9100, and Bob,
        // who had nothing, has the stake again.
        records::CycleRecord cycle;
        {
            InDirectory in(dir.path());
            const std::string bytes = helpers::readBytes("CYCLE.DAT");
            ASSERT_EQ(bytes.size(), records::kCycleRecordSize);
            records::CycleRecordBytes raw{};
            std::copy(bytes.begin(), bytes.end(), raw.begin());
            ASSERT_TRUE(records::decodeCycleRecord(raw, cycle));
            const std::string players = helpers::readBytes("PLAYERS.DAT");
            records::PlayerRecord bob;
            records::PlayerRecordBytes bobBytes{};
            std::copy_n(players.begin() + records::kPlayerRecordSize, records::kPlayerRecordSize,
                        bobBytes.begin());
            ASSERT_TRUE(records::decodePlayerRecord(bobBytes, bob));
            EXPECT_EQ(bob.name, "Bob");
            EXPECT_EQ(bob.money, kStake);
        }
        EXPECT_EQ(cycle.topName.substr(0, 2), "Cy");
        EXPECT_EQ(cycle.topAmount, 9100);
    }
    ASSERT_GT(callCount, 100);

    // Every case starts from the same directory, made once.
    Files earlier;
    {
        helpers::TempDir dir;
        World w;
        setUp(dir.path(), w, r);
        earlier = readFiles(dir.path());
    }
    const auto writes = [&](long at) {
        const std::string& call = callNames[static_cast<std::size_t>(at - 1)];
        for (const char* name : {"write(", "ftruncate(", "fallocate(", "fdatasync(", "fsync("})
            if (call.starts_with(name)) return true;
        return false;
    };
    int failures = 0;
    for (const Fault fault : {Fault::kill, Fault::eio, Fault::enospc}) {
        for (long at = 1; at <= callCount && failures < 3; ++at) {
            // ENOSPC is only a writing call's failure.
            if (fault == Fault::enospc && !writes(at)) continue;
            helpers::TempDir dir;
            writeFiles(dir.path(), earlier);
            World w;
            w.clock.set(daysAfterEarlierCalls(r.daysLater), {10, 0, 0, 0});
            FaultAt faulty(at, fault);
            callInChild(dir.path(), w, r, faulty);
            std::optional<support::ProgramEnd> ended;
            const std::string found = nextCall(dir.path(), w, r, ended);
            if (ended || found != expected) {
                ++failures;
                ADD_FAILURE() << faultName(fault) << " system call " << at << " of " << callCount
                              << ", " << callNames[static_cast<std::size_t>(at - 1)]
                              << ": the next call "
                              << (ended ? support::runTimeErrorLine(*ended) + " / exit " +
                                              std::to_string(ended->exitCode)
                                        : "left other files:\n" + found);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(CycleLengths, RolloverFaults,
                         ::testing::Values(Rollover{7, 9}, Rollover{0, 1}),
                         [](const ::testing::TestParamInfo<Rollover>& info) {
                             return "Length" + std::to_string(info.param.cycleLength);
                         });

}  // namespace
}  // namespace zentar::powercut
