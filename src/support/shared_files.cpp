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

// What a shared open answers when it gives up: the DOS error of its last
// attempt, already said where it needed saying, and retried as far as it goes.
platform::Status givenUp(const platform::Status& last) {
    return platform::Status::dosFailure(last.dosError());
}

// Runs `attempt` until it opens `file`, retrying sharing conflicts only.
template <class Attempt>
platform::Status withRetries(FileAccess& files, platform::DosFile& file, Attempt attempt) {
    platform::Status status;
    for (int i = 1; i <= kShareAttempts; ++i) {
        status = attempt(file);
        if (status.ok()) return status;
        if (!status.message().empty()) files.message(status.message());
        if (!status.retryMayHelp()) return givenUp(status);
        files.clock.pause(kShareRetryPauseMs);
    }
    return givenUp(status);
}

// What every shared open has in common. `file` (a TextFile or a RecordFile) is
// closed first. Access OR sharing becomes the default open mode, and `shared`
// (given the DosFile and that mode) is retried on sharing conflicts. An open
// DosFile is handed to `attach`.
template <class File, class Shared, class Attach>
platform::Status openShared(FileAccess& files, File& file, std::uint16_t access,
                            std::uint16_t sharing, Shared shared, Attach attach) {
    if (file.isOpen()) file.close();
    platform::DosFile opened;
    files.defaultOpenMode = combine(access, sharing);
    platform::Status status = withRetries(
        files, opened, [&](platform::DosFile& f) { return shared(f, files.defaultOpenMode); });
    if (status.ok()) attach(std::move(opened));
    return status;
}

// How often a promptly taken lock is tried again at once before a pause.
constexpr int kPromptAttempts = 200;

// `attempt`, tried again at once while it finds the range held by another open.
template <class Attempt>
auto prompt(Attempt attempt) {
    return [attempt] {
        platform::Status status = attempt();
        for (int i = 1; i < kPromptAttempts && status.dosError() == platform::kDosLockViolation;
             ++i) {
            platform::systemCalls().schedYield();
            status = attempt();
        }
        return status;
    };
}

// The range [offset, offset + length) of `handle`, which an attempt found held:
// waited for in the kernel until `deadline` (steady milliseconds on the clock),
// as lockRegion describes. `attempt` is tried again after a failure that is not
// the range being held. Ok once the range is had, else the failure of the last
// try.
template <class Attempt>
platform::Status waitInKernel(FileAccess& files, platform::DosHandle handle, std::uint32_t offset,
                              std::uint32_t length, std::int64_t deadline, platform::Status status,
                              Attempt attempt) {
    for (;;) {
        const std::int64_t left = deadline - files.clock.steadyMilliseconds();
        if (left <= 0) return status;
        if (status.dosError() == platform::kDosLockViolation) {
            const int slice = static_cast<int>(std::min<std::int64_t>(left, kKernelWaitSliceMs));
            const platform::Status waited =
                platform::waitForRegionOf(handle, offset, length, slice);
            if (waited.ok()) return waited;
            // A slice that ran out costs a pause of 0, which lets the clock see a
            // stop signal; a wait the kernel could not make, a whole pause.
            files.clock.pause(
                waited.dosError() == platform::kDosLockViolation ? 0 : kShareRetryPauseMs);
        } else {
            files.clock.pause(kShareRetryPauseMs);
        }
        status = attempt();
        if (status.ok()) return status;
    }
}

// Runs `attempt` until it locks the range it names. On a clock
// that runs in real time the range, once found held, is waited for in the kernel
// for up to the minute of the retries; on another clock every failed attempt is
// followed by a pause, kShareAttempts times at most, and `promptly` first tries
// again at once as prompt() does.
template <class Attempt>
platform::Status lockWithRetries(FileAccess& files, platform::DosHandle handle,
                                 std::uint32_t offset, std::uint32_t length, Attempt attempt,
                                 bool promptly = false) {
    if (files.clock.isRealTime()) {
        const std::int64_t deadline =
            files.clock.steadyMilliseconds() + std::int64_t{kShareAttempts} * kShareRetryPauseMs;
        platform::Status status = attempt();
        if (status.ok()) return status;
        return waitInKernel(files, handle, offset, length, deadline, std::move(status), attempt);
    }
    platform::Status status;
    for (int i = 1; i <= kShareAttempts; ++i) {
        status = promptly ? prompt(attempt)() : attempt();
        if (status.ok()) return status;
        files.clock.pause(kShareRetryPauseMs);
    }
    return status;
}

}  // namespace

