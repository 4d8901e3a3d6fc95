// The soak: N real nodes (32 unless given) play on one data directory at the
// same moment, each CALLS calls (100 unless given) of `zentar-slots zentar.cfg
// LOCAL` in a pseudo-terminal of its own, with a random number of pulls and a
// random ending: ESC out of the machine and the menu, a hang-up of the console,
// the sysop's F9, or the time running out (the sysop's F6 taking the last
// minutes). Afterwards the files must hold what the screens showed:
// - PLAYERS.DAT a whole number of records, each name once, each node's balance
//   the last one its screen showed or the one before;
// - both bulletins well formed and paired, each node that left by ESC on its
//   one line with the amount of a call from that one on;
// - CYCLE.DAT one whole record.
// Prints the calls per second and every broken rule; exit code 1 when any.
//
//   bench_node_soak [NODES [CALLS]]

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "helpers/file_bytes.hpp"
#include "helpers/pty_session.hpp"
#include "helpers/temp_dir.hpp"
#include "records/cycle_record.hpp"
#include "records/player_record.hpp"
#include "records/standings.hpp"
#include "records/standings_layout.hpp"

namespace {

using namespace zentar;
using helpers::PtySession;

constexpr int kWaitMs = 60'000;
constexpr std::size_t kFirstPlayerLine = 8;

enum class Ending { escape, hangUp, f9, timeOut };
const char* const kEndingNames[] = {"ESC", "hang-up", "F9", "time-out"};

struct Node {
    std::string name;
    std::vector<std::int32_t> shown;     // every balance its screen showed, in order
    std::vector<std::int32_t> callEnds;  // the last balance of each call
    int lastEscapeCall = -1;             // index into callEnds of its last ESC ending
    std::string lastEnding;              // how its last call ended
    std::vector<std::string> problems;
};

std::string field(const PtySession& s, int column, int row, int width) {
    std::string value = s.console().textAt(column, row, width);
    value.erase(value.find_last_not_of(' ') + 1);
    return value;
}

std::string soundIndicator(const PtySession& s) {
    return s.console().textAt(63, 22, 5);
}

// The balance on the machine's panel; empty when it shows none.
std::optional<std::int32_t> panelMoney(const PtySession& s) {
    const std::string money = field(s, 33, 18, 9);
    if (money.size() < 2 || money[0] != '$') return std::nullopt;
    return static_cast<std::int32_t>(std::stol(money.substr(1)));
}

// One call; false (with the reason in node.problems) when the screen did not
// come as it should.
bool playCall(Node& node, const std::filesystem::path& dir, std::mt19937& random) {
    helpers::PtyOptions o;
    o.arguments = {ZENTAR_SLOTS_BIN, "zentar.cfg", "LOCAL"};
    o.workingDirectory = dir.string();
    PtySession s(o);
    auto fail = [&](const std::string& what) {
        node.problems.push_back(what + ":\n" + s.console().screenText());
        return false;
    };
    if (!s.waitForText("Please enter your name", kWaitMs)) return fail("no name prompt");
    s.sendKeys(node.name + "\r");
    if (!s.waitForText("turns left today", kWaitMs)) return fail("no main menu");
    s.sendKeys("p");
    std::optional<std::int32_t> money;
    if (!s.waitUntil(
            [&] {
                return (money = panelMoney(s)).has_value() &&
                       s.console().textAt(60, 17, 6) == "POINTS";
            },
            kWaitMs))
        return fail("no machine");
    node.shown.push_back(*money);
    const int pulls = static_cast<int>(random() % 4);
    for (int pull = 0; pull < pulls; ++pull) {
        const std::string before = soundIndicator(s);
        s.sendKeys("\rs");
        if (!s.waitUntil([&] { return soundIndicator(s) != before; }, kWaitMs))
            return fail("a pull did not end");
        money = panelMoney(s);
        if (!money) return fail("no balance after a pull");
        node.shown.push_back(*money);
    }
    node.callEnds.push_back(node.shown.back());
    const auto ending = static_cast<Ending>(random() % 4);
    node.lastEnding = kEndingNames[static_cast<int>(ending)];
    switch (ending) {
        case Ending::escape:
            s.sendKeys("\x1b");
            if (!s.waitForText("turns left today", kWaitMs)) return fail("ESC left no machine");
            s.sendKeys("\x1b");
            node.lastEscapeCall = static_cast<int>(node.callEnds.size()) - 1;
            break;
        case Ending::hangUp:
            s.hangUp();
            break;
        case Ending::f9:
            s.sendKeys("\x1b[20~");
            break;
        case Ending::timeOut:
            for (int i = 0; i < 30; ++i)
                s.sendKeys("\x1b[17~");  // F6: five minutes fewer
            break;
    }
    const auto status = s.waitForExit(kWaitMs);
    if (!status) return fail(std::string("no end after ") + node.lastEnding);
    if (ending != Ending::hangUp && (status->exitCode != 0 || status->signal != 0))
        return fail(std::string("exit ") + std::to_string(status->exitCode) + " after " +
                    node.lastEnding);
    return true;
}

std::span<const std::uint8_t> bytesOf(const std::string& data) {
    return {reinterpret_cast<const std::uint8_t*>(data.data()), data.size()};
}

// The rules of the files; each broken one is a line of `problems`.
void checkFiles(const std::filesystem::path& dir, const std::vector<Node>& nodes,
                std::vector<std::string>& problems) {
    const std::string players = helpers::readBytes((dir / "PLAYERS.DAT").string());
    if (players.size() % records::kPlayerRecordSize != 0)
        problems.push_back("a torn player record");
    std::map<std::string, records::PlayerRecord> stored;
    for (std::size_t at = 0; at + records::kPlayerRecordSize <= players.size();
         at += records::kPlayerRecordSize) {
        records::PlayerRecord record;
        records::decodePlayerRecord(bytesOf(players.substr(at)), record);
        if (!stored.emplace(record.name, record).second)
            problems.push_back("two records for " + record.name);
    }
    if (helpers::readBytes((dir / "CYCLE.DAT").string()).size() != records::kCycleRecordSize)
        problems.push_back("CYCLE.DAT is not one whole record");

    const std::string asciiText = helpers::readBytes((dir / "ZENTAR.BBS").string());
    const auto ascii = records::bulletinLines(asciiText);
    const auto ansi = records::bulletinLines(helpers::readBytes((dir / "ZENTAR.ANS").string()));
    std::map<std::string, std::int32_t> lines;
    if (ascii.size() < kFirstPlayerLine + 2 || ansi.size() != ascii.size() ||
        ascii.front() != records::kClsLine ||
        ascii[ascii.size() - 2] != records::kAsciiFooterRule ||
        ascii.back() != records::kMoreLine || ansi[ansi.size() - 2] != records::kAnsiFooterRule ||
        ansi.back() != records::kMoreLine) {
        problems.push_back("bulletins not well formed:\n" + asciiText);
    } else {
        for (std::size_t i = kFirstPlayerLine; i + 2 < ascii.size(); ++i) {
            std::string owner;
            for (const Node& node : nodes) {
                if (records::isPlayersLine(ascii[i], node.name)) owner = node.name;
            }
            if (owner.empty())
                problems.push_back("a line of nobody's: " + ascii[i]);
            else if (!lines.emplace(owner, records::lineAmount(ascii[i])).second)
                problems.push_back("two lines for " + owner);
        }
    }

    for (const Node& node : nodes) {
        if (node.shown.empty()) continue;
        const auto record = stored.find(node.name);
        if (record == stored.end()) {
            problems.push_back(node.name + ": no record");
            continue;
        }
        const std::int32_t money = record->second.money;
        const std::size_t n = node.shown.size();
        if (money != node.shown[n - 1] && (n < 2 || money != node.shown[n - 2]))
            problems.push_back(node.name + ": balance " + std::to_string(money) + ", last shown " +
                               std::to_string(node.shown[n - 1]) + ", its last call ended by " +
                               node.lastEnding);
        if (node.lastEscapeCall < 0) continue;
        const auto line = lines.find(node.name);
        if (line == lines.end()) {
            problems.push_back(node.name + ": left by ESC, missing from the standings");
            continue;
        }
        bool known = false;
        for (std::size_t c = static_cast<std::size_t>(node.lastEscapeCall);
             c < node.callEnds.size(); ++c)
            known = known || node.callEnds[c] == line->second;
        if (!known)
            problems.push_back(node.name + ": standings show " + std::to_string(line->second) +
                               ", no call of it since its last ESC ended so");
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int nodeCount = argc > 1 ? std::atoi(argv[1]) : 32;
    const int calls = argc > 2 ? std::atoi(argv[2]) : 100;
    helpers::TempDir dir;
    // The shipped local configuration with turns enough for every pull of the
    // soak (line 7), so that no call ends by running out of them.
    std::string config = helpers::readBytes(ZENTAR_SOURCE_DIR "/examples/local.cfg");
    std::size_t at = 0;
    for (int line = 1; line < 7; ++line)
        at = config.find('\n', at) + 1;
    config.replace(at, config.find('\n', at) - at, "30000");
    helpers::writeBytes(dir.file("zentar.cfg").string(), config);

    std::vector<Node> nodes(static_cast<std::size_t>(nodeCount));
    for (int i = 0; i < nodeCount; ++i)
        nodes[static_cast<std::size_t>(i)].name =
            // Names that start alike, so that one's line is not taken for another's.
            "Player " + std::to_string(i / 10) + (i % 10 == 0 ? "" : std::to_string(i % 10));
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    int done = 0;
    std::mutex doneMutex;
    for (int i = 0; i < nodeCount; ++i) {
        threads.emplace_back([&, i] {
            Node& node = nodes[static_cast<std::size_t>(i)];
            std::mt19937 random(static_cast<unsigned>(i) * 7919u + 1);
            for (int c = 0; c < calls && node.problems.empty(); ++c) {
                playCall(node, dir.path(), random);
                const std::lock_guard<std::mutex> hold(doneMutex);
                ++done;
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::vector<std::string> problems;
    for (const Node& node : nodes)
        for (const std::string& p : node.problems)
            problems.push_back(node.name + ": " + p);
    checkFiles(dir.path(), nodes, problems);
    std::printf("%d nodes, %d calls in %.1f s: %.1f calls per second\n", nodeCount, done, seconds,
                done / seconds);
    for (const std::string& p : problems)
        std::printf("broken: %s\n", p.c_str());
    std::printf("%zu broken rules\n", problems.size());
    return problems.empty() ? 0 : 1;
}
