// Nodes killed with SIGKILL at a random moment of their work on the shared files:
// the first creation of every file, the save, the standings merge and copy, and
// the end-of-cycle rollover with its prune of the bulletins. Each run starts one
// victim node, which makes call after call, and up to eight other nodes making
// one to three calls each on the same data directory; the victim is killed after
// a random few milliseconds, the others finish, and then one more caller plays a
// call on what was left. After that the files must hold:
// - PLAYERS.DAT: a whole number of records, each name once, every node's balance
//   the last one it showed or the one before (the victim may die before its save);
// - both bulletins well formed and paired, every player once, every caller who
//   finished a call on the line with that call's amount;
// - CYCLE.DAT: one whole record.
// ZENTAR_CRASH_RUNS sets the number of runs (50 here, 1000 in `make soak`),
// ZENTAR_CRASH_SEED the first run's seed, printed with every failure, and
// ZENTAR_CRASH_ALL=1 goes on after a failing run (to see every kind of failure).

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "helpers/file_bytes.hpp"
#include "helpers/temp_dir.hpp"
#include "platform/clock.hpp"
#include "records/cycle_record.hpp"
#include "records/player_record.hpp"
#include "records/standings.hpp"
#include "records/standings_layout.hpp"

namespace zentar::helpers {
namespace {

namespace fs = std::filesystem;

constexpr std::int32_t kStake = 5000;  // as call_node gives a newcomer
constexpr int kMaxOthers = 8;
constexpr int kMaxKillDelayUs = 12'000;
constexpr std::size_t kFirstPlayerLine = 8;

int envNumber(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::atoi(value) : fallback;
}

// One call_node process; what it writes goes to a file beside the data directory.
class CallNode {
  public:
    CallNode(const fs::path& dataDir, const fs::path& output, const std::string& name, int calls,
             const fs::path& startFile)
        : name_(name), output_(output) {
        std::string program = ZENTAR_TOOLS_DIR "/call_node";
        std::vector<std::string> args = {program, name, std::to_string(calls), startFile.string()};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string dir = dataDir.string();
        const std::string out = output.string();
        // Emptied here, not only in the child: a node killed before it runs
        // must not leave the last run's lines to be read as its own.
        writeBytes(out, "");
        pid_ = fork();
        if (pid_ == 0) {
            const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || dup2(fd, 1) < 0 || chdir(dir.c_str()) != 0) _exit(126);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }
    ~CallNode() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    CallNode(const CallNode&) = delete;
    CallNode& operator=(const CallNode&) = delete;

    void kill() { ::kill(pid_, SIGKILL); }
    // The exit code, 128 + the signal for a killed node; empty after `timeoutMs`.
    std::optional<int> wait(int timeoutMs) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (pid_ > 0) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return exitCode_;
    }

    const std::string& name() const { return name_; }
    std::string output() const { return readBytes(output_.string()); }
    // The balances the node showed, and those of the calls it finished, in order.
    std::vector<std::int32_t> values(const std::string& what) const {
        std::vector<std::int32_t> found;
        std::istringstream lines(output());
        std::string word;
        std::int32_t money = 0;
        for (std::string line; std::getline(lines, line);) {
            std::istringstream fields(line);
            if (fields >> word >> money && word == what) found.push_back(money);
        }
        return found;
    }

