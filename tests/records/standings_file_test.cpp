#include "records/standings_file.hpp"
#include "helpers/file_bytes.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "helpers/numbered_calls.hpp"
#include "helpers/program_ending.hpp"
#include "helpers/system_call_wait.hpp"
#include "helpers/temp_dir.hpp"
#include "platform/dos_mode.hpp"
#include "platform/lock_line.hpp"
#include "platform/system_calls.hpp"
#include "support/program_end.hpp"
#include "support/shared_files.hpp"
#include "support/text_helpers.hpp"
#include "testing/manual_clock.hpp"
#include "tools/share_holder_client.hpp"
#include "tools/standings_node_client.hpp"

namespace zentar::records {
namespace {

using helpers::readBytes;
using helpers::writeBytes;

using test_tools::ShareHolder;
using test_tools::StandingsNode;
using zentar::helpers::TempDir;

std::string fixtureData(const std::string& name) {
    return helpers::fixtureBytes("standings/" + name);
}

PlayerRecord player(const std::string& name, std::int32_t money) {
    PlayerRecord record;
    record.name = name;
    record.money = money;
    return record;
}

CycleRecord nobodyYet() {
    CycleRecord cycle;
    cycle.topName = std::string(kNobodyYet);
    return cycle;
}

struct StandingsFile : ::testing::Test {
    TempDir dir;
    test::ManualClock clock{{1993, 7, 4, 0}, {12, 0, 0, 0}};
    std::vector<std::string> messages;
    support::FileAccess files{clock, support::kInitialOpenMode,
                              [this](std::string_view line) { messages.emplace_back(line); }};
    const std::string base = dir / "SLOTS";
    const StandingsFileNames names = standingsFileNames(base);
    int screenClears = 0;
    const std::function<void()> clearScreen = [this] { ++screenClears; };

