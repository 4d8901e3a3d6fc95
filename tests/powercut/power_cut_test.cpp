// Power cuts after every system call of every call path that writes the data
// directory (power_cut_disk.hpp acts them out). After each cut the next call's
// start (its recovery), on a machine started again (another boot id), must find:
// - every player record as it was before the step the cut fell in or as the step
//   left it, whole, each name once, none lost that a finished step created;
// - MACHINE.DAT, CYCLE.DAT and the time bank old or new, whole;
// - the bulletins a pair from one moment, never one old and one new;
// - a rollover's CYCLE.DAT, stakes and bulletins all of the old cycle or all of
//   the new one, and after the next call (which rolls the old cycle over again)
//   the new cycle whole;
// - after a cut at the end of a step, everything that step wrote.
// An empty data file counts as a missing one, as the door reads it.
// Each cut point is tried with every choice of what survives when there are at
// most ZENTAR_POWER_CUT_EVERY of them (64 here), otherwise with the extreme
// choices (all lost, all kept, each file alone the other way, each file torn
// sector by sector) and ZENTAR_POWER_CUT_SAMPLES random ones (10 here) from
// ZENTAR_POWER_CUT_SEED; `make soak` runs 65 536 and 2 000. A failure names the
// call path, the system call after which the power was cut, and what survived.
//
// And every sync the door makes is needed: with any one of them left undone, a
// cut somewhere finds a file broken.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

#include "helpers/program_ending.hpp"
#include "helpers/temp_dir.hpp"
#include "powercut/call_paths.hpp"
#include "powercut/power_cut_disk.hpp"
#include "records/player_record.hpp"
#include "support/program_end.hpp"

