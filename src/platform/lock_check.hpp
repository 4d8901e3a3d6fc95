#pragma once
// Whether the file system of the data directory keeps the door's locks. Every
// share and byte-range lock of the data files is an open-file-description lock
// (dos_file.hpp), which only protects anything where the file system enforces
// it between two opens of a file. A local file system always does; a network
// file system without working locks may refuse them, or take them and enforce
// nothing. The door refuses to run there rather than let two nodes write the
// same record at once.
//
// The test makes a file of its own in the directory: unnamed where the file
// system allows (O_TMPFILE), else under a name of this process's own that is
// removed at once. It opens the file twice, takes a write lock through one
// descriptor at the offsets the sharing locks use, and tries the same lock
// through the other, which must be refused. Every call goes through the
// SystemCalls seam.

#include <string>

#include "platform/status.hpp"

namespace zentar::platform {

// Ok when the locks are enforced; else a failure whose message says why not, in
// a few words for the sysop's line.
[[nodiscard]] Status checkLocksEnforced(const std::string& directory);

}  // namespace zentar::platform