platform::Status openTextShared(FileAccess& files, TextFile& file, std::string_view name,
                                std::uint16_t access, std::uint16_t sharing) {
    return openShared(
        files, file, access, sharing,
        [&](platform::DosFile& f, std::uint8_t mode) { return f.open(name, mode); },
        [&](platform::DosFile opened) { file.attachForReading(std::move(opened), name); });
}

namespace {

// createTextShared and rewriteTextShared: `empty` says whether the old bytes go
// at the open or stay until the writer cuts them.
platform::Status openTextForWriting(FileAccess& files, TextFile& file, std::string_view name,
                                    std::uint16_t access, std::uint16_t sharing, bool empty) {
    const std::int64_t deadline =
        files.clock.steadyMilliseconds() + std::int64_t{kShareAttempts} * kShareRetryPauseMs;
    const auto shared = [&](platform::DosFile& f, std::uint8_t /*mode*/) {
        platform::Status status = f.openOrCreate(name, kCreateMode);
        if (!status.ok()) return status;
        platform::Status locked = f.lock(0, kWholeTextFile);
        if (!locked.ok() && files.clock.isRealTime()) {
            // Another node is reading or writing the old contents: the lock is
            // had the moment it lets go, within the open's minute.
            if (!waitInKernel(files, f.handle(), 0, kWholeTextFile, deadline, std::move(locked),
                              [&] { return f.lock(0, kWholeTextFile); })
                     .ok()) {
                f.close();
                return platform::Status::dosFailure(platform::kDosAccessDenied);
            }
        } else if (!locked.ok()) {
            // Another node is reading or writing the old contents: wait for it.
            f.close();
            return platform::Status::dosFailure(platform::kDosAccessDenied, {},
                                                platform::Retry::mayHelp);
        }
        if (empty && !f.truncate().ok()) {
            f.close();
            return platform::Status::dosFailure(platform::kDosAccessDenied);
        }
        return status;
    };
    return openShared(files, file, access, sharing, shared, [&](platform::DosFile opened) {
        file.attachForWriting(std::move(opened), name);
    });
}

}  // namespace

platform::Status createTextShared(FileAccess& files, TextFile& file, std::string_view name,
                                  std::uint16_t access, std::uint16_t sharing) {
    return openTextForWriting(files, file, name, access, sharing, true);
}

platform::Status rewriteTextShared(FileAccess& files, TextFile& file, std::string_view name,
                                   std::uint16_t access, std::uint16_t sharing) {
    return openTextForWriting(files, file, name, access, sharing, false);
}

namespace {

// The record-file opens differ only in the DosFile operation (`how`). The mode is
// access OR sharing, which becomes the default open mode, and sharing conflicts
// are retried.
using DosOpen = platform::Status (platform::DosFile::*)(std::string_view, std::uint8_t);

platform::Status openRecordFileWith(FileAccess& files, RecordFile& file, std::string_view name,
                                    std::uint16_t recordSize, std::uint16_t access,
                                    std::uint16_t sharing, DosOpen how) {
    return openShared(
        files, file, access, sharing,
        [&](platform::DosFile& f, std::uint8_t mode) { return (f.*how)(name, mode); },
        [&](platform::DosFile opened) { file.attach(std::move(opened), name, recordSize); });
}

}  // namespace

platform::Status openRecordFileShared(FileAccess& files, RecordFile& file, std::string_view name,
                                      std::uint16_t recordSize, std::uint16_t access,
                                      std::uint16_t sharing) {
    return openRecordFileWith(files, file, name, recordSize, access, sharing,
                              &platform::DosFile::open);
}

platform::Status createRecordFileShared(FileAccess& files, RecordFile& file, std::string_view name,
                                        std::uint16_t recordSize, std::uint16_t access,
                                        std::uint16_t sharing) {
    return openRecordFileWith(files, file, name, recordSize, access, sharing,
                              &platform::DosFile::create);
}

