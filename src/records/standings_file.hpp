#pragma once
// The standings bulletins on disk: the caller's update after play and the three
// operations of the end-of-cycle rollover. The lines themselves are built by
// standings.hpp; this file opens, locks, reads and writes the four files around
// them.
//
// Every bulletin written whole is created empty for writing (access write, deny
// none), every temporary opened for writing (created when missing) and every
// bulletin read opened read-only (deny none), each locked as a whole right after
// it is opened and unlocked right before it is closed. A bulletin that changes
// in place (a range, or a copy of a temporary with support::copyFile) is held
// for itself (deny all) while it changes, so no reader sees it half written. The
// temporaries stay on disk. Each failure below writes its one line through
// files.message and ends the program with exit code 0; files already replaced
// stay replaced.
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

#include "platform/page_buffer.hpp"
#include "records/cycle_record.hpp"
#include "records/player_record.hpp"
#include "records/standings.hpp"
#include "records/standings_journal.hpp"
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
// each at the moment of its release. A holder keeps it for one whole update.
// How long that is, bench_standings_update measures. The lock file is created
// when missing. The default open mode is left as it was, so the lock changes
// nothing the later opens and fileExists tests see. Released when destroyed, also
// when the program ends through ProgramEnd, and by the system when the process
// dies.
//
// The lock file also carries what makes an update cut short (a node killed, a
// full disk, a refused call, a power cut) finish or never have started; see
// standings_journal.hpp for its forms:
// - A journal of the bytes an update writes into the bulletins, written and
//   synced (sync 1) before the first bulletin byte changes; each bulletin is
//   synced after its bytes (syncs 2 and 3). The lock's holder, once it has the
//   lock, writes again every piece of a journal it finds whole (a torn one fails
//   its checksum: nothing of it reached a bulletin), syncing each bulletin.
// - A copy mark, for an update that rewrites the bulletins whole through the
//   temporaries: the temporaries are synced, then the mark (sync), then each
//   bulletin is copied and synced by copyFile. The holder copies again each
//   temporary that still has its marked size.
// - The directory is synced (fsync) before a journal or mark only when the lock
//   file or a temporary the mark names may just have been created (it was empty
//   when opened): only a created entry needs it. Created bulletins get their
//   directory synced after their bytes.
// - Once done, the journal or mark is replaced by the state the update left,
//   without a sync: a journal or mark that comes back after a power cut only
//   writes the same bytes again, and a state lost makes the next update rewrite
//   the files whole.
// A journal or mark is never cleared unfinished: a bulletin or temporary that
// cannot be opened while it is finished ends the call ("unable to locate
// source" / "unable to locate destination", exit code 0) with the journal or
// mark kept for the next lock.
//
// Failures: the lock is not had within the minute: "Lock error: Standings
// lock!", and the program ends with 0. The lock file cannot be opened or created
// (a missing or read-only directory, or a .LCK that is read-only, a link, a FIFO
// or a directory): "Error opening file: Standings lock!", and the program ends
// with 0: no update goes ahead unlocked.
class StandingsLock {
  public:
    StandingsLock(support::FileAccess& files, std::string_view base);
    StandingsLock(const StandingsLock&) = delete;
    StandingsLock& operator=(const StandingsLock&) = delete;

    // The state the last update left, when the lock file holds one.
    const std::optional<StandingsState>& state() const { return state_; }

    // Records that the temporaries, of `asciiSize` and `ansiSize` bytes (nullopt
    // for one that is not to be copied), are about to be copied onto the
    // bulletins. `entriesNew`: a temporary may just have been created. A full
    // disk ends the program as a run-time error (101) before any bulletin is
    // touched.
    void markCopies(std::optional<std::uint32_t> asciiSize, std::optional<std::uint32_t> ansiSize,
                    bool entriesNew) const;
    // Writes the journal frame `frame` (JournalFrame::finish) and puts it on the
    // disk.
    void writeJournal(std::string_view frame) const;
    // A journal written a part at a time (JournalStream): `bytes` at `at`, not
    // synced; then, once every part is written, the frame's head, and the whole
    // frame put on the disk. Until the head is written the lock file holds no
    // frame that passes its checksum.
    void writeJournalPart(std::uint64_t at, std::string_view bytes) const;
    void sealJournal(const JournalStream& journal) const;
    // `length` bytes of the journal from `at` read back into `into`.
    std::string_view readJournal(std::uint64_t at, std::size_t length,
                                 platform::PageBuffer& into) const;
    // The journal or mark is done with: replaced by `state` (none: a state that
    // matches no files, so that the next update rewrites them whole).
    void finishUpdate(const std::optional<StandingsState>& state) const;
    // For a writer of the bulletins that journals them elsewhere (the rollover's
    // journal entry): replaces what the lock file holds by a state that matches
    // no files, on the disk, before that writer's bytes may reach it. Else a
    // journal or mark of an earlier update whose clearing was not synced could
    // come back after a power cut and write the old lines over the new bulletins.
    void forgetPending() const;
    // Puts the directory entries beside the lock file (the bulletins') on the disk.
    void syncDirectory() const { file_.syncEntry(); }

