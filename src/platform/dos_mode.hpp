#pragma once
// DOS open modes: bits 0-2 the access, bits 4-6 the sharing. The file layer emulates
// the sharing rules between every open of a file, in this process or another.

#include <cstdint>

namespace zentar::platform {

inline constexpr std::uint8_t kAccessRead = 0x00;
inline constexpr std::uint8_t kAccessWrite = 0x01;
inline constexpr std::uint8_t kAccessReadWrite = 0x02;
inline constexpr std::uint8_t kShareCompatibility = 0x00;
inline constexpr std::uint8_t kDenyAll = 0x10;
inline constexpr std::uint8_t kDenyWrite = 0x20;
inline constexpr std::uint8_t kDenyRead = 0x30;
inline constexpr std::uint8_t kDenyNone = 0x40;

// What one open does and what it forbids the other opens of the same file.
// Compatibility sharing is taken as deny-none: between our own processes it
// behaves as DOS's compatibility mode does within one program.
struct ShareMode {
    bool reads = false;
    bool writes = false;
    bool deniesRead = false;
    bool deniesWrite = false;
};

// False for access values above 2, sharing values above 40h and bits 3 or 7 set.
bool isValidDosMode(std::uint8_t mode);

// REQUIRES: isValidDosMode(mode).
ShareMode shareModeOf(std::uint8_t mode);

// True when a file already open in `held` keeps an open in `wanted` from
// succeeding, or the other way round.
bool sharingConflicts(ShareMode held, ShareMode wanted);

}  // namespace zentar::platform
