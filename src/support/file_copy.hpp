#pragma once
// Replacing one file's contents by another's.

#include <string_view>

#include "support/file_access.hpp"

namespace zentar::support {

// Makes `destination` an exact byte copy of `source`, holding both for itself
// (deny all) for the whole copy, so no other node ever opens a half-copied file;
// the bytes move in locked blocks of 1000. The source is left as it was.
// - Source cannot be opened (after the retries): "unable to locate source" on the
//   local console, and returns; the destination is untouched.
// - Destination cannot be created: "unable to locate destination", and returns.
// - A block of the source cannot be locked: "read error:  source file", then
//   the program ends with exit code 0. A block of the destination: "error reading
//   destination file", the files are closed, and the program ends with 0.
// A failed read, write or close ends the program as a run-time I/O error.
// Leaves the default open mode at 11h, the destination's mode (10h, the
// source's, when the source cannot be opened).
void copyFile(FileAccess& files, std::string_view source, std::string_view destination);

}  // namespace zentar::support
