#include "support/locked_region.hpp"

#include "support/shared_files.hpp"

namespace zentar::support {

LockedRegion::LockedRegion(FileAccess& files, RecordFile& file, std::uint32_t offset,
                           std::uint32_t length, std::string_view failureLine, LockWait wait)
    : files_(files), record_(&file), offset_(offset), length_(length) {
    const std::uint16_t error = wait == LockWait::promptly
                                    ? lockRegionPromptly(files, file, offset, length)
                                    : lockRegion(files, file, offset, length);
    if (error != 0) dataFileError(files, failureLine);
    held_ = true;
}

LockedRegion::LockedRegion(FileAccess& files, platform::DosHandle handle, std::uint32_t offset,
                           std::uint32_t length, std::string_view failureLine)
    : files_(files), handle_(handle), offset_(offset), length_(length) {
    if (lockRegion(files, handle, offset, length) != 0) dataFileError(files, failureLine);
    held_ = true;
}

LockedRegion::LockedRegion(FileAccess& files, TextFile& file, std::string_view failureLine)
    : files_(files), text_(&file), offset_(0), length_(kWholeTextFile) {
    if (lockTextFile(files, file) != 0) dataFileError(files, failureLine);
    held_ = true;
}

LockedRegion::~LockedRegion() {
    if (held_) release();
}

void LockedRegion::unlock() {
    if (!held_) return;
    if (text_ != nullptr) {
        unlockTextFile(files_, *text_);
        held_ = false;
        return;
    }
    release();
}

void LockedRegion::release() {
    held_ = false;
    if (record_ != nullptr)
        unlockRegion(files_, *record_, offset_, length_);
    else if (text_ != nullptr)
        unlockRegion(files_, text_->handle(), offset_, length_);
    else
        unlockRegion(files_, handle_, offset_, length_);
}

}  // namespace zentar::support
