#pragma once
// What tells one version of a file from another without reading it: its inode,
// its length and the times its data and its inode last changed. Any write, cut or
// rename-over gives a new stamp; an unchanged stamp means, short of someone
// putting the times back by hand, that nobody wrote the file since it was taken.
//
// And the boot this machine is in: a stamp taken before a power cut may survive
// it while data written without a sync did not, so a stamp is only trusted for
// unsynced data within the boot that took it.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/dos_file.hpp"

namespace zentar::platform {

struct FileStamp {
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t modifiedNs = 0, changedNs = 0;
    bool operator==(const FileStamp&) const = default;
};

// The stamp of the open file `handle` (fstat through the SystemCalls seam), or
// nullopt when it cannot be had.
std::optional<FileStamp> fileStamp(DosHandle handle);

// The kernel's boot id (/proc/sys/kernel/random/boot_id, 36 characters), or empty
// when it cannot be read.
std::string bootId();

}  // namespace zentar::platform
