#pragma once
// The standings bulletins on disk: the caller's update after play and the three
// operations of the end-of-cycle rollover. The lines themselves are built by
// standings.hpp; this file opens, locks, reads and writes the four files around
// them.
//
// Every bulletin or temporary written is created empty for writing (access write,
// deny none) and every one read is opened read-only (deny none), each locked as a
// whole right after it is opened and unlocked right before it is closed. The
// temporaries are copied onto the bulletins with support::copyFile and stay on
// disk. Each failure below writes its one line through files.message and ends the
// program with exit code 0; files already replaced stay replaced.
//
// Nodes that write the bulletins take turns: each whole rewrite (from the test
// whether the bulletins exist to the copy onto them) is done holding a
// StandingsLock, so two updates at the same moment cannot both read the old
// bulletin (and drop the other caller's line) nor both create first bulletins of
// one line, and a rollover's rewrite cannot meet an update half-way. The lock is
// a byte of a small file of its own beside the bulletins, *base*.LCK, which
// nothing else opens; the bulletins themselves look to the BBS exactly as before.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "records/cycle_record.hpp"
#include "records/player_record.hpp"
#include "records/standings.hpp"
#include "support/file_access.hpp"
#include "support/locked_region.hpp"
#include "support/record_file.hpp"

namespace zentar::records {

// *base* + ".LCK": the file whose first byte the StandingsLock locks.
std::string standingsLockName(std::string_view base);

// While this lives, no other node (and no other StandingsLock of this process)
// rewrites the bulletins of `base`. Taking it waits for the node that holds it
// with support::lockShortHeld for up to kStandingsLockWaitMs (the minute every
// shared open and lock waits), so the waiters have it in the order they came,
// each at the moment of its release. A holder keeps it for one whole rewrite.
// How long that is, bench_standings_update measures: for bulletins of 1 000,
// 10 000 and 100 000 players, the time from the system call that takes the lock byte to the one
// that releases it, within one updateStandings, averaged over its merges. In a
// release build on ext4 that is about 1.8, 6 and 45 ms, against about 1.3, 4 and
// 33 ms for the least synced I/O with which the same rewrite survives a power
// cut (the durable floor the benchmark prints beside it). The lock file is
// created when missing and never emptied by the lock itself. The default open
// mode is left as it was, so the lock changes nothing the later opens and
// fileExists tests see. Released when destroyed, also when the program ends
// through ProgramEnd, and by the system when the process dies.
//
// The lock file also says when a copy of the temporaries onto the bulletins is
// under way: markCopies writes the sizes of the temporaries into it once they
// are written whole and before the first byte of a bulletin is overwritten, and
// clearCopies empties it when both copies are done. A node killed (or a disk
// that filled) between the two leaves the mark; the next StandingsLock, once had,
// finishes that update by copying again each temporary that still has its marked
// size, then clears the mark. So an update cut short at any byte never loses a
// line: before the mark the bulletins are as they were, after it the temporaries
// are whole. (A mark cut short is no mark: it ends with a fixed tail.)
// A power cut is covered as well, by the order in which things reach the disk:
// both temporaries are synced when written, the directory and then the mark
// before the first bulletin byte changes, and each bulletin before the mark is
// cleared. Clearing is not synced: a mark that comes back only copies whole
// temporaries again.
//
// Failures: the lock is not had within the minute: "Lock error: Standings
// lock!", and the program ends with 0. The lock file cannot be opened or created
// (a missing or read-only directory): "Error opening file: Standings lock!", and
// the work goes on without the lock (and without marks), so that the bulletins'
// own operations say what is wrong with them.
// Without file sharing (files.shareLoaded false) it locks nothing, as every lock.
class StandingsLock {
  public:
    StandingsLock(support::FileAccess& files, std::string_view base);
    StandingsLock(const StandingsLock&) = delete;
    StandingsLock& operator=(const StandingsLock&) = delete;

    // Records that the temporaries, of `asciiSize` and `ansiSize` bytes (nullopt
    // for one that is not to be copied), are about to be copied onto the
    // bulletins. A full disk ends the program as a run-time error (101) before any
    // bulletin is touched.
    void markCopies(std::optional<std::uint32_t> asciiSize,
                    std::optional<std::uint32_t> ansiSize) const;
    void clearCopies() const;