  private:
    std::string name_;
    fs::path output_;
    pid_t pid_ = -1;
    int exitCode_ = -1;
};

std::span<const std::uint8_t> bytesOf(const std::string& data) {
    return {reinterpret_cast<const std::uint8_t*>(data.data()), data.size()};
}

enum class Start { empty, played, cycleEnded };

const char* startName(Start s) {
    switch (s) {
        case Start::empty:
            return "empty directory";
        case Start::played:
            return "files of earlier calls";
        case Start::cycleEnded:
            return "files of earlier calls, cycle ended";
    }
    return "";
}

class KillDuringWrites : public ::testing::Test {
  protected:
    // Plays one call of each earlier caller into `dir`.
    void playEarlierCalls(const fs::path& dir) {
        writeBytes(scratch.file("go").string(), "");
        for (const char* name : {"Early Ann", "Early Bob", "Early Bo"}) {
            CallNode node(dir, scratch.file("early.out"), name, 1, scratch.file("go"));
            ASSERT_EQ(node.wait(20'000), 0) << node.output();
        }
    }

    // The cycle in `dir` made to have begun ten days ago: the next start-up rolls
    // it over.
    static void endCycle(const fs::path& dir) {
        const std::string path = (dir / "CYCLE.DAT").string();
        records::CycleRecord cycle;
        ASSERT_TRUE(records::decodeCycleRecord(bytesOf(readBytes(path)), cycle));
        cycle.startDate.day = 1;
        cycle.startDate.month = 1;
        cycle.startDate.year = 2000;
        const auto bytes = records::encodeCycleRecord(cycle);
        writeBytes(path, std::string(bytes.begin(), bytes.end()));
    }

    // The files as the invariants require them; `victim` is nodes[0].
    void checkFiles(const fs::path& dir, const std::vector<std::unique_ptr<CallNode>>& nodes) {
        const std::string players = readBytes((dir / "PLAYERS.DAT").string());
        ASSERT_EQ(players.size() % records::kPlayerRecordSize, 0u) << "a torn player record";
        std::map<std::string, records::PlayerRecord> stored;
        for (std::size_t at = 0; at < players.size(); at += records::kPlayerRecordSize) {
            records::PlayerRecord record;
            ASSERT_TRUE(records::decodePlayerRecord(bytesOf(players.substr(at)), record));
            EXPECT_TRUE(stored.emplace(record.name, record).second)
                << "two records for " << record.name;
        }

        const std::string cycle = readBytes((dir / "CYCLE.DAT").string());
        EXPECT_EQ(cycle.size(), records::kCycleRecordSize) << "CYCLE.DAT whole";

        const std::vector<std::string> ascii =
            records::bulletinLines(readBytes((dir / "ZENTAR.BBS").string()));
        const std::vector<std::string> ansi =
            records::bulletinLines(readBytes((dir / "ZENTAR.ANS").string()));
        const std::string asciiText = readBytes((dir / "ZENTAR.BBS").string());
        ASSERT_GE(ascii.size(), kFirstPlayerLine + 2) << "ASCII bulletin cut short:\n" << asciiText;
        ASSERT_EQ(ansi.size(), ascii.size()) << "bulletins not paired:\n" << asciiText;
        EXPECT_EQ(ascii.front(), records::kClsLine);
        EXPECT_EQ(ascii[ascii.size() - 2], records::kAsciiFooterRule) << asciiText;
        EXPECT_EQ(ascii.back(), records::kMoreLine) << asciiText;
        EXPECT_EQ(ansi[ansi.size() - 2], records::kAnsiFooterRule);
        EXPECT_EQ(ansi.back(), records::kMoreLine);
        // Each player line belongs to a caller of this directory, once.
        std::map<std::string, std::int32_t> lineAmount;
        for (std::size_t i = kFirstPlayerLine; i + 2 < ascii.size(); ++i) {
            std::string owner;
            for (const auto& [name, record] : stored) {
                if (records::isPlayersLine(ascii[i], name)) owner = name;
            }
            ASSERT_NE(owner, "") << "a line of nobody's: " << ascii[i] << "\n" << asciiText;
            EXPECT_TRUE(lineAmount.emplace(owner, records::lineAmount(ascii[i])).second)
                << "two lines for " << owner << "\n"
                << asciiText;
        }

        for (std::size_t n = 0; n < nodes.size(); ++n) {
            const CallNode& node = *nodes[n];
            SCOPED_TRACE(node.name() + (n == 0 ? " (killed)" : "") + ":\n" + node.output());
            const std::vector<std::int32_t> shown = node.values("shown");
            const std::vector<std::int32_t> finished = node.values("finished");
            const auto record = stored.find(node.name());
            if (shown.empty()) {
                // Killed before its start-up was over: at most a newcomer's record.
                if (record != stored.end()) {
                    EXPECT_EQ(record->second.money, kStake);
                }
                continue;
            }
            ASSERT_NE(record, stored.end()) << "no record";
            const std::int32_t money = record->second.money;
            EXPECT_TRUE(money == shown.back() ||
                        (shown.size() >= 2 && money == shown[shown.size() - 2]))
                << "balance " << money << " was never the last shown";
            if (finished.empty()) continue;
            const auto line = lineAmount.find(node.name());
            ASSERT_NE(line, lineAmount.end()) << "a finished call missing from the standings";
            if (n == 0) {
                // Killed after its copy but before it could say so: its newest amount.
                EXPECT_TRUE(line->second == finished.back() || line->second == shown.back())
                    << "standings show " << line->second;
            } else {
                EXPECT_EQ(line->second, finished.back());
            }
        }
    }

    // One run: the victim and `others` nodes from `start`, the victim killed
    // after `killAfterUs`, then one more caller.
    void run(Start start, int others, int killAfterUs, std::mt19937& random) {
        const fs::path dir = scratch.file("data");
        fs::remove_all(dir);
        fs::remove(scratch.file("go"));
        if (start == Start::empty) {
            fs::create_directory(dir);
        } else {
            fs::copy(template_.path(), dir, fs::copy_options::recursive);
            if (start == Start::cycleEnded) endCycle(dir);
        }
        std::vector<std::unique_ptr<CallNode>> nodes;
        nodes.push_back(std::make_unique<CallNode>(dir, scratch.file("victim.out"), "Victim",
                                                   100'000, scratch.file("go")));
        std::uniform_int_distribution<int> calls(1, 3);
        for (int i = 0; i < others; ++i) {
            nodes.push_back(std::make_unique<CallNode>(
                dir, scratch.file("node" + std::to_string(i) + ".out"),
                // Names that start alike, so that one's line is not taken for another's.
                i % 2 == 0 ? "Node " + std::to_string(i) : "Node " + std::to_string(i - 1) + "0",
                calls(random), scratch.file("go")));
        }
        writeBytes(scratch.file("go").string(), "");
        std::this_thread::sleep_for(std::chrono::microseconds(killAfterUs));
        nodes.front()->kill();
        EXPECT_EQ(nodes.front()->wait(20'000), 128 + SIGKILL);
        for (std::size_t n = 1; n < nodes.size(); ++n) {
            EXPECT_EQ(nodes[n]->wait(90'000), 0) << nodes[n]->name() << "\n" << nodes[n]->output();
        }
        nodes.push_back(std::make_unique<CallNode>(dir, scratch.file("next.out"), "Next Caller", 1,
                                                   scratch.file("go")));
        EXPECT_EQ(nodes.back()->wait(90'000), 0) << "the next caller\n" << nodes.back()->output();
        checkFiles(dir, nodes);
    }

    TempDir scratch;
    TempDir template_;
};

TEST_F(KillDuringWrites, EveryFileStaysWholeAndNothingFinishedIsLost) {
    playEarlierCalls(template_.path());
    ASSERT_FALSE(HasFatalFailure());
    const int runs = envNumber("ZENTAR_CRASH_RUNS", 50);
    const bool keepGoing = envNumber("ZENTAR_CRASH_ALL", 0) != 0;
    const unsigned firstSeed = static_cast<unsigned>(
        envNumber("ZENTAR_CRASH_SEED", static_cast<int>(std::random_device{}())));
    for (int r = 0; r < runs; ++r) {
        const unsigned seed = firstSeed + static_cast<unsigned>(r);
        std::mt19937 random(seed);
        const Start start =
            std::array{Start::empty, Start::played, Start::cycleEnded}[random() % 3];
        const int others = static_cast<int>(random() % (kMaxOthers + 1));
        const int killAfterUs = static_cast<int>(random() % kMaxKillDelayUs);
        SCOPED_TRACE("run " + std::to_string(r) + ", ZENTAR_CRASH_SEED=" + std::to_string(seed) +
                     ": " + startName(start) + ", " + std::to_string(others) +
                     " other nodes, killed after " + std::to_string(killAfterUs) + " us");
        run(start, others, killAfterUs, random);
        if (HasFailure() && !keepGoing) break;  // one failing run, with its seed, says enough
    }
}

}  // namespace
}  // namespace zentar::helpers
