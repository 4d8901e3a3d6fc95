/*
 * Locks a byte range through whichever target the constructor was given, a record file, a text
 * file or a bare handle, and releases it by the same route. The constructors store the target and
 * range and then run lock(), which sets held_, leaves it false after a single failed attempt, or
 * ends the call. unlock() and the destructor both go by held_, so the range is released once,
 * whichever comes first.
 */
#include "support/locked_region.hpp"

#include "support/shared_files.hpp"

namespace zentar::support {

LockedRegion::LockedRegion(FileAccess& files, RecordFile& file, std::uint32_t offset,
                           std::uint32_t length, std::string_view failureLine, LockWait wait)
    : files_(files), record_(&file), handle_(file.handle()), offset_(offset), length_(length) {
    lock(wait, failureLine);
}

LockedRegion::LockedRegion(FileAccess& files, platform::DosHandle handle, std::uint32_t offset,
                           std::uint32_t length, std::string_view failureLine, LockWait wait)
    : files_(files), handle_(handle), offset_(offset), length_(length) {
    lock(wait, failureLine);
}

LockedRegion::LockedRegion(FileAccess& files, TextFile& file, std::string_view failureLine,
                           LockWait wait)
    : files_(files), text_(&file), handle_(file.handle()), offset_(0), length_(kWholeTextFile) {
    lock(wait, failureLine);
}

LockedRegion::~LockedRegion() {
    if (held_) release();
}

void LockedRegion::lock(LockWait wait, std::string_view failureLine) {
    platform::Status status;
    switch (wait.kind) {
        case LockWait::Kind::retried:
            status = record_ != nullptr ? lockRegion(files_, *record_, offset_, length_)
                     : text_ != nullptr ? lockTextFile(files_, *text_)
                                        : lockRegion(files_, handle_, offset_, length_);
            break;
        case LockWait::Kind::promptly:
            status = record_ != nullptr ? lockRegionPromptly(files_, *record_, offset_, length_)
                     : text_ != nullptr ? lockTextFilePromptly(files_, *text_)
                                        : lockRegionPromptly(files_, handle_, offset_, length_);
            break;
        // Needs only the handle, which all three constructors fill in, so this wait does not ask
        // what kind of file it is.
        case LockWait::Kind::shortHeld:
            status = lockShortHeld(files_, handle_, offset_, length_, wait.waitMs);
            break;
        case LockWait::Kind::once: {
            const platform::Status tried =
                record_ != nullptr ? tryLockRegion(files_, *record_, offset_, length_)
                : text_ != nullptr ? text_->lock(0, kWholeTextFile)
                                   : platform::lockRegionOf(handle_, offset_, length_);
            // A successful attempt leaves status at its default, which counts as ok, so the code
            // below goes on to mark the range held.
            if (!tried.ok()) return;  // not held, and nothing said
            break;
        }
    }
    // This throws out of the constructor, so the destructor does not run for this object and
    // nothing is released that was not locked.
    if (!status.ok()) dataFileError(files_, failureLine);
    held_ = true;
}

void LockedRegion::unlock() {
    if (!held_) return;
    // The flush comes while held_ is still true: if it throws, the destructor still releases the
    // range.
    if (text_ != nullptr && text_->isWriting()) text_->flush();
    release();
}

void LockedRegion::release() {
    held_ = false;
    // Through the file where there is one, so that a file closed meanwhile is
    // never mistaken for another that took its descriptor.
    if (record_ != nullptr)
        unlockRegion(files_, *record_, offset_, length_);
    else if (text_ != nullptr)
        unlockRegion(files_, text_->handle(), offset_, length_);
    else
        unlockRegion(files_, handle_, offset_, length_);
}

}  // namespace zentar::support
