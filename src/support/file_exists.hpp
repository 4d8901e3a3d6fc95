#pragma once
// Whether a file is there.

#include <string_view>

#include "support/file_access.hpp"

namespace zentar::support {

// True when `name` is an existing file that could be opened in the current
// default open mode: false for an empty name, a missing file or path, a directory,
// and a read-only file while the default mode asks for writing. A file that
// another node holds in a conflicting sharing mode is reported as existing (it is
// there; only the moment is wrong), so that no caller takes a busy file for
// missing and creates it anew. Takes part in no sharing and reports nothing.
bool fileExists(const FileAccess& files, std::string_view name);

// As fileExists, but asking whether the file could be opened for reading,
// whatever the default open mode: for a file the program only reads, which the
// sysop may have made read-only.
bool fileExistsForReading(std::string_view name);

// True when the directory search finds a normal file matching `name`, which may
// hold a path and the wildcards * and ? (as DOS matches them). Directories,
// devices and hidden files (a name starting with a dot) are not normal files.
bool directoryHasFile(std::string_view name);

}  // namespace zentar::support