  private:
    void recover(std::string_view base);
    // Writes `bytes` at the start of the lock file, synced when `durable`; with
    // `cut` the file ends after them.
    void writeFrame(std::string_view bytes, bool durable, bool cut) const;

    support::FileAccess& files_;
    mutable support::RecordFile file_;
    // The lock byte, held until the lock is destroyed.
    std::optional<support::LockedRegion> held_;
    mutable std::optional<StandingsState> state_;
    // The lock file was empty when opened: it may just have been created.
    mutable bool entryNew_ = false;
};

inline constexpr int kStandingsLockWaitMs = 60'000;

// Puts the caller's line into both bulletins of `base`, taking the StandingsLock
// for the whole of it. The line shows `caller`'s name (control characters as '?'),
// today's date (files.clock) and `caller.money`.
// - No bulletin at all (fileExists, in the default open mode as it stands), or
//   both empty: writes first bulletins of eleven lines, whose top line names
//   cycle.topName with cycle.topAmount and whose date line shows today, both
//   journalled first so that a cut write is finished by the next lock (never an
//   empty or a lone bulletin). Failures: "Error opening file: ASCII bulletin!" /
//   "write error: ASCII bulletin!" (create / lock of *base*.BBS), then the same
//   with "ANSI bulletin!" for *base*.ANS; a bulletin that cannot be written is
//   found before either is.
// - One of the pair missing or empty, or cut short (not bulletinIsWhole) beside a
//   whole one (a node killed between the two or inside one, a file removed): the
//   merge below works from the other one's lines in both forms (ansiLinesFor,
//   asciiLinesFor), which mends the pair.
// - Otherwise merges: *base*.TMP and *base*.TMA are opened (created when
//   missing) and locked ("Error opening file: Temporary ASCII bulletin!" /
//   "write error: Temporary ASCII bulletin!", the same with "Temporary ANSI
//   bulletin!"), *base*.BBS and *base*.ANS opened and locked for reading ("Error
//   opening file: ASCII Display Bulletin!" / "Read error: ASCII bulletin!", the
//   same with "ANSI Display Bulletin!" / "Read error: ANSI bulletin!");
//   `clearCallerScreen` is called once they are read. The bytes that come out
//   are those of the merge of standings.hpp (mergeStandingsData), whichever of
//   two ways it goes:
//   - The range: when both bulletins are what the last update left (their stamps
//     are the lock's state()) and of one shape with the caller's new lines
//     (standings_change.hpp): the ASCII bulletin is read a block at a time (it
//     gives the order), the range that changes read from each, and only that
//     range journalled and written in place (3 syncs). The temporaries get the
//     same range, or are written whole (streamed from the bulletins) when they
//     are not what the last update left; unsynced either way (the journal, not
//     they, finishes a cut update). The new range is built a block at a time
//     from a window of about 1 MiB of old lines and written into the journal
//     (its head last) and the temporary; once the journal is synced, each
//     bulletin's range is read back from it a block at a time. It holds those
//     blocks and 12 bytes a player, never a range whole: a node's update, one
//     to a process, pays for every fresh page it touches.
//   - The whole rewrite, anywhere else (lines of other widths, a bulletin edited
//     or written by another program, no state): the merge written to the
//     temporaries and synced, and the temporaries copied onto the bulletins
//     under a copy mark. The bulletins are read one at a time (the ASCII one
//     again for its own merge, standings_merge.hpp), so it holds one bulletin
//     and 16 bytes a player; a pair mended from one of its files is held
//     whole. Both are copied or neither: when either bulletin cannot be written
//     (write-protected), "unable to locate destination" and neither is
//     touched.
//   The top line and date line stay as the bulletin shows them.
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
// updateStandings (both found writable before either is written). Journalled as
// an update's range (the range being the whole of both), so that a cut clear is
// finished by the next lock.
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
// ASCII pass. Both temporaries are synced and copied at the end, together, under
// a copy mark, as an update's whole rewrite.
void pruneStandings(support::FileAccess& files, const StandingsLock& held, std::string_view base,
                    const TopPlayer& top);

}  // namespace zentar::records