    void setDay(int year, int month, int day) {
        clock.set({year, month, day, platform::dayOfWeek(year, month, day)}, {12, 0, 0, 0});
    }
    void putBulletins(const std::string& fixture) {
        writeBytes(names.ascii, fixtureData(fixture + ".BBS"));
        writeBytes(names.ansi, fixtureData(fixture + ".ANS"));
    }
    // Puts `count` players ("Player1000", ...) into the standings of `where`, with
    // amounts of `step` apart (modulo 1000); their names.
    std::set<std::string> addPlayers(int count, int step, const std::string& where) {
        std::set<std::string> added;
        for (int i = 0; i < count; ++i) {
            const std::string name = "Player" + std::to_string(1000 + i);
            added.insert(name);
            updateStandings(files, where, player(name, (i * step) % 1000), nobodyYet(),
                            clearScreen);
        }
        return added;
    }
    void expectBulletins(const std::string& fixture) {
        EXPECT_EQ(readBytes(names.ascii), fixtureData(fixture + ".BBS")) << fixture << ".BBS";
        EXPECT_EQ(readBytes(names.ansi), fixtureData(fixture + ".ANS")) << fixture << ".ANS";
    }
};

// ---- updateStandings --------------------------------------------------------------

TEST_F(StandingsFile, FirstUpdateCreatesBothBulletinsAndNoTemporaries) {
    updateStandings(files, base, player("Bob", 500), nobodyYet(), clearScreen);
    expectBulletins("first");
    EXPECT_FALSE(std::filesystem::exists(names.asciiTemp));
    EXPECT_FALSE(std::filesystem::exists(names.ansiTemp));
    EXPECT_EQ(screenClears, 0);
    EXPECT_TRUE(messages.empty());
}

TEST_F(StandingsFile, MergesThroughTheTemporariesAndCopiesThemOntoTheBulletins) {
    struct Case {
        const char* before;
        const char* name;
        std::int32_t money;
        const char* after;
    } cases[] = {
        {"first", "Alice", 7000, "insert"},               // added above the one with less
        {"replace_before", "Bob", 850, "replace_after"},  // Bob Smith and Bobby stay
        {"ties_before", "C", 7, "ties_after"},            // 5 (A), 5 (B), 7 (C): C, B, A
    };
    setDay(1993, 7, 5);
    // The cycle's leader is not written by an update: lines 2 and 3 stay as shown.
    CycleRecord cycle;
    cycle.topName = "Someone";
    cycle.topAmount = 99;
    for (const auto& c : cases) {
        putBulletins(c.before);
        // Temporaries left longer by an earlier update are written over and cut.
        writeBytes(names.asciiTemp, std::string(20000, 'z'));
        writeBytes(names.ansiTemp, std::string(30000, 'z'));
        screenClears = 0;
        updateStandings(files, base, player(c.name, c.money), cycle, clearScreen);
        expectBulletins(c.after);
        EXPECT_EQ(readBytes(names.asciiTemp), fixtureData(std::string(c.after) + ".BBS"));
        EXPECT_EQ(readBytes(names.ansiTemp), fixtureData(std::string(c.after) + ".ANS"));
        EXPECT_EQ(screenClears, 1) << c.before;
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(StandingsFile, ANegativeBalanceThroughTheFiles) {
    setDay(1993, 7, 5);
    // The fixture without Neg's line, then Neg's update puts it back in its place.
    std::vector<std::string> ascii = bulletinLines(fixtureData("negative.BBS"));
    std::vector<std::string> ansi = bulletinLines(fixtureData("negative.ANS"));
    ascii.erase(ascii.begin() + 10);
    ansi.erase(ansi.begin() + 10);
    writeBytes(names.ascii, bulletinData(ascii));
    writeBytes(names.ansi, bulletinData(ansi));
    updateStandings(files, base, player("Neg", -250), nobodyYet(), clearScreen);
    expectBulletins("negative");
}

// A name from a drop file may hold any byte: in the files it must neither start
// a sequence nor break or end a line, and the caller's next update must still
// find the caller's line.
TEST_F(StandingsFile, ControlCharactersInANameStayHarmlessOnDisk) {
    const std::string name = "Eve\x1b[2J\r\nX\x1a";
    updateStandings(files, base, player(name, 10), nobodyYet(), clearScreen);
    setDay(1993, 7, 5);
    updateStandings(files, base, player("Zed", 5), nobodyYet(), clearScreen);
    updateStandings(files, base, player(name, 20), nobodyYet(), clearScreen);

    const std::string ascii = readBytes(names.ascii);
    const std::string ansi = readBytes(names.ansi);
    EXPECT_EQ(ascii.find('\x1b'), std::string::npos);
    EXPECT_EQ(ascii.find('\x1a'), std::string::npos);
    EXPECT_EQ(ansi.find('\x1a'), std::string::npos);
    EXPECT_EQ(ansi.find("\x1b[2J"), std::string::npos);
    // Every CR is a line end's: header, two players, footer.
    EXPECT_EQ(std::count(ascii.begin(), ascii.end(), '\r'), 12);
    EXPECT_EQ(std::count(ansi.begin(), ansi.end(), '\n'), 12);
    const std::vector<std::string> lines = bulletinLines(ascii);
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[8], "    Eve?[2J??X?" + std::string(31 - 11, ' ') + "07-05-93" +
                            std::string(21, ' ') + "$      20");
    EXPECT_EQ(bulletinLines(ansi)[8], ansiPlayerLine(name, "07-05-93", 20));
}

TEST_F(StandingsFile, UpdateFailuresEndTheProgramWithTheirMessage) {
    ShareHolder other;
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::vector<std::string> expected;
    } cases[] = {
        {"ANSI bulletin locked by another node",
         [&] {
             ASSERT_EQ(other.send("open 0 40 " + names.ansi), "ok");
             ASSERT_EQ(other.send("lock 0 0 999999999"), "ok");
         },
         {"Read error: ANSI bulletin!"}},
        {"ASCII bulletin locked by another node",
         [&] {
             ASSERT_EQ(other.send("open 0 40 " + names.ascii), "ok");
             ASSERT_EQ(other.send("lock 0 0 999999999"), "ok");
         },
         {"Read error: ASCII bulletin!"}},
        {"temporary held by another node for itself",
         [&] { ASSERT_EQ(other.send("open 0 10 " + names.asciiTemp), "ok"); },
         {"Error opening file: Temporary ASCII bulletin!"}},
        {"ANSI temporary held by another node for itself",
         [&] { ASSERT_EQ(other.send("open 0 10 " + names.ansiTemp), "ok"); },
         {"Error opening file: Temporary ANSI bulletin!"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        putBulletins("first");
        writeBytes(names.asciiTemp, "");
        writeBytes(names.ansiTemp, "");
        const std::string oldAscii = readBytes(names.ascii);
        c.arrange();
        messages.clear();
        helpers::expectEnd(
            [&] { updateStandings(files, base, player("Al", 1), nobodyYet(), clearScreen); });
        EXPECT_EQ(messages, c.expected);
        EXPECT_EQ(readBytes(names.ascii), oldAscii);  // the bulletin is not touched
        other.send("close 0");
    }
}

// A pair of which one bulletin is missing or empty (a first caller killed between
// the two, a file removed) is mended from the other by the next update, never a
// failure of every later call.
TEST_F(StandingsFile, APairWithOneBulletinLostIsMendedFromTheOther) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
    } cases[] = {
        {"no ANSI bulletin", [&] { std::filesystem::remove(names.ansi); }},
        {"empty ANSI bulletin", [&] { writeBytes(names.ansi, ""); }},
        {"no ASCII bulletin", [&] { std::filesystem::remove(names.ascii); }},
        {"empty ASCII bulletin", [&] { writeBytes(names.ascii, ""); }},
        {"ANSI bulletin cut short",
         [&] { writeBytes(names.ansi, fixtureData("insert.ANS").substr(0, 700)); }},
        {"ASCII bulletin cut short",
         [&] { writeBytes(names.ascii, fixtureData("insert.BBS").substr(0, 650)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        putBulletins("insert");
        c.arrange();
        messages.clear();
        updateStandings(files, base, player("Al", 1), nobodyYet(), clearScreen);
        EXPECT_TRUE(messages.empty()) << testing::PrintToString(messages);
        // The same as an update of the whole pair gives.
        const std::string gotAscii = readBytes(names.ascii), gotAnsi = readBytes(names.ansi);
        putBulletins("insert");
        updateStandings(files, base, player("Al", 1), nobodyYet(), clearScreen);
        EXPECT_EQ(gotAscii, readBytes(names.ascii));
        EXPECT_EQ(gotAnsi, readBytes(names.ansi));
    }
    // Both lost: first bulletins.
    writeBytes(names.ascii, "");
    std::filesystem::remove(names.ansi);
    updateStandings(files, base, player("Bob", 500), nobodyYet(), clearScreen);
    expectBulletins("first");
}

TEST_F(StandingsFile, EachFormOfABulletinRebuildsTheOther) {
    for (const char* fixture : {"insert", "negative", "prune_before", "cleared", "ties_after"}) {
        const auto ascii = bulletinLines(fixtureData(std::string(fixture) + ".BBS"));
        const auto ansi = bulletinLines(fixtureData(std::string(fixture) + ".ANS"));
        EXPECT_EQ(ansiLinesFor(ascii), ansi) << fixture;
        EXPECT_EQ(asciiLinesFor(ansi), ascii) << fixture;
    }
}

// A write-protected bulletin: both bulletins are updated or neither, with the
// copy's message.
TEST_F(StandingsFile, AWriteProtectedBulletinKeepsThePairTogether) {
    for (const bool ansiProtected : {true, false}) {
        SCOPED_TRACE(ansiProtected ? "ANSI protected" : "ASCII protected");
        // Protected after an update that could be followed by a range update.
        putBulletins("insert");
        updateStandings(files, base, player("Al", 1), nobodyYet(), clearScreen);
        const std::string ascii = readBytes(names.ascii), ansi = readBytes(names.ansi);
        const std::string& protectedName = ansiProtected ? names.ansi : names.ascii;
        std::filesystem::permissions(protectedName, std::filesystem::perms::owner_read |
                                                        std::filesystem::perms::group_read |
                                                        std::filesystem::perms::others_read);
        messages.clear();
        updateStandings(files, base, player("Bo", 2), nobodyYet(), clearScreen);
        EXPECT_EQ(messages, std::vector<std::string>{"unable to locate destination"});
        std::filesystem::permissions(protectedName, std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
        EXPECT_EQ(readBytes(names.ascii), ascii);
        EXPECT_EQ(readBytes(names.ansi), ansi);
        // Nothing was left for the next lock to finish.
        messages.clear();
        { const StandingsLock held(files, base); }
        EXPECT_EQ(readBytes(names.ascii), ascii);
        EXPECT_TRUE(messages.empty());
    }
    // First bulletins: the ANSI one write-protected (and empty) stops before either.
    std::filesystem::remove(names.ascii);
    writeBytes(names.ansi, "");
    std::filesystem::permissions(names.ansi, std::filesystem::perms::owner_read);
    messages.clear();
    helpers::expectEnd(
        [&] { updateStandings(files, base, player("Al", 1), nobodyYet(), clearScreen); });
    EXPECT_EQ(messages, std::vector<std::string>{"Error opening file: ANSI bulletin!"});
    EXPECT_FALSE(std::filesystem::exists(names.ascii));
    std::filesystem::permissions(names.ansi, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
}

// A lock file that cannot be used (or a directory where none can be made): the
// update is refused with one line, and no bulletin is touched.
TEST_F(StandingsFile, AnUnusableLockFileRefusesTheUpdate) {
    putBulletins("first");
    const std::string lockName = standingsLockName(base);
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string base;
    } cases[] = {
        {"a missing directory", [] {}, dir / "missing/SLOTS"},
        {"a read-only lock file",
         [&] {
             writeBytes(lockName, "");
             std::filesystem::permissions(lockName, std::filesystem::perms::owner_read);
         },
         base},
        {"a link", [&] { std::filesystem::create_symlink(dir / "elsewhere", lockName); }, base},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(lockName.c_str(), 0644), 0); }, base},
        {"a directory", [&] { std::filesystem::create_directory(lockName); }, base},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(lockName);
        c.arrange();
        messages.clear();
        const auto end = helpers::endingOf(
            [&] { updateStandings(files, c.base, player("Al", 1), nobodyYet(), clearScreen); });
        ASSERT_TRUE(end);
        EXPECT_EQ(end->exitCode, 0);
        // (A link is also named as one, by the open that refuses it.)
        ASSERT_FALSE(messages.empty());
        EXPECT_LE(messages.size(), 2u);
        EXPECT_EQ(messages.back(), "Error opening file: Standings lock!");
        expectBulletins("first");
        EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere"));
        std::filesystem::remove_all(lockName);
    }
}

// ---- The standings lock -----------------------------------------------------------

TEST_F(StandingsFile, AnUpdateWaitsForTheLockAndGivesUpAfterAMinute) {
    ShareHolder other;
    ASSERT_EQ(other.send("create 0 42 " + standingsLockName(base)), "ok");
    ASSERT_EQ(other.send("lock 0 0 1"), "ok");
    putBulletins("first");
    helpers::expectEnd(
        [&] { updateStandings(files, base, player("Al", 1), nobodyYet(), clearScreen); });
    EXPECT_EQ(messages, std::vector<std::string>{"Lock error: Standings lock!"});
    std::int64_t waited = 0;
    for (const int pause : clock.pauses())
        waited += pause;
    EXPECT_GE(waited, kStandingsLockWaitMs);
    EXPECT_LT(waited, kStandingsLockWaitMs + 1000);
    expectBulletins("first");
    EXPECT_FALSE(std::filesystem::exists(names.asciiTemp));
}

TEST_F(StandingsFile, TheLockLeavesTheDefaultOpenModeAndGoesWithItsHolder) {
    files.defaultOpenMode = 0x42;
    {
        const StandingsLock held(files, base);
        EXPECT_EQ(files.defaultOpenMode, 0x42);
        ShareHolder other;
        ASSERT_EQ(other.send("open 0 42 " + standingsLockName(base)), "ok");
        EXPECT_EQ(other.send("lock 0 0 1"), "err 33");
    }
    ShareHolder other;
    ASSERT_EQ(other.send("open 0 42 " + standingsLockName(base)), "ok");
    EXPECT_EQ(other.send("lock 0 0 1"), "ok");
    // A lock is released when the program ends through ProgramEnd, too.
    other.send("unlock 0 0 1");
    helpers::expectEnd([&] {
        const StandingsLock held(files, base);
        support::endProgram(0);
    });
    EXPECT_EQ(other.send("lock 0 0 1"), "ok");
}

// ---- Many nodes at once -------------------------------------------------------------

// Nodes let go at one moment, each with its own name: every caller's line must be
// in both bulletins at the end, once, paired and in order, and the first callers
// must not each have made a bulletin of their own.
void expectEveryCaller(const StandingsFileNames& names, const std::set<std::string>& callers) {
    const std::vector<std::string> ascii = bulletinLines(readBytes(names.ascii));
    const std::vector<std::string> ansi = bulletinLines(readBytes(names.ansi));
    ASSERT_EQ(ascii.size(), 8 + callers.size() + 2);
    ASSERT_EQ(ansi.size(), ascii.size());
    std::set<std::string> found;
    for (std::size_t i = 8; i < ascii.size() - 2; ++i) {
        const std::string name = ascii[i].substr(4, ascii[i].find(' ', 4) - 4);
        EXPECT_TRUE(found.insert(name).second) << name << " twice";
        EXPECT_EQ(ansi[i].substr(9, name.size()), name);  // the ANSI twin
        if (i > 8) {
            EXPECT_GE(lineAmount(ascii[i - 1]), lineAmount(ascii[i]));
        }
    }
    EXPECT_EQ(found, callers);
}

TEST_F(StandingsFile, FirstCallersOnManyNodesAtOnceAllEndUpInOneBulletin) {
    constexpr int kNodes = 16;
    std::vector<std::unique_ptr<StandingsNode>> nodes;
    std::set<std::string> callers;
    for (int i = 0; i < kNodes; ++i) {
        const std::string name = "Node" + std::to_string(100 + i);
        callers.insert(name);
        nodes.push_back(std::make_unique<StandingsNode>(
            dir.path(),
            std::vector<std::string>{"update", base, name, std::to_string(i * 10), "1"}));
    }
    for (auto& node : nodes)
        node->closeInput();
    for (auto& node : nodes) {
        EXPECT_EQ(node->readLine(), "done");
        EXPECT_EQ(node->wait(), 0);
    }
    expectEveryCaller(names, callers);
}

TEST_F(StandingsFile, ManyNodesUpdatingAgainAndAgainLoseNoLine) {
    constexpr int kNodes = 12;
    constexpr int kUpdates = 8;
    putBulletins("first");  // Bob, 500
    std::vector<std::unique_ptr<StandingsNode>> nodes;
    std::set<std::string> callers{"Bob"};
    for (int i = 0; i < kNodes; ++i) {
        const std::string name = "Node" + std::to_string(100 + i);
        callers.insert(name);
        nodes.push_back(std::make_unique<StandingsNode>(
            dir.path(), std::vector<std::string>{"update", base, name, std::to_string(i * 100),
                                                 std::to_string(kUpdates)}));
    }
    for (auto& node : nodes)
        node->closeInput();
    for (auto& node : nodes) {
        EXPECT_EQ(node->readLine(), "done");
        EXPECT_EQ(node->wait(), 0);
    }
    expectEveryCaller(names, callers);
    // Each node's last update is the one shown.
    const std::vector<std::string> ascii = bulletinLines(readBytes(names.ascii));
    for (std::size_t i = 8; i < ascii.size() - 2; ++i) {
        if (ascii[i].substr(4, 4) != "Node") continue;
        const int node = std::stoi(ascii[i].substr(8, 3)) - 100;
        EXPECT_EQ(lineAmount(ascii[i]), node * 100 + kUpdates - 1) << ascii[i];
    }
}

// A node killed (SIGKILL) at a chosen byte of its update: the next update finds
// the pair whole, with every line that was there before, and finishes the cut
// update when its temporaries were written whole.
TEST_F(StandingsFile, AnUpdateKilledAtAnyByteLosesNoLine) {
    // 300 players: bulletins of about 22 000 and 26 000 bytes, many copy blocks.
    const std::set<std::string> before = addPlayers(300, 37, base);
    const std::string asciiBefore = readBytes(names.ascii), ansiBefore = readBytes(names.ansi);
    struct Case {
        const char* file;  // where the writes stop
        std::size_t byte;
        bool finished;  // the killed caller's update is in the bulletins afterwards
    } cases[] = {
        {".TMP", 0, false}, {".TMP", 5000, false}, {".TMA", 9000, false},
        {".LCK", 7, false},  // the mark cut short: no mark
        {".BBS", 0, true},  {".BBS", 1000, true},  {".BBS", 14321, true},
        {".ANS", 1, true},  {".ANS", 20000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << " at byte " << c.byte);
        writeBytes(names.ascii, asciiBefore);
        writeBytes(names.ansi, ansiBefore);
        std::filesystem::remove(standingsLockName(base));
        StandingsNode killed(
            dir.path(), {"update-killed", base, "Killed", "77777", c.file, std::to_string(c.byte)});
        EXPECT_EQ(killed.wait(), 128 + SIGKILL);

        updateStandings(files, base, player("Next", 5), nobodyYet(), clearScreen);
        std::set<std::string> expected = before;
        expected.insert("Next");
        if (c.finished) expected.insert("Killed");
        expectEveryCaller(names, expected);
        EXPECT_TRUE(messages.empty()) << testing::PrintToString(messages);
    }
}

// Every system call of an update in turn refused (EIO) or the node killed there
// (SIGKILL), on the range path and on the whole rewrite: after the next calls
// the two bulletins hold exactly the bytes of the whole merges of those calls,
// with the cut caller's update or without it, and so list the same players in
// the same order, each once, with every line that was there before.
TEST_F(StandingsFile, AnUpdateRefusedOrKilledAtAnyCallLosesNoLine) {
    std::set<std::string> expected = addPlayers(30, 37, base);
    const std::string lockName = standingsLockName(base);
    for (const bool killed : {false, true}) {
        for (const bool whole : {false, true}) {
            std::size_t at = 0;
            for (;; ++at) {
                const std::string cut = (killed ? "Killed" : "Refused") +
                                        std::string(whole ? "W" : "R") + std::to_string(at);
                SCOPED_TRACE(testing::Message() << cut << (whole ? ", a whole rewrite" : ""));
                // No state: the update cannot know the files and rewrites them whole.
                if (whole) writeBytes(lockName, "");
                const std::int32_t money = static_cast<std::int32_t>((at * 53) % 1000);
                // The bytes the next calls must leave: those of the whole merges,
                // with the cut caller's (dated as its node dates it) or without.
                const StandingsData now{readBytes(names.ascii), readBytes(names.ansi)};
                platform::SystemClock nodeClock;
                const std::string cutDay =
                    support::dateText(killed ? static_cast<platform::Clock&>(nodeClock) : clock);
                StandingsData without = now,
                              with = mergeStandingsData(now.ascii, now.ansi, {cut, money}, cutDay);
                bool reached = false;
                std::string hit;
                if (killed) {
                    StandingsNode node(dir.path(), {"update-killed-call", base, cut,
                                                    std::to_string(money), std::to_string(at)});
                    reached = node.wait() == 128 + SIGKILL;
                } else {
                    helpers::NumberedCalls calls(at, EIO);
                    {
                        platform::ScopedSystemCalls install(calls);
                        helpers::endingOf([&] {
                            updateStandings(files, base, player(cut, money), nobodyYet(),
                                            clearScreen);
                        });
                    }
                    reached = calls.reached();
                    hit = calls.hit;
                }
                SCOPED_TRACE(hit);
                messages.clear();
                for (int call = 0; call < 2; ++call) {
                    const StandingsCaller next{"Next", 5 + call + static_cast<int>(at)};
                    const std::string today = support::dateText(clock);
                    without = mergeStandingsData(without.ascii, without.ansi, next, today);
                    with = mergeStandingsData(with.ascii, with.ansi, next, today);
                    updateStandings(files, base, player("Next", next.money), nobodyYet(),
                                    clearScreen);
                }
                EXPECT_TRUE(messages.empty()) << testing::PrintToString(messages);
                expected.insert("Next");
                const bool finished =
                    readBytes(names.ascii).find("    " + cut + " ") != std::string::npos;
                if (finished) expected.insert(cut);
                expectEveryCaller(names, expected);
                EXPECT_EQ(readBytes(names.ascii), finished ? with.ascii : without.ascii);
                EXPECT_EQ(readBytes(names.ansi), finished ? with.ansi : without.ansi);
                if (::testing::Test::HasFailure() || !reached) break;
            }
            // The update was cut at every one of its calls.
            EXPECT_GT(at, 40u);
        }
    }
}

// The first caller ever, killed at each system call of the update in turn: the
// next lock alone (a rollover's, before any update) finds no bulletins or both
// whole with that caller's line, never an empty or a lone one.
TEST_F(StandingsFile, FirstBulletinsKilledAtAnyCallAreFinishedByTheNextLock) {
    std::size_t at = 0;
    for (;; ++at) {
        SCOPED_TRACE(testing::Message() << "killed at call " << at);
        for (const std::string& name :
             {names.ascii, names.ansi, names.asciiTemp, names.ansiTemp, standingsLockName(base)})
            std::filesystem::remove(name);
        StandingsNode node(dir.path(),
                           {"update-killed-call", base, "First", "500", std::to_string(at)});
        const bool killed = node.wait() == 128 + SIGKILL;
        { const StandingsLock held(files, base); }
        const bool ascii = std::filesystem::exists(names.ascii);
        EXPECT_EQ(std::filesystem::exists(names.ansi), ascii);
        if (ascii) expectEveryCaller(names, {"First"});
        updateStandings(files, base, player("Next", 5), nobodyYet(), clearScreen);
        expectEveryCaller(
            names, ascii ? std::set<std::string>{"First", "Next"} : std::set<std::string>{"Next"});
        if (::testing::Test::HasFailure() || !killed) break;
    }
    EXPECT_GT(at, 20u);
    EXPECT_TRUE(messages.empty()) << testing::PrintToString(messages);
}

// The first caller ever, killed after *base*.BBS is written and before *base*.ANS
// is: every later call goes on, and the pair is mended with the first caller's line.
TEST_F(StandingsFile, AFirstCallerKilledBetweenTheTwoBulletinsStopsNoLaterCall) {
    for (const std::size_t byte : {0u, 100u, 500u}) {
        SCOPED_TRACE(testing::Message() << "killed at byte " << byte << " of the ANSI bulletin");
        std::filesystem::remove(names.ascii);
        std::filesystem::remove(names.ansi);
        StandingsNode killed(dir.path(),
                             {"update-killed", base, "First", "500", ".ANS", std::to_string(byte)});
        EXPECT_EQ(killed.wait(), 128 + SIGKILL);
        ASSERT_TRUE(std::filesystem::exists(names.ascii));
        messages.clear();
        for (int call = 0; call < 2; ++call)
            updateStandings(files, base, player("Later", 10 + call), nobodyYet(), clearScreen);
        EXPECT_TRUE(messages.empty()) << testing::PrintToString(messages);
        expectEveryCaller(names, {"First", "Later"});
    }
}

// The disk refuses every write (and every reservation of room) to one file.
class RefusingFile : public platform::SystemCalls {
  public:
    RefusingFile(std::string suffix, int error) : suffix_(std::move(suffix)), error_(error) {}
    ssize_t write(int fd, const void* buffer, size_t size) override {
        if (refused(fd)) return errno = error_, -1;
        return SystemCalls::write(fd, buffer, size);
    }
    int fallocate(int fd, int mode, off_t offset, off_t length) override {
        if (refused(fd)) return errno = error_, -1;
        return SystemCalls::fallocate(fd, mode, offset, length);
    }

  private:
    bool refused(int fd) const {
        const std::string path =
            std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd)).string();
        return path.ends_with(suffix_);
    }
    std::string suffix_;
    int error_;
};

// Logs, in order, every change (write, cut) and every sync the standings files
// get, each with the file's extension (".DIR" for a directory), and can make the
// sync of one of them fail.
class RecordedSyncs : public platform::SystemCalls {
  public:
    struct Event {
        std::string what;  // "write", "cut", "sync"
        std::string file;  // ".TMP", ".LCK", ... or ".DIR"
        off_t length = 0;  // of a cut
    };

