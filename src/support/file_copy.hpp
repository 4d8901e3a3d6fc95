#pragma once
// Replacing one file's contents by another's.

#include <optional>
#include <string_view>

#include "platform/file_stamp.hpp"
#include "support/file_access.hpp"

namespace zentar::support {

// Makes `destination` an exact byte copy of `source`, holding both for itself
// (deny all) for the whole copy, so no other node ever opens a half-copied file.
// The copied bytes are locked in both files while they are read and written (one
// range over all of the 1000-byte blocks they span), and move in one read and one
// write. The source is left as it was.
//
// The destination is never emptied before the new bytes are known to fit: room for
// them is reserved first, they are written over the old bytes from the start, and
// only then is an old longer tail cut off. So a full disk leaves the destination
// as it was, and a copy cut short (a node killed, a write error) leaves at its
// start the source's bytes and behind them the old bytes; copying again mends it.
// The destination's new bytes are on the disk (synced) before its locks are
// released, so what was copied survives a power cut.
// - Source cannot be opened (after the retries): "unable to locate source" on the
//   local console, and returns the open's failure; the destination is untouched.
// - Destination cannot be opened or created: "unable to locate destination", and
//   returns the open's failure. Ok when the copy was made.
// - The source's bytes cannot be locked: "read error:  source file", then the
//   program ends with exit code 0. The destination's: "error reading destination
//   file", the files are closed, and the program ends with 0.
// A failed read, write, reservation or close ends the program as a run-time I/O
// error (101 for a full disk). Leaves the default open mode at 11h, the
// destination's mode (10h, the source's, when the source cannot be opened).
//
// `sourceBytes`, when given, are what the caller itself last wrote to the source
// under a lock that keeps every other writer out: when the source still has
// their size they are written without reading the source back. Opens, sharing
// and locks stay as they are, so other nodes see the same copy.
// `destinationStamp`, when given, gets the destination's stamp as the copy left it.
[[nodiscard]] platform::Status copyFile(FileAccess& files, std::string_view source,
                                        std::string_view destination,
                                        std::optional<std::string_view> sourceBytes = std::nullopt,
                                        platform::FileStamp* destinationStamp = nullptr);

}  // namespace zentar::support