  private:
    void finishCopies(std::string_view base) const;

    support::FileAccess& files_;
    mutable support::RecordFile file_;
    // The lock byte, held until the lock is destroyed; none when the lock file
    // could not be opened.
    std::optional<support::LockedRegion> held_;
};

inline constexpr int kStandingsLockWaitMs = 60'000;

// Puts the caller's line into both bulletins of `base`, taking the StandingsLock
// for the whole of it. The line shows `caller`'s name (control characters as '?'),
// today's date (files.clock) and `caller.money`.
// - No bulletin at all (fileExists, in the default open mode as it stands), or
//   both empty: writes first bulletins of eleven lines, whose top line names
//   cycle.topName with cycle.topAmount and whose date line shows today. Failures:
//   "Error opening file: ASCII bulletin!" / "write error: ASCII bulletin!"
//   (create / lock of *base*.BBS), then the same with "ANSI bulletin!" for
//   *base*.ANS; a bulletin that cannot be written is found before either is.
// - One of the pair missing or empty, or cut short (not bulletinIsWhole) beside a
//   whole one (a node killed between the two or inside one, a file removed): the
//   merge below works from the other one's lines in both forms (ansiLinesFor,
//   asciiLinesFor), which mends the pair.
// - Otherwise merges through the temporaries: *base*.TMP and *base*.TMA are
//   created and locked ("Error opening file: Temporary ASCII bulletin!" /
//   "write error: Temporary ASCII bulletin!", the same with "Temporary ANSI
//   bulletin!"), *base*.BBS and *base*.ANS opened and locked for reading ("Error
//   opening file: ASCII Display Bulletin!" / "Read error: ASCII bulletin!", the
//   same with "ANSI Display Bulletin!" / "Read error: ANSI bulletin!") and read
//   whole; `clearCallerScreen` is called once they are read; the bulletins are
//   closed, the merge of standings.hpp (mergeStandingsData) is written to the
//   temporaries, each in one write, and the temporaries are copied onto the
//   bulletins under a copy mark (see StandingsLock). Both are copied or neither:
//   when either bulletin cannot be written (write-protected), "unable to locate
//   destination" and neither is touched. The top line and date line stay as the
//   bulletin shows them.
void updateStandings(support::FileAccess& files, std::string_view base, const PlayerRecord& caller,
                     const CycleRecord& cycle, const std::function<void()>& clearCallerScreen);

// ---- Rollover -------------------------------------------------------------------
// REQUIRES (all three): `held` is a StandingsLock on `base`, kept from the
// readLeader through the clear or prune, so no update slips in between.

// The leader as cut from the ASCII bulletin's first player line (see
// standings.hpp's readLeader); nullopt when there is no ASCII bulletin.
// Failures: "ERROR reading ASCII bulletin" (open), "ERROR reading from ASCII
// bulletin" (lock).
std::optional<LeaderTexts> readLeader(support::FileAccess& files, const StandingsLock& held,
                                      std::string_view base);

// Rewrites both bulletins with header and footer and no players: top line of
// `top`, date line of today. Failures as for the first bulletins of
// updateStandings (both found writable before either is written).
void clearStandings(support::FileAccess& files, const StandingsLock& held, std::string_view base,
                    const TopPlayer& top);

// Keeps the players who played in the last 30 days with a non-zero amount (see
// standings.hpp's pruneStandings), the top line replaced by that of `top`, the
// start date kept. Two passes, each through its temporary:
// - ASCII: *base*.TMP created and locked ("Error opening file: ASCII bulletin!",
//   "write error: ASCII bulletin!"), *base*.BBS opened ("write error: ASCII
//   bulletin!") and locked ("Error opening ASCII bulletin"), the kept lines
//   written, both closed.
// - ANSI: *base*.TMA created and locked ("Error opening file: ANSI bulletin!",
//   "write error: ANSI bulletin!"), *base*.ANS opened ("Error reading ANSI
//   bulletin") and locked ("Write Error ANSI Bulletin"), the kept lines written,
//   both closed.
// The ANSI pass keeps the lines paired with the ASCII lines kept, as read in the
// ASCII pass. Both temporaries are copied at the end, together, as an update's.
void pruneStandings(support::FileAccess& files, const StandingsLock& held, std::string_view base,
                    const TopPlayer& top);

}  // namespace zentar::records