    explicit RecordedSyncs(std::string refusedFile = {}, int error = 0)
        : refusedFile_(std::move(refusedFile)), error_(error) {}

    ssize_t write(int fd, const void* buffer, size_t size) override {
        events.push_back({"write", fileOf(fd)});
        return SystemCalls::write(fd, buffer, size);
    }
    int ftruncate(int fd, off_t length) override {
        events.push_back({"cut", fileOf(fd), length});
        return SystemCalls::ftruncate(fd, length);
    }
    int fdatasync(int fd) override {
        return sync(fd, [&] { return SystemCalls::fdatasync(fd); });
    }
    int fsync(int fd) override {
        return sync(fd, [&] { return SystemCalls::fsync(fd); });
    }

    // The index of the first (or last) event `what` on `file` within [from, to),
    // or -1.
    int first(const std::string& what, const std::string& file, int from = 0,
              int to = INT_MAX) const {
        for (int i = from; i < std::min<int>(to, static_cast<int>(events.size())); ++i)
            if (events[i].what == what && events[i].file == file) return i;
        return -1;
    }
    int last(const std::string& what, const std::string& file, int to = INT_MAX) const {
        int found = -1;
        for (int i = 0; i < std::min<int>(to, static_cast<int>(events.size())); ++i)
            if (events[i].what == what && events[i].file == file) found = i;
        return found;
    }
    int count(const std::string& what) const {
        return static_cast<int>(std::count_if(events.begin(), events.end(),
                                              [&](const Event& e) { return e.what == what; }));
    }
    // True when `file` was synced after its last change before `before`, and
    // before `before`.
    bool syncedBefore(const std::string& file, int before) const {
        const int changed = std::max(last("write", file, before), last("cut", file, before));
        const int synced = last("sync", file, before);
        return changed >= 0 && synced > changed;
    }