namespace zentar::powercut {
namespace {

namespace fs = std::filesystem;

std::uint64_t envNumber(const char* name, std::uint64_t fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::strtoull(value, nullptr, 10) : fallback;
}

struct Settings {
    std::uint64_t every = envNumber("ZENTAR_POWER_CUT_EVERY", 64);
    std::uint64_t samples = envNumber("ZENTAR_POWER_CUT_SAMPLES", 10);
    std::uint64_t seed = envNumber("ZENTAR_POWER_CUT_SEED", 1);
    // Failures told in full, per path (the rest are counted).
    std::uint64_t told = envNumber("ZENTAR_POWER_CUT_TOLD", 3);
};

// The lock, journal and temporary files are the door's own workings: what they
// must hold is judged by the data files the next call finds.
bool judged(const std::string& name) {
    static const std::set<std::string> workings = {"SLOTS.JNL", "SLOTS.LCK", "SLOTS.TMP",
                                                   "SLOTS.TMA"};
    return !workings.contains(name);
}

// A file's bytes, or nullopt for none. An empty data file is no file: the door
// reads every empty one as missing (a file created a moment before its first
// write), so that a cut between the two leaves nothing it could misread.
std::optional<std::string> fileIn(const Files& files, const std::string& name) {
    const auto found = files.find(name);
    if (found == files.end() || found->second.empty()) return std::nullopt;
    return found->second;
}

std::string sizeText(const std::optional<std::string>& bytes) {
    return bytes ? std::to_string(bytes->size()) + " bytes" : "missing";
}

// A call path run once with the disk watched: its events, and the files as they
// stood before the first step and after each.
struct Recorded {
    std::vector<DiskEvent> events;
    std::vector<std::size_t> stepEnds;
    std::vector<Files> moments;  // 0: before the first step; k: after step k
};

Recorded record(const CallPath& path, const fs::path& dir) {
    InDirectory in(dir);
    World w;
    {
        WithoutSyncs quiet;
        platform::ScopedSystemCalls install(quiet);
        path.setUp(w.world);
    }
    w.clock.set(path.today, {10, 0, 0, 0});
    PowerCutDisk disk(dir);
    {
        platform::ScopedSystemCalls install(disk);
        for (const CallStep& step : path.steps) {
            const std::optional<support::ProgramEnd> end =
                helpers::endingOf([&] { step.run(w.world); });
            if (end) ADD_FAILURE() << path.name << ": " << step.name << " ended the program";
            disk.endStep();
        }
    }
    Recorded r{disk.events(), disk.stepEnds(), {disk.initial()}};
    DiskModel model(disk.initial());
    for (std::size_t i = 0, step = 0; i < r.events.size() && step < r.stepEnds.size(); ++i) {
        model.apply(r.events[i]);
        while (step < r.stepEnds.size() && r.stepEnds[step] == i + 1) {
            r.moments.push_back(model.current());
            ++step;
        }
    }
    while (r.moments.size() <= r.stepEnds.size())
        r.moments.push_back(r.moments.back());  // steps without a system call
    return r;
}

// What is wrong with `found` (after the recovery) when it must come from one of
// the moments `allowed`.
std::vector<std::string> judge(const CallPath& path, const Recorded& r,
                               const std::vector<std::size_t>& allowed, const Files& found) {
    std::vector<std::string> problems;
    std::set<std::string> names;
    for (const Files& m : r.moments)
        for (const auto& [name, bytes] : m)
            if (judged(name)) names.insert(name);
    for (const auto& [name, bytes] : found)
        if (judged(name)) names.insert(name);

    const auto moment = [&](std::size_t k) {
        return k == 0 ? std::string("before the call") : "after \"" + path.steps[k - 1].name + "\"";
    };
    const auto explain = [&](const std::string& name) {
        std::ostringstream text;
        text << name << " is " << sizeText(fileIn(found, name)) << ", not as";
        for (const std::size_t k : allowed)
            text << " " << moment(k) << " (" << sizeText(fileIn(r.moments[k], name)) << ")";
        return text.str();
    };
    std::set<std::string> grouped;
    for (const std::vector<std::string>& group : path.groups) {
        bool fits = false;
        for (const std::size_t k : allowed) {
            bool all = true;
            for (const std::string& name : group)
                all = all && fileIn(found, name) == fileIn(r.moments[k], name);
            fits = fits || all;
        }
        if (!fits) {
            std::string text = "these files are not all from one moment:";
            for (const std::string& name : group) {
                text += "\n     " + explain(name);
                for (std::size_t k = 0; k < r.moments.size(); ++k)
                    if (fileIn(found, name) == fileIn(r.moments[k], name))
                        text += "; it is as " + moment(k);
            }
            problems.push_back(text);
        }
        grouped.insert(group.begin(), group.end());
    }
    for (const std::string& name : names) {
        if (grouped.contains(name)) continue;
        if (name != "PLAYERS.DAT") {
            bool fits = false;
            for (const std::size_t k : allowed)
                fits = fits || fileIn(found, name) == fileIn(r.moments[k], name);
            if (!fits) problems.push_back(explain(name));
            continue;
        }
        // Record by record.
        const std::string bytes = fileIn(found, name).value_or("");
        if (bytes.size() % records::kPlayerRecordSize != 0)
            problems.push_back("PLAYERS.DAT ends in a record cut short (" +
                               std::to_string(bytes.size()) + " bytes)");
        std::set<std::string> seen;
        const std::size_t most = bytes.size() / records::kPlayerRecordSize;
        std::size_t longest = 0;
        for (const std::size_t k : allowed)
            longest = std::max(longest, fileIn(r.moments[k], name).value_or("").size() /
                                            records::kPlayerRecordSize);
        for (std::size_t i = 0; i < std::max(most, longest); ++i) {
            const auto recordOf = [&](const std::string& all) -> std::optional<std::string> {
                const std::size_t at = i * records::kPlayerRecordSize;
                if (all.size() < at + records::kPlayerRecordSize) return std::nullopt;
                return all.substr(at, records::kPlayerRecordSize);
            };
            const std::optional<std::string> record = recordOf(bytes);
            bool fits = false;
            for (const std::size_t k : allowed)
                fits = fits || record == recordOf(fileIn(r.moments[k], name).value_or(""));
            std::string who = "?";
            if (record) {
                who = record->substr(1, static_cast<std::uint8_t>((*record)[0]));
                if (!seen.insert(who).second)
                    problems.push_back("PLAYERS.DAT holds " + who + " twice");
            }
            if (!fits) {
                std::string text = "PLAYERS.DAT record " + std::to_string(i) + " (" +
                                   (record ? who : std::string("missing")) + ") is not as";
                for (const std::size_t k : allowed)
                    text += " " + moment(k);
                problems.push_back(text);
            }
        }
    }
    return problems;
}

struct CutRun {
    std::size_t cutPoints = 0;
    std::size_t cuts = 0;
    std::size_t failed = 0;
    std::vector<std::string> told;
    std::set<std::string> failedCuts;  // the system call's number and what survived
};

// Cuts the power after every system call of the recorded run (from `from` on),
// with `ignoredSync` (an event's index) left undone when given.
CutRun cutEverywhere(const CallPath& path, const Recorded& r, const Settings& settings,
                     std::optional<std::size_t> ignoredSync = std::nullopt) {
    CutRun run;
    helpers::TempDir cutDir;
    helpers::TempDir elsewhere;
    elsewhere.write("boot_id", "00000000-0000-4000-8000-000000000000\n");
    DiskModel model(r.moments.front());
    for (std::size_t i = 0; i < r.events.size(); ++i) {
        const DiskEvent& event = r.events[i];
        model.apply(event, ignoredSync == i);
        std::size_t step = 0;
        while (step < r.stepEnds.size() && r.stepEnds[step] < i + 1)
            ++step;
        const bool stepEnd = step < r.stepEnds.size() && r.stepEnds[step] == i + 1;
        // After a call that changed nothing the cut leaves what it left after the
        // last one that did; the end of a step asks for more, so it is cut too.
        if (event.kind == DiskEvent::Kind::other && !stepEnd) continue;
        if (ignoredSync && i < *ignoredSync) continue;
        ++run.cutPoints;

        std::vector<std::size_t> allowed;
        if (!stepEnd && path.mayLeaveBefore(step + 1)) allowed.push_back(step);
        allowed.push_back(step + 1);

        const auto tryCut = [&](Chooser& chooser) {
            const std::string survived = model.cutPower(cutDir.path(), chooser);
            ++run.cuts;
            std::vector<std::string> problems;
            {
                InDirectory in(cutDir.path());
                World w;
                w.clock.set(path.today, {10, 0, 0, 0});
                AfterPowerCut rebooted(elsewhere.file("boot_id"));
                platform::ScopedSystemCalls install(rebooted);
                const std::optional<support::ProgramEnd> end =
                    helpers::endingOf([&] { path.recover(w.world); });
                if (end) {
                    problems.push_back("the next call ended (exit " +
                                       std::to_string(end->exitCode) + ", " +
                                       support::runTimeErrorLine(*end) + ")");
                }
            }
            if (problems.empty()) problems = judge(path, r, allowed, readFiles(cutDir.path()));
            if (problems.empty()) return;
            run.failedCuts.insert(std::to_string(i) + "\n" + survived);
            if (++run.failed > settings.told) return;
            std::ostringstream text;
            text << path.name << ": power cut after system call " << i + 1 << " of "
                 << r.events.size() << ", " << event.call << ", in \"" << path.steps[step].name
                 << "\"\n  what survived:\n";
            std::istringstream lines(survived);
            for (std::string line; std::getline(lines, line);)
                text << "    " << line << "\n";
            text << "  what the next call found:\n";
            for (const std::string& p : problems)
                text << "   - " << p << "\n";
            run.told.push_back(text.str());
        };

        if (model.choiceCount(settings.every + 1) <= settings.every) {
            EveryChoice every;
            do {
                tryCut(every);
            } while (every.next());
            continue;
        }
        for (const bool keepAll : {false, true}) {
            ExtremeChooser all(keepAll);
            tryCut(all);
            for (const std::string& name : model.pendingFiles()) {
                ExtremeChooser one(keepAll, name);
                tryCut(one);
                for (const bool firstNew : {false, true}) {
                    TornChooser torn(name, firstNew, keepAll);
                    tryCut(torn);
                }
            }
        }
        for (std::uint64_t n = 0; n < settings.samples; ++n) {
            RandomChooser random(settings.seed * 1'000'003 + i * 7919 + n);
            tryCut(random);
        }
    }
    return run;
}

std::string account(const CutRun& run) {
    std::string text = std::to_string(run.failed) + " of " + std::to_string(run.cuts) +
                       " cuts at " + std::to_string(run.cutPoints) + " points failed\n";
    for (const std::string& t : run.told)
        text += t;
    return text;
}

class PowerCut : public ::testing::TestWithParam<CallPath> {};

TEST_P(PowerCut, EveryCutLeavesWholeFilesForTheNextCall) {
    const CallPath& path = GetParam();
    helpers::TempDir work;
    const Recorded r = record(path, work.path());
    ASSERT_FALSE(r.events.empty());
    const CutRun run = cutEverywhere(path, r, Settings{});
    EXPECT_EQ(run.failed, 0u) << account(run);
}

// Where in the door a sync is made: the call and the file the last change before
// it was made to (a directory's fsync after a file was created, say).
std::string syncSite(const std::vector<DiskEvent>& events, std::size_t i) {
    for (std::size_t k = i; k-- > 0;) {
        if (events[k].kind == DiskEvent::Kind::write ||
            events[k].kind == DiskEvent::Kind::truncate ||
            events[k].kind == DiskEvent::Kind::create)
            return events[i].call + " after a change to " + events[k].path;
    }
    return events[i].call;
}

// Each place that syncs must be needed by some cut of some call path: left
// undone there, a cut finds a file broken that it did not find otherwise.
TEST(PowerCutSyncs, EverySyncIsNeededBySomeCut) {
    std::map<std::string, std::string> sites;  // site: the cut that needs it, or ""
    for (const CallPath& path : callPaths()) {
        helpers::TempDir work;
        const Recorded r = record(path, work.path());
        const CutRun all = cutEverywhere(path, r, Settings{});
        for (std::size_t i = 0; i < r.events.size(); ++i) {
            const DiskEvent::Kind kind = r.events[i].kind;
            if (kind != DiskEvent::Kind::syncFile && kind != DiskEvent::Kind::syncDirectory)
                continue;
            std::string& proof = sites[syncSite(r.events, i)];
            if (!proof.empty()) continue;
            const CutRun run = cutEverywhere(path, r, Settings{}, i);
            const bool more =
                std::any_of(run.failedCuts.begin(), run.failedCuts.end(),
                            [&](const std::string& c) { return !all.failedCuts.contains(c); });
            if (more) proof = path.name + ", system call " + std::to_string(i + 1);
        }
    }
    std::vector<std::string> needless;
    for (const auto& [site, proof] : sites)
        if (proof.empty()) needless.push_back(site);
    EXPECT_TRUE(needless.empty()) << "syncs no cut needed:\n" << ::testing::PrintToString(needless);
    EXPECT_GT(sites.size(), 5u);
}

INSTANTIATE_TEST_SUITE_P(CallPaths, PowerCut, ::testing::ValuesIn(callPaths()),
                         [](const ::testing::TestParamInfo<CallPath>& info) {
                             std::string name;
                             for (const char c : info.param.name)
                                 if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                             return name;
                         });

}  // namespace
}  // namespace zentar::powercut
