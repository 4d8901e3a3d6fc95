#pragma once
// The data directory's journal, SLOTS.JNL: writes to the shared data files that
// must reach the disk whole, or all together, are first put in it as one entry,
// and only then made in the files themselves. A power cut, a killed node or a
// refused write part way through leaves either no entry (nothing was changed yet)
// or a whole one, which the next holder of the journal makes again from its
// start before anything else: the files then hold every write of the entry.
//
// Why: a player record (288 bytes) or MACHINE.DAT lies across the disk's 512-byte
// sectors, and a power cut may keep some of those sectors rewritten and others not,
// so a record rewritten in place could come back half old and half new; and a
// rollover's new CYCLE.DAT, stakes and bulletins must not survive one without the
// others.
//
// The entry is the list of writes (file name, offset, bytes, whether the file ends
// after them, the range other nodes lock to read them), its length and a CRC-32,
// so that an entry cut short or mixed with an older one's sectors is no entry.
// Every file of a commit is opened, and every range it writes locked, before the
// entry is written: a file that cannot be opened or a range another node keeps
// ends the call with nothing written and no entry left. Then, in this order, each
// step on the disk before the next begins:
// - fdatasync of the journal with the entry: no file byte changes before the
//   entry can be made again;
// - fsync of the directory when the journal file was created by this lock, so
//   that the entry is not lost with the journal's name;
// - each file written under its lock, then its fdatasync, and the fsync of its
//   directory when the file was empty (so perhaps just created): no entry is let
//   go before what it wrote is on the disk;
// - the entry cleared (its first bytes overwritten; the file keeps its length, so
//   that the next entry's sync has no length to write), with no sync of its own:
//   an entry that comes back after a power cut writes again what the files hold.
//   Every later write of a player
//   record, CYCLE.DAT or MACHINE.DAT goes through the journal, and its entry
//   replaces this one on the disk first; the bulletins and the standings lock
//   file, which a rollover writes here and the standings update writes outside
//   the journal, are updated only after the same call's save of its player
//   record, whose entry does the same.
// One journal lock (a byte far past the entry, waited for in turn as a gate) is
// held from before the entry is written until it is cleared, so nodes commit one
// at a time. Failures write one line through files.message and end the program
// with 0 (support::dataFileError); a write the disk refuses is a run-time error,
// and leaves the entry for the next call to make again.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/file_access.hpp"
#include "support/locked_region.hpp"
#include "support/record_file.hpp"

namespace zentar::support {

inline constexpr std::string_view kJournalFileName = "SLOTS.JNL";
inline constexpr std::string_view kJournalOpenError = "Error opening SLOTS.JNL";
inline constexpr std::string_view kJournalLockError = "Lock error: SLOTS.JNL";
// A write of an entry left by an earlier call that cannot be made again.
inline constexpr std::string_view kJournalFinishError = "error finishing SLOTS.JNL";
// The journal lock's byte, and how long a commit waits for another node's.
inline constexpr std::uint32_t kJournalLockOffset = 0xFFFF'FFFFu;
inline constexpr int kJournalLockWaitMs = 60'000;

// One write of an entry: `bytes` at `offset` of the file `name` (a data-directory
// name as the shared opens take it); when `cut`, the file ends after them. The
// write is made holding [lockOffset, lockOffset + lockLength), the range the
// file's readers lock, waited for promptly when `prompt` (lockRegionPromptly).
// A file that does not exist is created only when `mayCreate`; made again from an
// entry left by an earlier call, a write to such a file that is gone is passed
// by. When the write is first made, `openError` or `lockError` is the console
// line of an open or a lock that fails.
struct JournalWrite {
    std::string name;
    std::uint32_t offset = 0;
    std::string bytes;
    bool cut = false;
    std::uint32_t lockOffset = 0;
    std::uint32_t lockLength = 0;
    bool prompt = false;
    bool mayCreate = true;
    std::string_view openError;
    std::string_view lockError;
};

// The journal entry's bytes for `writes`, and the writes back from the bytes an
// entry begins (nullopt for no whole entry there; bytes past its end are not
// its own).
std::string encodeJournalEntry(const std::vector<JournalWrite>& writes);
std::optional<std::vector<JournalWrite>> decodeJournalEntry(std::string_view bytes);

// The journal of the files in the directory of `besideFile` (a data-directory
// name as the shared opens take it): SLOTS.JNL there, or in the current directory
// for a name without one.
std::string journalNameBeside(std::string_view besideFile);

// While this lives no other node commits. Taking it creates SLOTS.JNL when
// missing (`openError` when it cannot: a journal that cannot be made beside a
// data file means the file cannot be written either, and the console line says
// which file the call failed to write), waits for the lock
// (kJournalLockError when it is not had within kJournalLockWaitMs) and makes an
// entry left by an earlier call (kJournalFinishError when it cannot).
class JournalLock {
  public:
    explicit JournalLock(FileAccess& files, std::string_view besideFile = {},
                         std::string_view openError = kJournalOpenError);
    JournalLock(const JournalLock&) = delete;
    JournalLock& operator=(const JournalLock&) = delete;

    // Makes `writes`, in their order, as one entry.
    void commit(const std::vector<JournalWrite>& writes);

  private:
    void finishLeftEntry();
    void clearEntry();

    FileAccess& files_;
    RecordFile file_;
    bool created_ = false;
    std::optional<LockedRegion> held_;
};

// The start-up's step: when SLOTS.JNL (of the current directory, the data
// directory) is there, takes the journal lock, which makes an entry left in it,
// and lets the lock go. No journal: nothing is touched.
void finishJournal(FileAccess& files);

}  // namespace zentar::support
