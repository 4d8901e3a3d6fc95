#include "powercut/call_paths.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "game/machine_file.hpp"
#include "game/machine_table.hpp"
#include "helpers/file_bytes.hpp"
#include "records/cycle_file.hpp"
#include "records/cycle_rollover.hpp"
#include "records/player_file.hpp"
#include "records/standings_file.hpp"
#include "records/standings_journal.hpp"
#include "records/time_bank.hpp"
#include "records/time_bank_record.hpp"
#include "support/write_journal.hpp"

namespace zentar::powercut {

namespace {

constexpr std::string_view kDropDirectory = "DROP";
constexpr const char* kTimeBank = "DROP/NWORK/DOORS.TMP";

const records::NewPlayerTerms kTerms{kStake, 50};

// 1 March 2026, a Sunday: the earlier calls' day.
const platform::Date kEarlier{2026, 3, 1, 0};

platform::Date dayAfter(int days) {
    platform::Date d = kEarlier;
    d.day = static_cast<std::uint16_t>(d.day + days);
    d.dayOfWeek = static_cast<std::uint16_t>((d.dayOfWeek + days) % 7);
    return d;
}

// One call of `name` that ends with `money`: log-on, save, standings.
void playedCall(CallWorld& w, const std::string& name, std::int32_t money) {
    records::CycleRecord cycle;
    records::loadCycle(w.files, w.clock.today(), cycle);
    records::PlayerRecord player;
    const std::uint32_t index = records::loadPlayer(w.files, name, kTerms, w.clock.today(), player);
    player.money = money;
    records::savePlayer(w.files, index, w.clock.today(), player);
    records::updateStandings(w.files, kBulletinBase, player, cycle, {});
}

}  // namespace

platform::Date daysAfterEarlierCalls(int days) {
    return dayAfter(days);
}

void earlierCalls(CallWorld& w) {
    game::MachineTable machine;
    game::loadMachineTable(w.files, machine);
    playedCall(w, "Ann", 4200);
    playedCall(w, "Bob", 0);
    playedCall(w, "Cy", 9100);
    playedCall(w, "Dee", 150);
    records::TimeBankRecord bank;
    bank.setValue(30);
    helpers::writeBytes(kTimeBank, std::string(bank.bytes.begin(), bank.bytes.end()));
}

namespace {

// What a call keeps between its steps.
struct CallState {
    records::CycleRecord cycle;
    records::PlayerRecord player;
    std::uint32_t index = 0;
    records::TimeBankStart bank;
};

void startCall(CallWorld& w, CallState& s, const std::string& name, std::uint16_t cycleLength) {
    support::finishJournal(w.files);
    s.bank = records::readTimeBank(w.files, {}, 60, std::string(kDropDirectory));
    game::MachineTable machine;
    game::loadMachineTable(w.files, machine);
    records::loadCycle(w.files, w.clock.today(), s.cycle);
    s.index = records::loadPlayer(w.files, name, kTerms, w.clock.today(), s.player);
    records::rollOverCycleIfEnded(w.files, {cycleLength, kBulletinBase, kStake}, s.cycle, s.player);
}

}  // namespace

void logOn(CallWorld& w, const std::string& name, std::uint16_t cycleLength) {
    CallState s;
    startCall(w, s, name, cycleLength);
}

namespace {

// Leaving the machine after a pull that won 250: the record saved, the standings
// updated.
void leaveMachine(CallWorld& w, CallState& s) {
    s.player.money += 250;
    s.player.turnsLeft = static_cast<std::uint16_t>(s.player.turnsLeft - 1);
    records::savePlayer(w.files, s.index, w.clock.today(), s.player);
    records::updateStandings(w.files, kBulletinBase, s.player, s.cycle, {});
}

// What the next call does before it reads anything.
void nextCallStarts(CallWorld& w) {
    support::finishJournal(w.files);
    const records::StandingsLock standings(w.files, kBulletinBase);
}

// The same, for a cycle that may have ended: the next call rolls it over when
// the cut left the old one.
std::function<void(CallWorld&)> nextCallRollsOver(std::uint16_t cycleLength) {
    return [cycleLength](CallWorld& w) {
        support::finishJournal(w.files);
        records::CycleRecord cycle;
        records::loadCycle(w.files, w.clock.today(), cycle);
        records::PlayerRecord nobody;
        records::rollOverCycleIfEnded(w.files, {cycleLength, kBulletinBase, kStake}, cycle, nobody);
        const records::StandingsLock standings(w.files, kBulletinBase);
    };
}

// A whole call of `name` on a cycle of `cycleLength` days: start, leaving the
// machine, and the ending's time bank.
std::vector<CallStep> wholeCall(const std::string& name, std::uint16_t cycleLength) {
    auto state = std::make_shared<CallState>();
    return {
        {"log-on of " + name, [=](CallWorld& w) { startCall(w, *state, name, cycleLength); }},
        {"a pull, and leaving the machine", [=](CallWorld& w) { leaveMachine(w, *state); }},
        {"the call's end (the time bank)",
         [=](CallWorld& w) {
             records::writeTimeBank(w.files, {}, 75, state->bank, std::string(kDropDirectory));
         }},
    };
}

const std::vector<std::string> kBulletins = {"SLOTS.BBS", "SLOTS.ANS"};
const std::vector<std::string> kRollover = {"CYCLE.DAT", "PLAYERS.DAT", "SLOTS.BBS", "SLOTS.ANS"};

CallPath rollover(const std::string& name, std::uint16_t cycleLength, int daysLater,
                  std::function<void(CallWorld&)> setUp) {
    auto state = std::make_shared<CallState>();
    CallPath path{
        name,       std::move(setUp), dayAfter(daysLater), {}, nextCallRollsOver(cycleLength),
        {kRollover}};
    path.steps = {{"log-on of Bob, which rolls the cycle over",
                   [=](CallWorld& w) { startCall(w, *state, "Bob", cycleLength); }}};
    path.mayLeaveBefore = [](std::size_t) { return false; };
    return path;
}

}  // namespace

std::vector<CallPath> callPaths() {
    std::vector<CallPath> paths;
    // The first bulletins are journalled first and synced, with their directory.
    paths.push_back({"the first call in an empty directory",
                     [](CallWorld&) {},
                     kEarlier,
                     wholeCall("Ann", 7),
                     nextCallStarts,
                     {kBulletins}});
    // The first merge of the standings, which creates the temporaries.
    paths.push_back({"the second call in a new directory",
                     [](CallWorld& w) {
                         game::MachineTable machine;
                         game::loadMachineTable(w.files, machine);
                         playedCall(w, "Ann", 4200);
                     },
                     kEarlier,
                     wholeCall("Bob", 7),
                     nextCallStarts,
                     {kBulletins}});
    paths.push_back({"a new caller's call",
                     earlierCalls,
                     kEarlier,
                     wholeCall("Eve", 7),
                     nextCallStarts,
                     {kBulletins}});
    paths.push_back({"a known caller's call",
                     earlierCalls,
                     kEarlier,
                     wholeCall("Cy", 7),
                     nextCallStarts,
                     {kBulletins}});
    paths.push_back(rollover("a rollover, cycle length 7", 7, 9, earlierCalls));
    paths.push_back(rollover("a rollover, cycle length 0", 0, 1, earlierCalls));
    // An update killed after its copy mark: the rollover's lock finishes the
    // copy and clears the mark, and a mark that comes back must not bring the old
    // cycle's lines back over the new bulletins.
    paths.push_back(rollover("a rollover over an update's copy mark", 7, 9, [](CallWorld& w) {
        earlierCalls(w);
        const std::string mark = "COPY " + std::to_string(helpers::readBytes("SLOTS.TMP").size()) +
                                 " " + std::to_string(helpers::readBytes("SLOTS.TMA").size()) +
                                 " END\r\n";
        helpers::writeBytes("SLOTS.LCK", mark);
    }));
    // An update whose journal was on the disk and whose state (written after the
    // bulletins, unsynced) was not: a journal that comes back after a cut must not
    // write the old cycle's lines over the new bulletins.
    paths.push_back(rollover("a rollover over an update's journal", 7, 9, [](CallWorld& w) {
        earlierCalls(w);
        const std::string ascii = helpers::readBytes("SLOTS.BBS");
        const std::string ansi = helpers::readBytes("SLOTS.ANS");
        records::JournalFrame journal(ascii.size() + ansi.size());
        journal.addPiece(records::BulletinForm::ascii, 0, ascii.size(), ascii.size());
        journal.bytes() += ascii;
        journal.addPiece(records::BulletinForm::ansi, 0, ansi.size(), ansi.size());
        journal.bytes() += ansi;
        helpers::writeBytes("SLOTS.LCK", std::string(journal.finish()));
    }));
    {
        // The caller who rolled the cycle over plays and leaves: the standings
        // update then copies over the bulletins the rollover wrote.
        CallPath path =
            rollover("a rollover, then the caller leaves the machine", 7, 9, earlierCalls);
        auto state = std::make_shared<CallState>();
        path.steps = {
            {"log-on of Bob, which rolls the cycle over",
             [=](CallWorld& w) { startCall(w, *state, "Bob", 7); }},
            {"a pull, and leaving the machine", [=](CallWorld& w) { leaveMachine(w, *state); }}};
        path.groups = {{"CYCLE.DAT"}, kBulletins};
        path.mayLeaveBefore = [](std::size_t step) { return step > 1; };
        paths.push_back(std::move(path));
    }
    {
        // An update on the cycle's last day, then the next call's rollover: what
        // the update left in the lock file for a power cut to bring back must not
        // come back over the new cycle's bulletins.
        auto dee = std::make_shared<CallState>();
        auto bob = std::make_shared<CallState>();
        paths.push_back({"an update, then the next call's rollover",
                         earlierCalls,
                         dayAfter(9),
                         {{"Dee's call on the cycle's last day",
                           [=](CallWorld& w) {
                               w.clock.set(kEarlier, {10, 0, 0, 0});
                               startCall(w, *dee, "Dee", 7);
                               leaveMachine(w, *dee);
                           }},
                          {"log-on of Bob, which rolls the cycle over",
                           [=](CallWorld& w) {
                               w.clock.set(dayAfter(9), {10, 0, 0, 0});
                               startCall(w, *bob, "Bob", 7);
                           }}},
                         nextCallStarts,
                         {{"CYCLE.DAT"}, kBulletins}});
    }
    // A file the sysop removed is made again by the next log-on, which then must
    // keep it: each of these calls makes the only directory sync after it.
    for (const char* removed : {"MACHINE.DAT", "CYCLE.DAT"}) {
        auto state = std::make_shared<CallState>();
        paths.push_back({std::string("a log-on after the sysop removed ") + removed,
                         [removed](CallWorld& w) {
                             earlierCalls(w);
                             std::filesystem::remove(removed);
                         },
                         kEarlier,
                         {{"log-on of Cy", [=](CallWorld& w) { startCall(w, *state, "Cy", 7); }}},
                         nextCallStarts,
                         {kBulletins}});
    }
    // The standings' own files removed (the sysop tidying up): the update makes
    // them again, and rewrites the bulletins whole through new temporaries.
    paths.push_back({"a call after the sysop removed SLOTS.LCK, SLOTS.TMP and SLOTS.TMA",
                     [](CallWorld& w) {
                         earlierCalls(w);
                         for (const char* name : {"SLOTS.LCK", "SLOTS.TMP", "SLOTS.TMA"})
                             std::filesystem::remove(name);
                     },
                     kEarlier,
                     wholeCall("Cy", 7),
                     nextCallStarts,
                     {kBulletins}});
    paths.push_back({"the editor's save of MACHINE.DAT",
                     earlierCalls,
                     kEarlier,
                     {{"the sysop saves an edited machine",
                       [](CallWorld& w) {
                           game::MachineTable machine = game::defaultMachineTable();
                           machine.combo(1).message = "Edited by the sysop, a longer message";
                           machine.combo(2).pays = 777;
                           game::writeMachineFile(w.files, machine);
                       }}},
                     nextCallStarts,
                     {}});
    return paths;
}

}  // namespace zentar::powercut
