#include "platform/record_hold.hpp"

#include <fcntl.h>

#include <cerrno>

#include "platform/byte_locks.hpp"
#include "platform/dos_errors.hpp"

namespace zentar::platform {

namespace {

constexpr off_t kHoldBand = off_t{1} << 61;

}  // namespace

Status holdRecord(DosHandle handle, std::uint32_t record) {
    // A read-only descriptor can take only a shared lock, which would hold
    // nobody else out.
    if (lockTypeOf(handle) != F_WRLCK) return Status::dosFailure(kDosAccessDenied);
    if (setByteLock(handle, F_WRLCK, kHoldBand + static_cast<off_t>(record), 1) == 0) return {};
    if (errno == EAGAIN || errno == EACCES)
        return Status::dosFailure(kDosLockViolation, {}, Retry::mayHelp);
    return Status::dosFailure(errno == ENOLCK ? kDosSharingBufferExceeded : kDosAccessDenied);
}

}  // namespace zentar::platform
