#pragma once
// What the standings lock file (*base*.LCK) holds between and during updates:
//
// - nothing (a new lock file, or one emptied after a recovery);
// - a copy mark, "COPY {ascii size} {ansi size} END" and CR LF ("-" for a size
//   not to be copied): the temporaries, of those sizes, are on the disk whole and
//   are being copied onto the bulletins;
// - a journal: the bytes that are being written into the bulletins, each piece
//   with the offset it goes to and the length the bulletin has afterwards;
// - the state the last update left: the stamps of the four files and the shapes
//   of both bulletins, so that the next update knows it may rewrite a range only.
//
// A journal and a state are framed: "ZSLK", a kind byte, the payload's length (4
// bytes) and a 64-bit checksum of kind, length and payload (8 bytes), then the
// payload; numbers little-endian. A frame cut short, torn by a power cut, or
// mixed with an older frame's bytes fails its checksum and counts as nothing. A
// frame is written over the one before without cutting the file (a cut would
// free the blocks the next journal then takes again), so the file keeps the
// length of the longest frame written.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_stamp.hpp"
#include "records/standings_change.hpp"

namespace zentar::records {

struct CopyMark {
    std::optional<std::uint32_t> ascii, ansi;
};
std::string copyMarkText(const CopyMark& mark);

// One write of a journal: `bytes` go to `offset` of the bulletin of `form`, which
// is then cut (or grown) to `newSize` bytes.
struct JournalPiece {
    BulletinForm form = BulletinForm::ascii;
    std::uint64_t offset = 0;
    std::uint64_t newSize = 0;
    std::string_view bytes;  // into the frame it was read from or built in
};

struct StandingsState {
    std::string bootId;
    platform::FileStamp ascii, ansi, asciiTemp, ansiTemp;
    BulletinShape asciiShape, ansiShape;
    // The temporaries held the bulletins' bytes when the stamps were taken.
    bool temporariesCurrent = false;
};

// What a lock file's bytes say.
struct LockFileContents {
    std::optional<CopyMark> mark;
    std::vector<JournalPiece> journal;  // views into the bytes parsed
    std::optional<StandingsState> state;
};
// `bytes` from the start of the lock file: a copy mark is the whole file; a
// frame ends where its length says, and what follows it (the rest of a longer
// frame written before) is no part of it.
LockFileContents parseLockFile(std::string_view bytes);
// How many bytes from the start of the lock file parseLockFile needs, from its
// first kLockFileHead bytes (fewer when the file is shorter).
inline constexpr std::size_t kLockFileHead = 64;
std::size_t lockFileLength(std::string_view head, std::size_t fileSize);

// Builds a journal frame in one buffer: each piece's bytes are appended by the
// caller straight after addPiece, so the range is held once.
class JournalFrame {
  public:
    // `capacity`: the bytes of all the pieces to come, so that the frame is
    // allocated once.
    explicit JournalFrame(std::uint64_t capacity = 0);
    // Starts a piece of `length` bytes; append them to bytes() before the next call.
    void addPiece(BulletinForm form, std::uint64_t offset, std::uint64_t newSize,
                  std::uint64_t length);
    std::string& bytes() { return bytes_; }
    // Fills in the length and the checksum; the frame is then complete.
    std::string_view finish();
    // The pieces of the finished frame, as views into it.
    std::vector<JournalPiece> pieces() const;

  private:
    std::string bytes_;
};

std::string stateFrame(const StandingsState& state);

}  // namespace zentar::records
