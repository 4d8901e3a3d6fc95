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

// The checksum of a frame's payload, of `size` bytes given to add() in order in
// parts of any length: a word-at-a-time hash in four lanes (so that the words
// need not wait for one another), fast enough over megabytes, and any torn or
// mixed frame changes it.
class PayloadChecksum {
  public:
    explicit PayloadChecksum(std::uint64_t size);
    void add(std::string_view bytes);
    // REQUIRES: `size` bytes were added.
    std::uint64_t finish() const;

  private:
    void block(const char* bytes);

    std::uint64_t lanes_[4];
    char carry_[32] = {};  // the start of a block not yet whole
    std::size_t carried_ = 0;
};

// One piece of a journal to come: its bytes, `length` of them, go to `offset` of
// the bulletin of `form`, which is then `newSize` bytes long.
struct JournalPlan {
    BulletinForm form = BulletinForm::ascii;
    std::uint64_t offset = 0;
    std::uint64_t newSize = 0;
    std::uint64_t length = 0;
};

// A journal frame written into the lock file a part at a time, so that its
// writer never holds it whole: the pieces are planned first; then, in order,
// each piece's head (headOf, at headAt) and its bytes (at bytesAt onwards) are
// written and given to add(); the frame's head (head(), at 0) comes last. The
// bytes in the file are then those of a JournalFrame of the same pieces.
class JournalStream {
  public:
    explicit JournalStream(std::vector<JournalPlan> plan);
    const std::vector<JournalPlan>& plan() const { return plan_; }
    // Where piece i's head, and then its bytes, go in the lock file.
    std::uint64_t headAt(std::size_t i) const;
    std::uint64_t bytesAt(std::size_t i) const { return headAt(i) + headOf(i).size(); }
    // The payload's bytes before piece i's bytes: its head (after the piece
    // count, for the first).
    std::string headOf(std::size_t i) const;
    void add(std::string_view bytes) { sum_.add(bytes); }
    // The frame's head, once every part was added.
    std::string head() const;

  private:
    std::vector<JournalPlan> plan_;
    std::uint64_t payload_ = 0;
    PayloadChecksum sum_;
};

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

  private:
    std::string bytes_;
};

std::string stateFrame(const StandingsState& state);

}  // namespace zentar::records