    std::vector<Event> events;

  private:
    template <class Call>
    int sync(int fd, Call call) {
        const std::string file = fileOf(fd);
        events.push_back({"sync", file});
        if (file == refusedFile_) return errno = error_, -1;
        return call();
    }
    static std::string fileOf(int fd) {
        const std::filesystem::path path =
            std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd));
        if (std::filesystem::is_directory(path)) return ".DIR";
        return path.extension().string();
    }
    std::string refusedFile_;
    int error_;
};

TEST_F(StandingsFile, AFullDiskNeverLeavesABrokenBulletin) {
    const std::set<std::string> before = addPlayers(40, 10, base);
    const std::string asciiBefore = readBytes(names.ascii), ansiBefore = readBytes(names.ansi);
    struct Case {
        const char* file;
        int error;
        int runTimeError;
        bool finished;        // the refused call changed the bulletins
        bool atSync = false;  // the disk refuses putting the file's bytes on the disk
        // Refused once its copy mark stood, before a bulletin byte changed: the next
        // update finishes it.
        bool marked = false;
    } cases[] = {
        {".TMP", ENOSPC, 101, false},
        {".TMA", EDQUOT, 101, false},
        {".LCK", ENOSPC, 101, false},
        {".BBS", ENOSPC, 101, true},
        {".ANS", EDQUOT, 101, true},
        {".ANS", EIO, 29, true},
        // Writing back refused by a failing disk or one that filled meanwhile.
        {".TMP", EIO, 29, false, true},
        {".TMA", ENOSPC, 101, false, true},
        {".DIR", EIO, 29, false, true},
        {".LCK", EIO, 29, false, true, true},
        {".BBS", EDQUOT, 101, true, true},
        {".ANS", EIO, 29, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.file << (c.atSync ? " sync" : "") << " refused with " << c.error);
        writeBytes(names.ascii, asciiBefore);
        writeBytes(names.ansi, ansiBefore);
        std::filesystem::remove(standingsLockName(base));
        RefusingFile writes(c.file, c.error);
        RecordedSyncs syncs(c.file, c.error);
        int runTimeError = 0;
        {
            platform::ScopedSystemCalls install(
                c.atSync ? static_cast<platform::SystemCalls&>(syncs) : writes);
            runTimeError = helpers::runTimeErrorOf([&] {
                updateStandings(files, base, player("Refused", 9999), nobodyYet(), clearScreen);
            });
        }
        EXPECT_EQ(runTimeError, c.runTimeError);
        // Whatever the disk refused, each bulletin is whole: as it was, or new.
        for (const auto& [name, old] :
             {std::pair{names.ascii, asciiBefore}, std::pair{names.ansi, ansiBefore}}) {
            const std::string now = readBytes(name);
            EXPECT_TRUE(now == old || now.find("Refused") != std::string::npos) << name;
            EXPECT_TRUE(now.ends_with("@MORE@\r\n")) << name;
            // Refused before the first bulletin byte: both as they were.
            if (!c.finished) {
                EXPECT_EQ(now, old) << name;
            }
        }
        // Room again: the next update finds every line.
        updateStandings(files, base, player("Next", 5), nobodyYet(), clearScreen);
        std::set<std::string> expected = before;
        expected.insert("Next");
        if (c.finished || c.marked) expected.insert("Refused");
        expectEveryCaller(names, expected);
    }
}

