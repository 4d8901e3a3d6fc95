// Several nodes of one BBS playing at the same moment: four `zentar-slots
// zentar.cfg LOCAL` processes, each in a pseudo-terminal of its own, share one
// data directory. They start together on a directory that holds only the
// configuration (so each races the others to create MACHINE.DAT, CYCLE.DAT,
// PLAYERS.DAT and the bulletins), log on, open the machine, pull in step, leave
// together, and then play a second round on the files the first one left. After
// each round the shared files must hold every caller once, with the balance the
// caller's own screen showed last, and a later caller's scores screen lists them;
// the one log they all name holds every call's lines, whole.
//
// The nodes are driven in step and read round-robin, so that none waits on a
// terminal nobody reads. What the reels bring is not asserted, only that every
// file agrees with what each screen showed.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "game/machine_table.hpp"
#include "helpers/local_game_dir.hpp"
#include "helpers/pty_session.hpp"
#include "helpers/temp_dir.hpp"
#include "platform/clock.hpp"
#include "records/cycle_record.hpp"
#include "records/player_record.hpp"
#include "records/standings.hpp"
#include "records/standings_layout.hpp"
#include "support/text_helpers.hpp"

namespace zentar::helpers {
namespace {

constexpr int kWaitMs = 20'000;
constexpr int kPulls = 3;
constexpr int kRounds = 2;

// Names that start alike, so that a caller's bulletin line is told from the line
// of a longer name that continues it.
const std::vector<std::string> kNames = {"Ann Smith", "Bob", "Bob Jones", "Carla Diaz"};

struct Node {
    std::string name;
    std::unique_ptr<PtySession> session;
    std::int32_t money = 500;  // the panel's balance as last shown
    int turns = 50;            // the panel's turns as last shown
    bool soundOn = true;       // the sound indicator as last shown
};

std::string text(const PtySession& s) {
    return s.console().screenText();
}

std::string field(const PtySession& s, int column, int row, int width) {
    std::string value = s.console().textAt(column, row, width);
    value.erase(value.find_last_not_of(' ') + 1);
    return value;
}

std::string trimmed(std::string value) {
    value.erase(0, value.find_first_not_of(' '));
    value.erase(value.find_last_not_of(' ') + 1);
    return value;
}

std::string soundIndicator(const PtySession& s) {
    return s.console().textAt(63, 22, 5);
}

// The status panel shows the node's balance and turns, points mode and its sound.
bool panelShows(const Node& node) {
    const PtySession& s = *node.session;
    return field(s, 33, 18, 9) == "$" + std::to_string(node.money) &&
           field(s, 61, 18, 5) == std::to_string(node.turns) &&
           s.console().textAt(60, 17, 6) == "POINTS" &&
           soundIndicator(s) == (node.soundOn ? "[ON] " : "[OFF]");
}

// Reads every node round-robin until `done` holds for each; false on the time-out,
// with the screens of the nodes still waiting in `why`.
bool waitForAll(std::vector<Node>& nodes, const std::function<bool(const Node&)>& done,
                std::string& why, int timeoutMs = kWaitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        bool all = true;
        for (Node& node : nodes) {
            if (done(node)) continue;
            all = false;
            node.session->pump(1);
        }
        if (all) return true;
        if (std::chrono::steady_clock::now() > deadline) {
            why.clear();
            for (const Node& node : nodes) {
                if (!done(node)) why += "--- " + node.name + ":\n" + text(*node.session) + "\n";
            }
            return false;
        }
    }
}

bool allShow(std::vector<Node>& nodes, const std::string& wanted, std::string& why) {
    return waitForAll(
        nodes, [&](const Node& n) { return n.session->console().findRow(wanted) != 0; }, why);
}

std::span<const std::uint8_t> bytesOf(const std::string& data) {
    return {reinterpret_cast<const std::uint8_t*>(data.data()), data.size()};
}

class MultiNode : public ::testing::Test, protected LocalGameDir {
  protected:
    // Every node names the one log of the BBS.
    PtyOptions options() const {
        PtyOptions o = LocalGameDir::options();
        o.arguments.push_back("--log=" + path("slots.log"));
        return o;
    }

