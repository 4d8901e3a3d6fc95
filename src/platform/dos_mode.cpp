/*
 * Splits a DOS open-mode byte into the access an open takes and the access it denies, then tests
 * two such opens against each other.
 */
#include "platform/dos_mode.hpp"

namespace zentar::platform {

bool isValidDosMode(std::uint8_t mode) {
    // The fields are compared in place, unshifted: 0x42 passes, 0x50 fails on sharing, and 0x03
    // fails on access.
    return (mode & 0x07) <= kAccessReadWrite && (mode & 0x70) <= kDenyNone && (mode & 0x88) == 0;
}

ShareMode shareModeOf(std::uint8_t mode) {
    ShareMode m;
    const int access = mode & 0x07;
    m.reads = access == kAccessRead || access == kAccessReadWrite;
    m.writes = access == kAccessWrite || access == kAccessReadWrite;
    switch (mode & 0x70) {
        case kDenyAll:
            m.deniesRead = m.deniesWrite = true;
            break;
        case kDenyWrite:
            m.deniesWrite = true;
            break;
        case kDenyRead:
            m.deniesRead = true;
            break;
        default:  // compatibility and deny-none
            break;
    }
    return m;
}

// Checked in both directions, so argument order does not matter: 0x20 (reads, denies write)
// conflicts with 0x42 because the latter writes.
bool sharingConflicts(ShareMode held, ShareMode wanted) {
    return (wanted.reads && held.deniesRead) || (wanted.writes && held.deniesWrite) ||
           (held.reads && wanted.deniesRead) || (held.writes && wanted.deniesWrite);
}

}  // namespace zentar::platform