// A full disk while a bulletin's temporary is written ends the call with the
// console line of a disk write error that names the temporary, and both
// bulletins are left as they were.
TEST_F(StandingsFile, AFullDiskOnATemporaryEndsTheCallWithItsLine) {
    updateStandings(files, base, player("Bob", 500), nobodyYet(), clearScreen);
    const std::string asciiBefore = readBytes(names.ascii), ansiBefore = readBytes(names.ansi);
    for (const std::string& temporary : {names.asciiTemp, names.ansiTemp}) {
        SCOPED_TRACE(temporary);
        RefusingFile calls(temporary.substr(temporary.size() - 4), ENOSPC);
        std::optional<support::ProgramEnd> end;
        {
            platform::ScopedSystemCalls install(calls);
            end = helpers::endingOf([&] {
                updateStandings(files, base, player("Refused", 9999), nobodyYet(), clearScreen);
            });
        }
        ASSERT_TRUE(end);
        EXPECT_EQ(end->exitCode, 101);
        EXPECT_EQ(support::runTimeErrorLine(*end),
                  "Runtime error 101: disk write error (" + temporary + ")");
        EXPECT_EQ(readBytes(names.ascii), asciiBefore);
        EXPECT_EQ(readBytes(names.ansi), ansiBefore);
    }
}

// Which syncs an update makes, and in which order, for each way it goes. The
// journal (or the mark) reaches the disk before the first bulletin byte changes,
// each bulletin before the journal gives way to the state, and nothing else is
// synced: a range update makes 3 syncs and no directory sync.
TEST_F(StandingsFile, AnUpdateReachesTheDiskInAnOrderAPowerCutCannotBreak) {
    for (int i = 0; i < 20; ++i)
        updateStandings(files, base, player("Player" + std::to_string(i), i), nobodyYet(),
                        clearScreen);
    const auto update = [&](const std::string& name, std::int32_t money) {
        return [this, name, money] {
            updateStandings(files, base, player(name, money), nobodyYet(), clearScreen);
        };
    };
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::function<void()> act;
        const char* guard;  // what the lock file holds before the bulletins change
        int syncs;          // -1: not counted
        bool directory;     // a directory sync is made
    } cases[] = {
        {"a range update", [] {}, update("Late", 77), "journal", 3, false},
        {"a range update where the temporaries are not the last update's",
         [&] { writeBytes(names.ansiTemp, "stale"); }, update("Later", 78), "journal", 3, false},
        {"a whole rewrite, the bulletin edited by hand",
         [&] { writeBytes(names.ascii, readBytes(names.ascii) + " "); }, update("Edited", 79),
         "mark", 5, false},
        {"a whole rewrite with a name too long for a fixed line", [] {},
         update(std::string(40, 'L'), 80), "mark", 5, false},
        {"a prune", [] {},
         [&] {
             const StandingsLock held(files, base);
             pruneStandings(files, held, base, {"Bob ", "     500"});
         },
         "mark", -1, true},
        {"a clear", [] {},
         [&] {
             const StandingsLock held(files, base);
             clearStandings(files, held, base, {"Bob ", "     500"});
         },
         "journal", 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        RecordedSyncs calls;
        {
            platform::ScopedSystemCalls install(calls);
            c.act();
        }
        const int firstBulletinByte =
            std::min(calls.first("write", ".BBS"), calls.first("write", ".ANS"));
        ASSERT_GE(firstBulletinByte, 0);
        // The guard: the lock file's write before the first bulletin byte.
        const int guard = calls.last("write", ".LCK", firstBulletinByte);
        ASSERT_GE(guard, 0);
        EXPECT_TRUE(calls.syncedBefore(".LCK", firstBulletinByte));
        const std::string lockBytes = readBytes(standingsLockName(base));
        if (std::string_view(c.guard) == "mark") {
            EXPECT_TRUE(calls.syncedBefore(".TMP", guard));
            EXPECT_TRUE(calls.syncedBefore(".TMA", guard));
        } else {
            EXPECT_EQ(calls.first("sync", ".TMP"), -1);
            EXPECT_EQ(calls.first("sync", ".TMA"), -1);
        }
        // The state afterwards: the lock file's last write, after both bulletins
        // were synced, and not synced itself.
        const int state = calls.last("write", ".LCK");
        EXPECT_GT(state, guard);
        EXPECT_TRUE(calls.syncedBefore(".BBS", state));
        EXPECT_TRUE(calls.syncedBefore(".ANS", state));
        EXPECT_LT(std::max(calls.last("write", ".BBS"), calls.last("write", ".ANS")), state);
        EXPECT_LT(calls.last("sync", ".LCK"), state);
        EXPECT_EQ(calls.first("sync", ".DIR") >= 0, c.directory);
        if (c.syncs >= 0) {
            EXPECT_EQ(calls.count("sync"), c.syncs);
        }
        EXPECT_TRUE(messages.empty()) << testing::PrintToString(messages);
    }
}

// A journal or a copy mark left by a node that died is finished by the next
// lock, whatever the bulletins hold meanwhile.
TEST_F(StandingsFile, TheNextLockFinishesAJournalOrAMark) {
    for (int i = 0; i < 20; ++i)
        updateStandings(files, base, player("Player" + std::to_string(i), i), nobodyYet(),
                        clearScreen);
    const std::string ascii = readBytes(names.ascii), ansi = readBytes(names.ansi);
    // Temporaries written whole and marked, then the node died with the ASCII
    // bulletin half copied.
    writeBytes(names.asciiTemp, ascii + "x");
    writeBytes(names.ansiTemp, ansi + "y");
    writeBytes(names.ascii, ascii.substr(0, 100));
    writeBytes(standingsLockName(base),
               copyMarkText({std::uint32_t(ascii.size() + 1), std::uint32_t(ansi.size() + 1)}));
    { const StandingsLock held(files, base); }
    EXPECT_EQ(readBytes(names.ascii), ascii + "x");
    EXPECT_EQ(readBytes(names.ansi), ansi + "y");

    // A journal of two pieces, the ANSI bulletin cut shorter and the ASCII one
    // longer; one written short after it counts as nothing.
    JournalFrame journal;
    journal.addPiece(BulletinForm::ascii, 10, 120, 4);
    journal.bytes() += "ABCD";
    journal.addPiece(BulletinForm::ansi, 0, 3, 3);
    journal.bytes() += "xyz";
    const std::string frame(journal.finish());
    writeBytes(names.ascii, std::string(100, '.'));
    writeBytes(standingsLockName(base), frame);
    { const StandingsLock held(files, base); }
    EXPECT_EQ(readBytes(names.ascii),
              std::string(10, '.') + "ABCD" + std::string(86, '.') + std::string(20, '\0'));
    EXPECT_EQ(readBytes(names.ansi), "xyz");
    for (const std::size_t cut : {frame.size() - 1, std::size_t{20}, std::size_t{3}}) {
        writeBytes(names.ansi, "old");
        writeBytes(standingsLockName(base), frame.substr(0, cut));
        { const StandingsLock held(files, base); }
        EXPECT_EQ(readBytes(names.ansi), "old") << "journal cut at " << cut;
    }
    // A byte of the payload changed (a sector of an older frame): no journal.
    std::string torn = frame;
    torn[torn.size() - 2] ^= 1;
    writeBytes(standingsLockName(base), torn);
    { const StandingsLock held(files, base); }
    EXPECT_EQ(readBytes(names.ansi), "old");
    EXPECT_TRUE(messages.empty()) << testing::PrintToString(messages);
}