    // Each call of every node left its three lines in the shared log (the local
    // logon's console line, the start, the end), each whole: nodes that write at
    // the same moment never cut into another's line.
    void checkLog(std::size_t calls) {
        std::map<std::string, int> starts, ends;
        std::size_t lines = 0;
        const std::string log = dir.read("slots.log");
        for (std::size_t at = 0; at < log.size();) {
            const std::size_t end = log.find('\n', at);
            ASSERT_NE(end, std::string::npos) << "the last line ends";
            const std::string line = log.substr(at, end - at);
            at = end + 1;
            ++lines;
            const std::size_t text = line.find("]: ");
            ASSERT_NE(text, std::string::npos) << line;
            const std::string what = line.substr(text + 3);
            bool known = what == "■ Local Logon";
            for (const std::string& name : kNames) {
                const bool started = what == "call start: " + name + ", local";
                const bool ended = what == "call end: " + name + ": the caller left";
                starts[name] += started ? 1 : 0;
                ends[name] += ended ? 1 : 0;
                known = known || started || ended;
            }
            EXPECT_TRUE(known) << line;
        }
        EXPECT_EQ(lines, 3 * calls) << log;
        for (const std::string& name : kNames) {
            EXPECT_GE(starts[name], kRounds) << name << "\n" << log;
            EXPECT_EQ(starts[name], ends[name]) << name << "\n" << log;
        }
    }

    // One round: every node starts, logs on, opens the machine and pulls
    // kPulls times, all in step, then leaves the machine and the game.
    // `previous` holds each name's balance, turns and sound from the round before.
    void playRound(std::vector<Node>& nodes, const std::map<std::string, Node*>& previous) {
        for (Node& node : nodes)
            node.session = std::make_unique<PtySession>(options());
        std::string why;
        ASSERT_TRUE(allShow(nodes, "Please enter your name", why)) << why;
        // The names go out together: the start-ups that create the shared files
        // run at the same moment.
        for (Node& node : nodes)
            node.session->sendKeys(node.name + "\r");
        ASSERT_TRUE(allShow(nodes, "turns left today", why)) << why;

        // Every node plays the shipped machine, whichever of them wrote
        // MACHINE.DAT: its odds screen shows the default pays and turns.
        for (Node& node : nodes)
            node.session->sendKeys("o");
        ASSERT_TRUE(allShow(nodes, "Press <Any Key> to return to Main Menu", why)) << why;
        const game::MachineTable shipped = game::defaultMachineTable();
        for (const Node& node : nodes) {
            for (int combo = 1; combo <= game::kComboCount; ++combo) {
                const int row = combo + 4;
                const std::string& line = node.session->console().rowText(row);
                EXPECT_NE(node.session->console().findInRow(row, game::comboName(combo)), 0)
                    << node.name << "\n"
                    << text(*node.session);
                EXPECT_EQ(trimmed(node.session->console().textAt(45, row, 4)),
                          std::to_string(shipped.combo(combo).pays))
                    << node.name << ": " << line;
                EXPECT_EQ(trimmed(node.session->console().textAt(55, row, 4)),
                          std::to_string(shipped.combo(combo).turns))
                    << node.name << ": " << line;
            }
        }
        for (Node& node : nodes)
            node.session->sendKeys("k");
        ASSERT_TRUE(allShow(nodes, "turns left today", why)) << why;

        // The machine opens on the balance, turns and sound the caller left with
        // (a newcomer: the stake, the day's turns, sound on). The console is
        // repainted from the top down, so the wait is for the whole panel.
        for (Node& node : nodes) {
            const auto before = previous.find(node.name);
            if (before != previous.end()) {
                node.money = before->second->money;
                node.turns = before->second->turns;
                node.soundOn = before->second->soundOn;
            }
            node.session->sendKeys("p");
        }
        ASSERT_TRUE(waitForAll(nodes, panelShows, why)) << why;
        // Each pull is followed by S: the sound indicator changes only once the
        // pull is over and its panel drawn, which marks the pull's end on screen.
        for (int pull = 1; pull <= kPulls; ++pull) {
            for (Node& node : nodes) {
                node.session->sendKeys("\rs");
                node.soundOn = !node.soundOn;
            }
            ASSERT_TRUE(waitForAll(
                nodes,
                [](const Node& n) {
                    return soundIndicator(*n.session) == (n.soundOn ? "[ON] " : "[OFF]");
                },
                why))
                << "pull " << pull << "\n"
                << why;
            for (const Node& node : nodes) {
                for (int column : {14, 26, 38, 50, 62}) {
                    EXPECT_NE(field(*node.session, column, 14, 7), "")
                        << node.name << ", reel at column " << column;
                }
            }
        }
        for (Node& node : nodes) {
            const PtySession& s = *node.session;
            const std::string money = field(s, 33, 18, 9);
            ASSERT_EQ(money.substr(0, 1), "$") << text(s);
            node.money = static_cast<std::int32_t>(std::stol(money.substr(1)));
            node.turns = std::stoi(field(s, 61, 18, 5));
            EXPECT_GT(node.money, 0) << "three pulls of 10 cannot spend 500";
        }

        // Leaving the machine saves the player and updates the standings, on
        // every node at once.
        for (Node& node : nodes)
            node.session->sendKeys("\x1b");
        ASSERT_TRUE(waitForAll(
            nodes,
            [](const Node& n) {
                return n.session->console().findRow("You have " + std::to_string(n.turns) +
                                                    " turns left today") != 0;
            },
            why))
            << why;
        for (Node& node : nodes)
            node.session->sendKeys("\x1b");
        ASSERT_TRUE(waitForAll(
            nodes, [](const Node& n) { return n.session->exited(); }, why))
            << why;
        for (Node& node : nodes) {
            const auto status = node.session->waitForExit(0);
            ASSERT_TRUE(status);
            EXPECT_EQ(status->exitCode, 0) << node.name << "\n" << text(*node.session);
            EXPECT_EQ(status->signal, 0) << node.name;
            EXPECT_TRUE(node.session->consoleModeRestored()) << node.name;
        }
    }

