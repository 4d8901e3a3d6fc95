#include "platform/record_hold.hpp"

#include <fcntl.h>

#include <cerrno>

#include "platform/byte_locks.hpp"

namespace zentar::platform {

namespace {

constexpr off_t kHoldBand = off_t{1} << 61;

}  // namespace

HoldOutcome holdRecord(DosHandle handle, std::uint32_t record) {
    // A read-only descriptor can take only a shared lock, which would hold
    // nobody else out.
    if (lockTypeOf(handle) != F_WRLCK) return HoldOutcome::failed;
    if (setByteLock(handle, F_WRLCK, kHoldBand + static_cast<off_t>(record), 1) == 0)
        return HoldOutcome::held;
    return errno == EAGAIN || errno == EACCES ? HoldOutcome::heldElsewhere : HoldOutcome::failed;
}

}  // namespace zentar::platform