// Calls drawn at random, each checked against the merge of the whole files in
// memory: the range update, the whole rewrite it falls back to, and the switch
// between them give the same bytes, and the temporaries end up as the bulletins.
TEST_F(StandingsFile, EveryWayAnUpdateGoesGivesTheBytesOfTheWholeMerge) {
    std::mt19937 random(2027);
    updateStandings(files, base, player("First", 10), nobodyYet(), clearScreen);
    StandingsData model{readBytes(names.ascii), readBytes(names.ansi)};
    std::uniform_int_distribution<int> pick(0, 99);
    int rangeUpdates = 0, wholeRewrites = 0;
    for (int call = 0; call < 400; ++call) {
        std::string name = "P" + std::to_string(pick(random) % 60);
        // Now and then: a long name (its line is wider until the next clear), a
        // huge amount (wider too), a day later (new dates), a bulletin edited by
        // hand, a duplicate line, a clear.
        const int kind = pick(random);
        std::int32_t money = pick(random) * 10 - 100;
        if (kind < 2) name = std::string(35, 'W');
        if (kind >= 2 && kind < 4) money = 1'234'567'890;
        if (kind >= 4 && kind < 7) setDay(1993, 7, 5 + call % 20);
        if (kind >= 7 && kind < 9) {
            model.ascii = readBytes(names.ascii);
            model.ascii.insert(model.ascii.find("@MORE@") - 79, "\n");
            writeBytes(names.ascii, model.ascii);
        }
        if (kind == 9) {
            // The first player line twice.
            std::vector<std::string> ascii = bulletinLines(model.ascii),
                                     ansi = bulletinLines(model.ansi);
            if (ascii.size() > 11) {
                ascii.insert(ascii.begin() + 8, ascii[8]);
                ansi.insert(ansi.begin() + 8, ansi[8]);
                model = {bulletinData(ascii), bulletinData(ansi)};
                writeBytes(names.ascii, model.ascii);
                writeBytes(names.ansi, model.ansi);
            }
        }
        if (kind >= 10 && kind < 14) {
            const StandingsLock held(files, base);
            clearStandings(files, held, base, {"Top ", "  1"});
            model = standingsData(clearStandings({"Top ", "  1"}, support::dateText(clock)));
            ASSERT_EQ(readBytes(names.ascii), model.ascii);
        }
        SCOPED_TRACE(testing::Message() << "call " << call << ": " << name << " " << money);
        const std::string today = support::dateText(clock);
        model = mergeStandingsData(model.ascii, model.ansi, {name, money}, today);
        RecordedSyncs calls;
        {
            platform::ScopedSystemCalls install(calls);
            updateStandings(files, base, player(name, money), nobodyYet(), clearScreen);
        }
        ++(calls.first("sync", ".TMP") >= 0 ? wholeRewrites : rangeUpdates);
        ASSERT_EQ(readBytes(names.ascii), model.ascii);
        ASSERT_EQ(readBytes(names.ansi), model.ansi);
        ASSERT_EQ(readBytes(names.asciiTemp), model.ascii);
        ASSERT_EQ(readBytes(names.ansiTemp), model.ansi);
    }
    // Both ways were taken, the range most of the time.
    EXPECT_GT(rangeUpdates, 150);
    EXPECT_GT(wholeRewrites, 20);
    EXPECT_TRUE(messages.empty()) << testing::PrintToString(messages);
}

// The whole rewrite reads the ASCII bulletin twice (once for the order, once
// for its own merge). One that a program which takes no lock changes between
// the two is merged again as it then stands, held whole, and the temporaries
// hold exactly the bulletins afterwards: a line added, and an amount edited in
// place, which leaves the size as it was.
TEST_F(StandingsFile, ABulletinChangedDuringAWholeRewriteIsMergedAsItThenStands) {
    addPlayers(30, 7, base);
    // A line of another width: every update rewrites the files whole.
    updateStandings(files, base, player(std::string(40, 'L'), 5), nobodyYet(), clearScreen);
    const std::string before = readBytes(names.ascii);
    const std::string ansiBefore = readBytes(names.ansi);
    std::string added = before;
    added.insert(added.find(kAsciiFooterRule),
                 asciiPlayerLine("Hand Made", "07-01-93", 321) + "\r\n");
    std::string edited = before;
    {
        // The long-named player's amount, $5, made $905 in the same width.
        const std::size_t dollar = edited.find('$', edited.find(std::string(40, 'L')));
        const std::size_t end = edited.find("\r\n", dollar);
        ASSERT_EQ(edited.substr(end - 3, 3), "  5");
        edited.replace(end - 3, 3, "905");
    }
    ASSERT_EQ(edited.size(), before.size());
    const struct {
        const char* what;
        const std::string& changed;
    } cases[] = {{"a line added", added}, {"an amount edited in place", edited}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(names.ascii, before);
        writeBytes(names.ansi, ansiBefore);

        // The same update over the bulletins as changed, from the start.
        TempDir other;
        const StandingsFileNames otherNames = standingsFileNames(other / "SLOTS");
        writeBytes(otherNames.ascii, c.changed);
        writeBytes(otherNames.ansi, ansiBefore);
        updateStandings(files, other / "SLOTS", player("Caller", 77), nobodyYet(), clearScreen);

        // Here the change lands with the first write of the ANSI temporary.
        class ChangeOnFirstTemporaryWrite : public platform::SystemCalls {
          public:
            ChangeOnFirstTemporaryWrite(std::string path, std::string bytes)
                : path_(std::move(path)), bytes_(std::move(bytes)) {}
            ssize_t write(int fd, const void* buffer, size_t size) override {
                if (!done && std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd))
                                     .extension() == ".TMA") {
                    done = true;
                    writeBytes(path_, bytes_);
                }
                return SystemCalls::write(fd, buffer, size);
            }
            bool done = false;

          private:
            std::string path_, bytes_;
        } change(names.ascii, c.changed);
        {
            platform::ScopedSystemCalls install(change);
            updateStandings(files, base, player("Caller", 77), nobodyYet(), clearScreen);
        }
        ASSERT_TRUE(change.done);
        EXPECT_NE(readBytes(names.ascii), before) << "the change is in the merge";
        EXPECT_EQ(readBytes(names.ascii), readBytes(otherNames.ascii));
        EXPECT_EQ(readBytes(names.ansi), readBytes(otherNames.ansi));
        EXPECT_EQ(readBytes(names.asciiTemp), readBytes(names.ascii));
        EXPECT_EQ(readBytes(names.ansiTemp), readBytes(names.ansi));
    }
    EXPECT_TRUE(messages.empty()) << testing::PrintToString(messages);
}