    // The shared files after a round: one record per caller holding what the
    // caller's screen showed, one cycle record, the shipped machine, and both
    // bulletins listing every caller once, highest balance first.
    void checkFiles(const std::vector<Node>& nodes, const std::vector<std::string>& days) {
        EXPECT_EQ(dir.read("MACHINE.DAT"), game::machineFileText(game::defaultMachineTable()));

        const std::string cycleData = dir.read("CYCLE.DAT");
        EXPECT_EQ(cycleData.size(), records::kCycleRecordSize);
        records::CycleRecord cycle;
        ASSERT_TRUE(records::decodeCycleRecord(bytesOf(cycleData), cycle));

        const std::string players = dir.read("PLAYERS.DAT");
        ASSERT_EQ(players.size(), nodes.size() * records::kPlayerRecordSize)
            << "one record per caller";
        std::map<std::string, records::PlayerRecord> stored;
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            records::PlayerRecord record;
            ASSERT_TRUE(records::decodePlayerRecord(
                bytesOf(players).subspan(i * records::kPlayerRecordSize), record));
            EXPECT_TRUE(stored.emplace(record.name, record).second) << "twice: " << record.name;
        }
        for (const Node& node : nodes) {
            SCOPED_TRACE(node.name);
            const auto it = stored.find(node.name);
            ASSERT_NE(it, stored.end());
            const records::PlayerRecord& record = it->second;
            EXPECT_EQ(record.money, node.money);
            EXPECT_EQ(record.turnsLeft, node.turns);
            EXPECT_EQ(record.losses, 0);
            EXPECT_EQ(record.playMode, records::kPlayForPoints);
            EXPECT_EQ(record.soundOn, node.soundOn);
        }