platform::Status openOrCreateRecordFileShared(FileAccess& files, RecordFile& file,
                                              std::string_view name, std::uint16_t recordSize,
                                              std::uint16_t access, std::uint16_t sharing) {
    return openRecordFileWith(files, file, name, recordSize, access, sharing,
                              &platform::DosFile::openOrCreate);
}

platform::Status lockRegion(FileAccess& files, platform::DosHandle handle, std::uint32_t offset,
                            std::uint32_t length) {
    return lockWithRetries(files, handle, offset, length,
                           [&] { return platform::lockRegionOf(handle, offset, length); });
}

platform::Status lockShortHeld(FileAccess& files, platform::DosHandle handle, std::uint32_t offset,
                               std::uint32_t length, int waitMs) {
    const std::int64_t start = files.clock.steadyMilliseconds();
    if (platform::highestLockLinePlace(handle, offset) == platform::kNoPlace &&
        platform::lockRegionOf(handle, offset, length).ok())
        return {};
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
        platform::Status status = first
                                      ? platform::lockRegionOf(handle, offset, length)
                                      : platform::Status::dosFailure(platform::kDosLockViolation,
                                                                     {}, platform::Retry::mayHelp);
        if (status.ok()) return status;
        const std::int64_t left = waitMs - (files.clock.steadyMilliseconds() - start);
        if (left <= 0) return status;
        if (!files.clock.isRealTime()) {
            files.clock.pause(kShortLockPauseMs);
            continue;
        }
        const int slice = static_cast<int>(std::min<std::int64_t>(left, kKernelWaitSliceMs));
        const platform::Status waited =
            first ? platform::waitForRegionOf(handle, offset, length, slice)
                  : platform::waitForPlaceAhead(handle, offset, place.number, slice);
        if (waited.ok() && first) return waited;
        // A wait the kernel could not make is replaced by a pause; a pause of 0
        // still lets the clock see a stop signal that came during the wait.
        files.clock.pause(waited.ok() || waited.dosError() == platform::kDosLockViolation
                              ? 0
                              : kShortLockPauseMs);
    }
}

void unlockRegion(FileAccess& /*files*/, platform::DosHandle handle, std::uint32_t offset,
                  std::uint32_t length) {
    platform::unlockRegionOf(handle, offset, length);
}

platform::Status lockRegion(FileAccess& files, RecordFile& file, std::uint32_t offset,
                            std::uint32_t length) {
    return lockWithRetries(files, file.handle(), offset, length,
                           [&] { return file.lock(offset, length); });
}

void unlockRegion(FileAccess& /*files*/, RecordFile& file, std::uint32_t offset,
                  std::uint32_t length) {
    file.unlock(offset, length);
}

platform::Status lockRegionPromptly(FileAccess& files, RecordFile& file, std::uint32_t offset,
                                    std::uint32_t length) {
    return lockWithRetries(
        files, file.handle(), offset, length, [&] { return file.lock(offset, length); }, true);
}

platform::Status lockRegionPromptly(FileAccess& files, platform::DosHandle handle,
                                    std::uint32_t offset, std::uint32_t length) {
    return lockWithRetries(
        files, handle, offset, length,
        [&] { return platform::lockRegionOf(handle, offset, length); }, true);
}

platform::Status lockTextFilePromptly(FileAccess& files, TextFile& file) {
    return lockWithRetries(
        files, file.handle(), 0, kWholeTextFile, [&] { return file.lock(0, kWholeTextFile); },
        true);
}

platform::Status tryLockRegion(FileAccess& /*files*/, RecordFile& file, std::uint32_t offset,
                               std::uint32_t length) {
    return file.lock(offset, length);
}

platform::Status lockTextFile(FileAccess& files, TextFile& file) {
    return lockWithRetries(files, file.handle(), 0, kWholeTextFile,
                           [&] { return file.lock(0, kWholeTextFile); });
}

void unlockTextFile(FileAccess& files, TextFile& file) {
    if (file.isWriting()) file.flush();
    unlockRegion(files, file.handle(), 0, kWholeTextFile);
}

}  // namespace zentar::support