// Bulletins of megabytes whose amounts come in runs of thousands of equal
// ones: the range update reads the old lines a window at a time, and a far move
// through such runs (each rotated by one) asks for lines behind and beyond the
// window. The bytes are still those of the whole merge.
TEST_F(StandingsFile, AFarMoveThroughLongRunsOfEqualAmountsGivesTheBytesOfTheWholeMerge) {
    StandingsLines lines = clearStandings({"Top ", "  1"}, "07-04-93");
    std::vector<std::string> ascii, ansi;
    for (int i = 0; i < 30'000; ++i) {
        const std::string name = "P" + std::to_string(i);
        const std::int32_t money = 1000 * (9 - i / 3'000);  // runs of 3 000 lines
        ascii.push_back(asciiPlayerLine(name, "07-04-93", money));
        ansi.push_back(ansiPlayerLine(name, "07-04-93", money));
    }
    lines.ascii.insert(lines.ascii.begin() + 8, ascii.begin(), ascii.end());
    lines.ansi.insert(lines.ansi.begin() + 8, ansi.begin(), ansi.end());
    StandingsData model = standingsData(lines);
    ASSERT_GT(model.ansi.size(), std::size_t{2} << 20);
    writeBytes(names.ascii, model.ascii);
    writeBytes(names.ansi, model.ansi);
    const StandingsCaller calls[] = {
        {"First", 1},         // a whole rewrite, which leaves the state
        {"P29999", 9'500},    // from the last line to the top: every run rotated
        {"P10", -5},          // from near the top to the end
        {"Newcomer", 4'000},  // a new line in the middle: the range runs to the end
        {"P15000", 8'000},    // up through two runs
        {"P29999", 0},        // down again
    };
    int rangeUpdates = 0;
    for (const StandingsCaller& c : calls) {
        SCOPED_TRACE(std::string(c.name));
        model = mergeStandingsData(model.ascii, model.ansi, c, support::dateText(clock));
        RecordedSyncs syncs;
        {
            platform::ScopedSystemCalls install(syncs);
            updateStandings(files, base, player(std::string(c.name), c.money), nobodyYet(),
                            clearScreen);
        }
        if (syncs.first("sync", ".TMP") < 0) ++rangeUpdates;
        ASSERT_EQ(readBytes(names.ascii), model.ascii);
        ASSERT_EQ(readBytes(names.ansi), model.ansi);
        ASSERT_EQ(readBytes(names.asciiTemp), model.ascii);
        ASSERT_EQ(readBytes(names.ansiTemp), model.ansi);
    }
    EXPECT_EQ(rangeUpdates, 5);
    EXPECT_TRUE(messages.empty()) << testing::PrintToString(messages);
}

// The same on a real file system that is full: a small tmpfs (mounting one needs
// root; elsewhere the seam test above covers the same paths).
TEST_F(StandingsFile, AFullTmpfsNeverLeavesABrokenBulletin) {
    const std::string mountPoint = dir / "small";
    std::filesystem::create_directory(mountPoint);
    if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=96k") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here (needs root)";
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{mountPoint};
    const std::string smallBase = mountPoint + "/SLOTS";
    const StandingsFileNames small = standingsFileNames(smallBase);
    std::set<std::string> callers = addPlayers(40, 10, smallBase);
    // Fill the disk to the last byte.
    const std::string filler = mountPoint + "/FILLER";
    {
        const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        const std::string block(512, 'f');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        ::close(fd);
    }
    int refused = 0;
    for (int freed = 0; freed <= 8; ++freed) {
        SCOPED_TRACE(testing::Message() << freed << " pages freed");
        std::filesystem::resize_file(
            filler, std::filesystem::file_size(filler) -
                        std::min<std::uintmax_t>(std::filesystem::file_size(filler), 4096));
        const std::string name = "Late" + std::to_string(freed);
        const std::string asciiBefore = readBytes(small.ascii), ansiBefore = readBytes(small.ansi);
        const std::optional<support::ProgramEnd> end = helpers::endingOf([&] {
            updateStandings(files, smallBase, player(name, 5000 + freed), nobodyYet(), clearScreen);
        });
        if (end) {
            EXPECT_EQ(end->runTimeError, 101);
            ++refused;
        } else {
            callers.insert(name);
        }
        for (const auto& [file, old] :
             {std::pair{small.ascii, asciiBefore}, std::pair{small.ansi, ansiBefore}}) {
            const std::string now = readBytes(file);
            EXPECT_TRUE(now == old || now.find(name) != std::string::npos) << file;
            EXPECT_TRUE(now.ends_with("@MORE@\r\n")) << file;
        }
    }
    EXPECT_GT(refused, 0);  // the disk was full for some of them
    std::filesystem::remove(filler);
    updateStandings(files, smallBase, player("Next", 1), nobodyYet(), clearScreen);
    callers.insert("Next");
    // Every caller whose update went through, and those a refused copy left to
    // finish (they are found as well: their lines are whole).
    const std::vector<std::string> ascii = bulletinLines(readBytes(small.ascii));
    std::set<std::string> found;
    for (std::size_t i = 8; i + 2 < ascii.size(); ++i)
        found.insert(ascii[i].substr(4, ascii[i].find(' ', 4) - 4));
    for (const auto& caller : callers)
        EXPECT_TRUE(found.count(caller)) << caller;
    EXPECT_EQ(bulletinLines(readBytes(small.ansi)).size(), ascii.size());
}

// 16 nodes update bulletins of 10 000 players at once while this process reads
// the ANSI bulletin as the scores screen does: no line is lost, and no read ever
// sees a bulletin that is not whole.
TEST_F(StandingsFile, SixteenNodesOnTenThousandPlayersLoseNoLine) {
    constexpr int kNodes = 16;
    constexpr int kPlayers = 10'000;
    std::set<std::string> callers;
    StandingsLines start = clearStandings({"Nobody yet!", "0"}, "07-01-93");
    std::vector<std::string> ascii, ansi;
    for (int i = 0; i < kPlayers; ++i) {
        const std::string name = "P" + std::to_string(100000 + i);
        callers.insert(name);
        const std::int32_t amount = kPlayers - i / 7;  // in order, with ties
        ascii.push_back(asciiPlayerLine(name, "07-01-93", amount));
        ansi.push_back(ansiPlayerLine(name, "07-01-93", amount));
    }
    start.ascii.insert(start.ascii.end() - 2, ascii.begin(), ascii.end());
    start.ansi.insert(start.ansi.end() - 2, ansi.begin(), ansi.end());
    writeBytes(names.ascii, bulletinData(start.ascii));
    writeBytes(names.ansi, bulletinData(start.ansi));

    std::vector<std::unique_ptr<StandingsNode>> nodes;
    for (int i = 0; i < kNodes; ++i) {
        const std::string name = "Node" + std::to_string(100 + i);
        callers.insert(name);
        nodes.push_back(std::make_unique<StandingsNode>(
            dir.path(),
            std::vector<std::string>{"update", base, name, std::to_string(i * 997), "3"}));
    }
    for (auto& node : nodes)
        node->closeInput();
    // The reader waits between its retries as a caller does, on the real clock: a
    // copy in progress holds the bulletin for itself for a moment.
    platform::SystemClock readerClock;
    support::FileAccess reader{readerClock, support::kInitialOpenMode,
                               [this](std::string_view line) { messages.emplace_back(line); }};
    int reads = 0, broken = 0;
    while (!std::all_of(nodes.begin(), nodes.end(), [](auto& n) { return n->finished(); })) {
        support::TextFile file;
        if (!support::openTextShared(reader, file, names.ansi, platform::kAccessRead,
                                     platform::kDenyNone)
                 .ok()) {
            ++broken;  // the bulletin is always there to be read
            continue;
        }
        // The bytes are read under the lock and looked at once it is let go: a
        // copy that finds the bulletin open waits a second before it tries again,
        // with the standings lock held, so a reader that also split the lines
        // there (slow under the sanitizers) stretched the 48 updates towards the
        // minute a node waits for that lock.
        std::optional<std::string> bytes;
        if (support::lockTextFile(reader, file).ok()) {
            bytes = std::string(file.data());
            support::unlockTextFile(reader, file);
        }
        file.close();
        if (bytes) {
            const std::vector<std::string> lines = bulletinLines(*bytes);
            ++reads;
            if (lines.size() < 8u + kPlayers + 2 || lines.back() != kMoreLine) ++broken;
        }
        // A caller reading the scores now and then, not a process that never lets go.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    for (auto& node : nodes)
        EXPECT_EQ(node->wait(), 0) << node->readLine();  // its message, when it failed
    EXPECT_GT(reads, 0);
    EXPECT_EQ(broken, 0) << "of " << reads << " reads";
    expectEveryCaller(names, callers);
}

TEST_F(StandingsFile, AnUpdateWaitsWhileAnotherNodeRewritesTheBulletins) {
    StandingsNode holder(dir.path(), {"hold-standings", base});
    ASSERT_EQ(holder.readLine(), "held");
    StandingsNode update(dir.path(), {"update", base, "Waiter", "42", "1"});
    update.closeInput();
    // It waits in the kernel for the lock the holder has.
    ASSERT_TRUE(helpers::waitForSystemCall(update.pid(), SYS_fcntl, F_OFD_SETLKW, 20'000));
    EXPECT_FALSE(update.finished());
    EXPECT_FALSE(std::filesystem::exists(names.ascii));  // not even the test whether it exists

    // In the meantime this process writes the first bulletins under the lock the
    // holder hands on; the waiting node then merges into them.
    holder.sendLine("go");
    EXPECT_EQ(holder.readLine(), "released");
    updateStandings(files, base, player("Bob", 500), nobodyYet(), clearScreen);
    EXPECT_EQ(update.readLine(), "done");
    EXPECT_EQ(update.wait(), 0);
    expectEveryCaller(names, {"Bob", "Waiter"});
}

// Waits (up to 20 s) until the highest place in the standings lock's line of
// waiters is `place`, as this process's own open of the lock file sees it.
bool lineReaches(int lockFile, std::int64_t place) {
    for (int i = 0; i < 2000; ++i) {
        if (platform::highestLockLinePlace(lockFile, 0) == place) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The lock goes to the nodes waiting for it in the order they came, and one that
// dies in the line, or holding the lock, keeps nobody waiting.
TEST_F(StandingsFile, TheLockGoesRoundInTheOrderTheNodesCame) {
    StandingsNode holder(dir.path(), {"hold-standings", base});
    ASSERT_EQ(holder.readLine(), "held");
    const int lockFile = ::open(standingsLockName(base).c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(lockFile, 0);
    std::vector<std::unique_ptr<StandingsNode>> waiters;
    for (int i = 0; i < 4; ++i) {
        waiters.push_back(std::make_unique<StandingsNode>(
            dir.path(), std::vector<std::string>{"hold-standings", base}));
        ASSERT_TRUE(lineReaches(lockFile, i)) << "waiter " << i;
    }
    ::kill(waiters[2]->pid(), SIGKILL);  // dies in the line
    EXPECT_EQ(waiters[2]->wait(), 128 + SIGKILL);
    ::kill(holder.pid(), SIGKILL);  // dies holding the lock
    EXPECT_EQ(holder.wait(), 128 + SIGKILL);
    for (const int next : {0, 1, 3}) {
        SCOPED_TRACE(next);
        // The next one has the lock (and so leaves its place) while those after
        // it keep theirs.
        bool left = false;
        for (int i = 0; i < 2000 && !left; ++i) {
            left = platform::firstInLockLine(lockFile, 0, next + 1);
            if (!left) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(left);
        EXPECT_EQ(platform::highestLockLinePlace(lockFile, 0), next < 3 ? 3 : platform::kNoPlace);
        if (next == 0) {
            EXPECT_FALSE(platform::firstInLockLine(lockFile, 0, 2));  // 1 is still waiting
        }
        ASSERT_EQ(waiters[static_cast<std::size_t>(next)]->readLine(), "held");
        waiters[static_cast<std::size_t>(next)]->sendLine("go");
        EXPECT_EQ(waiters[static_cast<std::size_t>(next)]->readLine(), "released");
        EXPECT_EQ(waiters[static_cast<std::size_t>(next)]->wait(), 0);
    }
    EXPECT_EQ(platform::highestLockLinePlace(lockFile, 0), platform::kNoPlace);
    ::close(lockFile);
    // Nothing of the line was written into the lock file.
    EXPECT_EQ(readBytes(standingsLockName(base)), "");
}

// Nodes taking turns at the lock while some of them are killed at any moment
// (joining the line, waiting in it, holding the lock): the rest never hold it
// together and all finish, none held up by a dead one.
TEST_F(StandingsFile, NodesKilledAtAnyMomentNeitherShareNorStallTheLock) {
    constexpr int kNodes = 10;
    std::vector<std::unique_ptr<StandingsNode>> nodes;
    for (int i = 0; i < kNodes; ++i)
        nodes.push_back(std::make_unique<StandingsNode>(
            dir.path(), std::vector<std::string>{"take-turns", base, "40", "2"}));
    for (auto& node : nodes)
        node->closeInput();
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> pause(5, 120);
    std::set<int> killed;
    for (int i = 0; i < kNodes; i += 2) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
        ::kill(nodes[static_cast<std::size_t>(i)]->pid(), SIGKILL);
        killed.insert(i);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (int i = 0; i < kNodes; ++i) {
        auto& node = *nodes[static_cast<std::size_t>(i)];
        while (!node.finished() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(node.finished()) << "node " << i << " still waiting";
        if (killed.count(i) != 0) continue;
        EXPECT_EQ(node.readLine(), "done") << "node " << i;
        EXPECT_EQ(node.wait(), 0) << "node " << i;
    }
    // Every turn of a node still alive is whole: its "out" follows its "in".
    std::istringstream turns(readBytes(dir / "TURNS"));
    std::string pid, what, inside;
    int whole = 0;
    while (turns >> pid >> what) {
        if (what == "out") {
            EXPECT_EQ(pid, inside);
            ++whole;
        }
        inside = what == "in" ? pid : "";
    }
    EXPECT_GE(whole, (kNodes - static_cast<int>(killed.size())) * 40);
}

// ---- Rollover operations ----------------------------------------------------------

TEST_F(StandingsFile, ReadLeaderCutsTheFirstPlayerLineOrSaysThereIsNone) {
    const StandingsLock held(files, base);
    EXPECT_EQ(readLeader(files, held, base), std::nullopt);
    putBulletins("insert");
    const std::optional<LeaderTexts> leader = readLeader(files, held, base);
    ASSERT_TRUE(leader);
    EXPECT_EQ(leader->name, "Alice ");
    EXPECT_EQ(leader->amount, "    7000");

    ShareHolder other;
    ASSERT_EQ(other.send("open 0 40 " + names.ascii), "ok");
    ASSERT_EQ(other.send("lock 0 0 999999999"), "ok");
    helpers::expectEnd([&] { readLeader(files, held, base); });
    EXPECT_EQ(messages, std::vector<std::string>{"ERROR reading from ASCII bulletin"});
}

TEST_F(StandingsFile, ClearLeavesTenLinesWithTheLeadersTrailingBlank) {
    putBulletins("insert");
    setDay(1993, 8, 1);
    const StandingsLock held(files, base);
    const LeaderTexts leader = *readLeader(files, held, base);
    clearStandings(files, held, base, {leader.name, leader.amount});
    expectBulletins("cleared");
    EXPECT_TRUE(messages.empty());
}

TEST_F(StandingsFile, PruneDropsOldAndEmptyLinesThroughBothTemporaries) {
    putBulletins("prune_before");
    setDay(1993, 8, 1);  // 07-01-93 is 31 days old, 07-02-93 is 30
    const StandingsLock held(files, base);
    pruneStandings(files, held, base, {"Bob ", "     500"});
    expectBulletins("prune_after");
    EXPECT_EQ(readBytes(names.asciiTemp), fixtureData("prune_after.BBS"));
    EXPECT_EQ(readBytes(names.ansiTemp), fixtureData("prune_after.ANS"));
    EXPECT_TRUE(messages.empty());
}

TEST_F(StandingsFile, PruneFailuresEndTheProgramWithTheirMessage) {
    ShareHolder other;
    struct Case {
        const char* what;
        std::function<void()> arrange;
        const char* message;
        bool asciiPruned;  // the ASCII pass was done before the failure
    } cases[] = {
        {"no ASCII bulletin", [&] { std::filesystem::remove(names.ascii); },
         "write error: ASCII bulletin!", false},
        {"ASCII bulletin locked",
         [&] {
             ASSERT_EQ(other.send("open 0 40 " + names.ascii), "ok");
             ASSERT_EQ(other.send("lock 0 0 999999999"), "ok");
         },
         "Error opening ASCII bulletin", false},
        {"ASCII temporary held",
         [&] { ASSERT_EQ(other.send("open 0 10 " + names.asciiTemp), "ok"); },
         "Error opening file: ASCII bulletin!", false},
        // Both bulletins are replaced together at the end, or neither: a failure
        // of the ANSI pass leaves the ASCII bulletin as it was too.
        {"no ANSI bulletin", [&] { std::filesystem::remove(names.ansi); },
         "Error reading ANSI bulletin", false},
        {"ANSI bulletin locked",
         [&] {
             ASSERT_EQ(other.send("open 0 40 " + names.ansi), "ok");
             ASSERT_EQ(other.send("lock 0 0 999999999"), "ok");
         },
         "Write Error ANSI Bulletin", false},
        {"ANSI temporary held", [&] { ASSERT_EQ(other.send("open 0 10 " + names.ansiTemp), "ok"); },
         "Error opening file: ANSI bulletin!", false},
    };
    setDay(1993, 8, 1);
    const StandingsLock held(files, base);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        putBulletins("prune_before");
        writeBytes(names.asciiTemp, "");
        writeBytes(names.ansiTemp, "");
        c.arrange();
        messages.clear();
        helpers::expectEnd([&] { pruneStandings(files, held, base, {"Bob ", "     500"}); });
        EXPECT_EQ(messages, std::vector<std::string>{c.message});
        if (std::filesystem::exists(names.ascii)) {
            EXPECT_EQ(readBytes(names.ascii),
                      fixtureData(c.asciiPruned ? "prune_after.BBS" : "prune_before.BBS"));
        }
        other.send("close 0");
    }
}

}  // namespace
}  // namespace zentar::records