        const std::vector<std::string> ascii = records::bulletinLines(dir.read("ZENTAR.BBS"));
        const std::vector<std::string> ansi = records::bulletinLines(dir.read("ZENTAR.ANS"));
        const std::size_t first = 8;  // player lines start on line 9
        ASSERT_EQ(ascii.size(), first + nodes.size() + 2) << dir.read("ZENTAR.BBS");
        ASSERT_EQ(ansi.size(), ascii.size()) << dir.read("ZENTAR.ANS");
        EXPECT_EQ(ascii[0], records::kClsLine);
        EXPECT_EQ(ascii[ascii.size() - 2], records::kAsciiFooterRule);
        EXPECT_EQ(ascii.back(), records::kMoreLine);
        EXPECT_EQ(ansi[ansi.size() - 2], records::kAnsiFooterRule);
        EXPECT_EQ(ansi.back(), records::kMoreLine);
        for (const Node& node : nodes) {
            SCOPED_TRACE(node.name);
            std::vector<std::size_t> lines;
            for (std::size_t i = first; i < first + nodes.size(); ++i) {
                if (records::isPlayersLine(ascii[i], node.name)) lines.push_back(i);
            }
            ASSERT_EQ(lines.size(), 1u) << dir.read("ZENTAR.BBS");
            const std::size_t i = lines.front();
            // Dated the day the caller left: the day the round started or ended.
            const bool dated = std::any_of(days.begin(), days.end(), [&](const std::string& d) {
                return ascii[i] == records::asciiPlayerLine(node.name, d, node.money) &&
                       ansi[i] == records::ansiPlayerLine(node.name, d, node.money);
            });
            EXPECT_TRUE(dated) << ascii[i] << "\n" << ansi[i];
        }
        for (std::size_t i = first + 1; i < first + nodes.size(); ++i) {
            EXPECT_GE(records::lineAmount(ascii[i - 1]), records::lineAmount(ascii[i]))
                << "highest first:\n"
                << dir.read("ZENTAR.BBS");
        }
    }

    // A later caller's scores screen: the callers in the bulletin's order.
    void checkScores() {
        const std::vector<std::string> ascii = records::bulletinLines(dir.read("ZENTAR.BBS"));
        std::vector<std::string> order;
        for (std::size_t i = 8; i + 2 < ascii.size(); ++i) {
            for (const std::string& name : kNames) {
                if (records::isPlayersLine(ascii[i], name)) order.push_back(name);
            }
        }
        ASSERT_EQ(order.size(), kNames.size());

        PtySession s(options());
        ASSERT_TRUE(s.waitForText("Please enter your name", kWaitMs)) << text(s);
        s.sendKeys(kNames.front() + "\r");
        ASSERT_TRUE(s.waitForText("turns left today", kWaitMs)) << text(s);
        s.sendKeys("s");
        ASSERT_TRUE(s.waitForText("Press <any key> to continue", kWaitMs)) << text(s);
        for (std::size_t i = 0; i < order.size(); ++i) {
            const int row = 8 + static_cast<int>(i);
            // "Bob" is also the start of "Bob Jones": match the name and its padding.
            EXPECT_EQ(s.console().textAt(5, row, 31),
                      order[i] + std::string(31 - order[i].size(), ' '))
                << text(s);
        }
        EXPECT_NE(s.console().findInRow(8 + static_cast<int>(order.size()), "──────────"), 0)
            << text(s);
        s.sendKeys("k");
        ASSERT_TRUE(s.waitForText("turns left today", kWaitMs)) << text(s);
        s.sendKeys("\x1b");
        const auto status = s.waitForExit(kWaitMs);
        ASSERT_TRUE(status) << text(s);
        EXPECT_EQ(status->exitCode, 0);
        EXPECT_EQ(dir.read("PLAYERS.DAT").size(), kNames.size() * records::kPlayerRecordSize)
            << "a known caller adds no record";
    }
};

TEST_F(MultiNode, FourNodesStartPlayAndLeaveTogetherOnOneDataDirectory) {
    ASSERT_FALSE(dir.exists("PLAYERS.DAT"));
    ASSERT_FALSE(dir.exists("CYCLE.DAT"));
    ASSERT_FALSE(dir.exists("MACHINE.DAT"));
    platform::SystemClock clock;
    std::vector<Node> previousRound;
    for (int round = 1; round <= kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<Node> nodes;
        for (const std::string& name : kNames)
            nodes.push_back(Node{name, nullptr});
        std::map<std::string, Node*> previous;
        for (Node& node : previousRound)
            previous[node.name] = &node;

        std::vector<std::string> days = {support::dateText(clock)};
        playRound(nodes, previous);
        if (HasFatalFailure()) return;
        days.push_back(support::dateText(clock));
        checkFiles(nodes, days);
        if (HasFatalFailure()) return;
        for (Node& node : nodes)
            node.session.reset();
        previousRound = std::move(nodes);
    }
    checkScores();
    // Two rounds of every name, and the later caller's scores.
    checkLog(kRounds * kNames.size() + 1);
}

}  // namespace
}  // namespace zentar::helpers
