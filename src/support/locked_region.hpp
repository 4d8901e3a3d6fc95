#pragma once
// A byte range of an open shared file held locked for the life of one object, so
// that every lock is released on every path out of the code that took it.

#include <cstdint>
#include <string_view>

#include "platform/dos_file.hpp"
#include "support/file_access.hpp"
#include "support/record_file.hpp"
#include "support/text_file.hpp"

namespace zentar::support {

// How a lock is waited for: with lockRegion's retries; as lockRegionPromptly, for
// a range other nodes hold only for the system calls of one read or write; as
// lockShortHeld for up to `waitMs`, for the program's own gates; or not at all:
// one attempt (tryLockRegion), which leaves the region not held when another
// node has any of it.
struct LockWait {
    enum class Kind { retried, promptly, shortHeld, once };
    Kind kind = Kind::retried;
    int waitMs = 0;

    static constexpr LockWait retried() { return {Kind::retried, 0}; }
    static constexpr LockWait promptly() { return {Kind::promptly, 0}; }
    static constexpr LockWait shortHeld(int waitMs) { return {Kind::shortHeld, waitMs}; }
    static constexpr LockWait once() { return {Kind::once, 0}; }
};

// Locks in the constructor, waiting as `wait` says; when the lock cannot be had,
// dataFileError with `failureLine` (LockWait::once: the region is then not held,
// which held() tells, and nothing is said). unlock() releases the range at a chosen moment
// (a text file's buffered text is written out first, as unlockTextFile does):
// call it before the file is closed and wherever the order of releases matters.
// The destructor releases a range still held, without writing anything out, so
// that a file abandoned on the way to the program's end is left as it stands.
class LockedRegion {
  public:
    LockedRegion(FileAccess& files, RecordFile& file, std::uint32_t offset, std::uint32_t length,
                 std::string_view failureLine, LockWait wait = LockWait::retried());
    LockedRegion(FileAccess& files, platform::DosHandle handle, std::uint32_t offset,
                 std::uint32_t length, std::string_view failureLine,
                 LockWait wait = LockWait::retried());
    // The whole-text-file range, kWholeTextFile bytes from 0.
    LockedRegion(FileAccess& files, TextFile& file, std::string_view failureLine,
                 LockWait wait = LockWait::retried());
    ~LockedRegion();

    LockedRegion(const LockedRegion&) = delete;
    LockedRegion& operator=(const LockedRegion&) = delete;

    void unlock();
    bool held() const { return held_; }

  private:
    void lock(LockWait wait, std::string_view failureLine);
    void release();

    FileAccess& files_;
    RecordFile* record_ = nullptr;
    TextFile* text_ = nullptr;
    platform::DosHandle handle_ = platform::kNoHandle;
    std::uint32_t offset_ = 0;
    std::uint32_t length_ = 0;
    bool held_ = false;
};

}  // namespace zentar::support
