#include "support/shared_files.hpp"

#include <algorithm>

#include "platform/dos_errors.hpp"
#include "platform/dos_mode.hpp"
#include "platform/lock_line.hpp"
#include "platform/system_calls.hpp"

namespace zentar::support {

namespace {

// DOS's create: read and write, compatibility sharing.
constexpr std::uint8_t kCreateMode = platform::kAccessReadWrite | platform::kShareCompatibility;

std::uint8_t combine(std::uint16_t access, std::uint16_t sharing) {
    return static_cast<std::uint8_t>(access | sharing);
}

// Runs `attempt` until it opens `file`, retrying sharing conflicts only.
template <class Attempt>
bool withRetries(FileAccess& files, platform::DosFile& file, Attempt attempt) {
    for (int i = 1; i <= kShareAttempts; ++i) {
        const platform::OpenStatus status = attempt(file);
        if (status.ok()) return true;
        if (!status.problem.empty()) files.message(status.problem);
        if (!status.sharingConflict) return false;
        files.clock.pause(kShareRetryPauseMs);
    }
    return false;
}

// What every shared open has in common. `file` (a TextFile or a RecordFile) is
// closed first. Access OR sharing becomes the default open mode, and `shared`
// (given the DosFile and that mode) is retried on sharing conflicts. An open
// DosFile is handed to `attach`.
template <class File, class Shared, class Attach>
bool openShared(FileAccess& files, File& file, std::uint16_t access, std::uint16_t sharing,
                Shared shared, Attach attach) {
    if (file.isOpen()) file.close();
    platform::DosFile opened;
    files.defaultOpenMode = combine(access, sharing);
    const bool ok = withRetries(
        files, opened, [&](platform::DosFile& f) { return shared(f, files.defaultOpenMode); });
    if (ok) attach(std::move(opened));
    return ok;
}

// How often a promptly taken lock is tried again at once before a pause.
constexpr int kPromptAttempts = 200;

// `attempt`, tried again at once while it finds the range held by another open.
template <class Attempt>
auto prompt(Attempt attempt) {
    return [attempt] {
        int error = attempt();
        for (int i = 1; i < kPromptAttempts && error == platform::kDosLockViolation; ++i) {
            platform::systemCalls().schedYield();
            error = attempt();
        }
        return error;
    };
}

// The range [offset, offset + length) of `handle`, which an attempt found held:
// waited for in the kernel until `deadline` (steady milliseconds on the clock),
// as lockRegion describes. `attempt` (0 or a DOS error) is tried again after a
// failure that is not the range being held. 0 once the range is had, else the
// DOS error of the last try.
template <class Attempt>
int waitInKernel(FileAccess& files, platform::DosHandle handle, std::uint32_t offset,
                 std::uint32_t length, std::int64_t deadline, int error, Attempt attempt) {
    for (;;) {
        const std::int64_t left = deadline - files.clock.steadyMilliseconds();
        if (left <= 0) return error;
        if (error == platform::kDosLockViolation) {
            const int slice = static_cast<int>(std::min<std::int64_t>(left, kKernelWaitSliceMs));
            const int waited = platform::waitForRegionOf(handle, offset, length, slice);
            if (waited == 0) return 0;
            // A slice that ran out costs a pause of 0, which lets the clock see a
            // stop signal; a wait the kernel could not make, a whole pause.
            files.clock.pause(waited == platform::kDosLockViolation ? 0 : kShareRetryPauseMs);
        } else {
            files.clock.pause(kShareRetryPauseMs);
        }
        error = attempt();
        if (error == 0) return 0;
    }
}

// Runs `attempt` (0 or a DOS error) until it locks the range it names. On a clock
// that runs in real time the range, once found held, is waited for in the kernel
// for up to the minute of the retries; on another clock every failed attempt is
// followed by a pause, kShareAttempts times at most, and `promptly` first tries
// again at once as prompt() does.
template <class Attempt>
std::uint16_t lockWithRetries(FileAccess& files, platform::DosHandle handle, std::uint32_t offset,
                              std::uint32_t length, Attempt attempt, bool promptly = false) {
    if (files.clock.isRealTime()) {
        const std::int64_t deadline =
            files.clock.steadyMilliseconds() + std::int64_t{kShareAttempts} * kShareRetryPauseMs;
        const int error = attempt();
        if (error == 0) return 0;
        return static_cast<std::uint16_t>(
            waitInKernel(files, handle, offset, length, deadline, error, attempt));
    }
    int error = 0;
    for (int i = 1; i <= kShareAttempts; ++i) {
        error = promptly ? prompt(attempt)() : attempt();
        if (error == 0) return 0;
        files.clock.pause(kShareRetryPauseMs);
    }
    return static_cast<std::uint16_t>(error);
}

}  // namespace

bool openTextShared(FileAccess& files, TextFile& file, std::string_view name, std::uint16_t access,
                    std::uint16_t sharing) {
    return openShared(
        files, file, access, sharing,
        [&](platform::DosFile& f, std::uint8_t mode) { return f.open(name, mode); },
        [&](platform::DosFile opened) { file.attachForReading(std::move(opened), name); });
}

namespace {

// createTextShared and rewriteTextShared: `empty` says whether the old bytes go
// at the open or stay until the writer cuts them.
bool openTextForWriting(FileAccess& files, TextFile& file, std::string_view name,
                        std::uint16_t access, std::uint16_t sharing, bool empty) {
    const std::int64_t deadline =
        files.clock.steadyMilliseconds() + std::int64_t{kShareAttempts} * kShareRetryPauseMs;
    const auto shared = [&](platform::DosFile& f, std::uint8_t /*mode*/) {
        platform::OpenStatus status = f.openOrCreate(name, kCreateMode);
        if (!status.ok()) return status;
        const int locked = f.lock(0, kWholeTextFile);
        if (locked != 0 && files.clock.isRealTime()) {
            // Another node is reading or writing the old contents: the lock is
            // had the moment it lets go, within the open's minute.
            if (waitInKernel(files, f.handle(), 0, kWholeTextFile, deadline, locked,
                             [&] { return f.lock(0, kWholeTextFile); }) != 0) {
                f.close();
                status.error = platform::kDosAccessDenied;
                return status;
            }
        } else if (locked != 0) {
            // Another node is reading or writing the old contents: wait for it.
            f.close();
            status.error = platform::kDosAccessDenied;
            status.sharingConflict = true;
            return status;
        }
        if (empty && f.truncate() != 0) {
            f.close();
            status.error = platform::kDosAccessDenied;
        }
        return status;
    };
    return openShared(files, file, access, sharing, shared, [&](platform::DosFile opened) {
        file.attachForWriting(std::move(opened), name);
    });
}

}  // namespace

bool createTextShared(FileAccess& files, TextFile& file, std::string_view name,
                      std::uint16_t access, std::uint16_t sharing) {
    return openTextForWriting(files, file, name, access, sharing, true);
}

bool rewriteTextShared(FileAccess& files, TextFile& file, std::string_view name,
                       std::uint16_t access, std::uint16_t sharing) {
    return openTextForWriting(files, file, name, access, sharing, false);
}

namespace {

// The record-file opens differ only in the DosFile operation (`how`). The mode is
// access OR sharing, which becomes the default open mode, and sharing conflicts
// are retried.
using DosOpen = platform::OpenStatus (platform::DosFile::*)(std::string_view, std::uint8_t);

bool openRecordFileWith(FileAccess& files, RecordFile& file, std::string_view name,
                        std::uint16_t recordSize, std::uint16_t access, std::uint16_t sharing,
                        DosOpen how) {
    return openShared(
        files, file, access, sharing,
        [&](platform::DosFile& f, std::uint8_t mode) { return (f.*how)(name, mode); },
        [&](platform::DosFile opened) { file.attach(std::move(opened), name, recordSize); });
}

}  // namespace

bool openRecordFileShared(FileAccess& files, RecordFile& file, std::string_view name,
                          std::uint16_t recordSize, std::uint16_t access, std::uint16_t sharing) {
    return openRecordFileWith(files, file, name, recordSize, access, sharing,
                              &platform::DosFile::open);
}

bool createRecordFileShared(FileAccess& files, RecordFile& file, std::string_view name,
                            std::uint16_t recordSize, std::uint16_t access, std::uint16_t sharing) {
    return openRecordFileWith(files, file, name, recordSize, access, sharing,
                              &platform::DosFile::create);
}

bool openOrCreateRecordFileShared(FileAccess& files, RecordFile& file, std::string_view name,
                                  std::uint16_t recordSize, std::uint16_t access,
                                  std::uint16_t sharing) {
    return openRecordFileWith(files, file, name, recordSize, access, sharing,
                              &platform::DosFile::openOrCreate);
}

std::uint16_t lockRegion(FileAccess& files, platform::DosHandle handle, std::uint32_t offset,
                         std::uint32_t length) {
    return lockWithRetries(files, handle, offset, length,
                           [&] { return platform::lockRegionOf(handle, offset, length); });
}

std::uint16_t lockShortHeld(FileAccess& files, platform::DosHandle handle, std::uint32_t offset,
                            std::uint32_t length, int waitMs) {
    const std::int64_t start = files.clock.steadyMilliseconds();
    if (platform::highestLockLinePlace(handle, offset) == platform::kNoPlace &&
        platform::lockRegionOf(handle, offset, length) == 0)
        return 0;
    // Held, or others wait for it: in line behind them. The place is given up on
    // every way out, a program ended by a stop signal during a pause included.
    struct Place {
        platform::DosHandle handle;
        std::uint32_t offset;
        std::int64_t number;
        ~Place() { platform::leaveLockLine(handle, offset, number); }
    } place{handle, offset, platform::joinLockLine(handle, offset)};
    for (;;) {
        const bool first = place.number == platform::kNoPlace ||
                           platform::firstInLockLine(handle, offset, place.number);
        int error =
            first ? platform::lockRegionOf(handle, offset, length) : platform::kDosLockViolation;
        if (error == 0) return 0;
        const std::int64_t left = waitMs - (files.clock.steadyMilliseconds() - start);
        if (left <= 0) return static_cast<std::uint16_t>(error);
        if (!files.clock.isRealTime()) {
            files.clock.pause(kShortLockPauseMs);
            continue;
        }
        const int slice = static_cast<int>(std::min<std::int64_t>(left, kKernelWaitSliceMs));
        const int waited = first ? platform::waitForRegionOf(handle, offset, length, slice)
                                 : platform::waitForPlaceAhead(handle, offset, place.number, slice);
        if (waited == 0 && first) return 0;
        // A wait the kernel could not make is replaced by a pause; a pause of 0
        // still lets the clock see a stop signal that came during the wait.
        files.clock.pause(waited == 0 || waited == platform::kDosLockViolation ? 0
                                                                               : kShortLockPauseMs);
    }
}

void unlockRegion(FileAccess& /*files*/, platform::DosHandle handle, std::uint32_t offset,
                  std::uint32_t length) {
    platform::unlockRegionOf(handle, offset, length);
}

std::uint16_t lockRegion(FileAccess& files, RecordFile& file, std::uint32_t offset,
                         std::uint32_t length) {
    return lockWithRetries(files, file.handle(), offset, length,
                           [&] { return file.lock(offset, length); });
}

void unlockRegion(FileAccess& /*files*/, RecordFile& file, std::uint32_t offset,
                  std::uint32_t length) {
    file.unlock(offset, length);
}

std::uint16_t lockRegionPromptly(FileAccess& files, RecordFile& file, std::uint32_t offset,
                                 std::uint32_t length) {
    return lockWithRetries(
        files, file.handle(), offset, length, [&] { return file.lock(offset, length); }, true);
}

std::uint16_t lockRegionPromptly(FileAccess& files, platform::DosHandle handle,
                                 std::uint32_t offset, std::uint32_t length) {
    return lockWithRetries(
        files, handle, offset, length,
        [&] { return platform::lockRegionOf(handle, offset, length); }, true);
}

std::uint16_t lockTextFilePromptly(FileAccess& files, TextFile& file) {
    return lockWithRetries(
        files, file.handle(), 0, kWholeTextFile, [&] { return file.lock(0, kWholeTextFile); },
        true);
}

int tryLockRegion(FileAccess& /*files*/, RecordFile& file, std::uint32_t offset,
                  std::uint32_t length) {
    return file.lock(offset, length);
}

std::uint16_t lockTextFile(FileAccess& files, TextFile& file) {
    return lockWithRetries(files, file.handle(), 0, kWholeTextFile,
                           [&] { return file.lock(0, kWholeTextFile); });
}

void unlockTextFile(FileAccess& files, TextFile& file) {
    if (file.isWriting()) file.flush();
    unlockRegion(files, file.handle(), 0, kWholeTextFile);
}

}  // namespace zentar::support
