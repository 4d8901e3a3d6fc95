/*
 * Turns the lock file's possible contents into bytes and back. Journals and states share one
 * frame, a 17-byte head with a checksum and then the payload; a copy mark is plain text. A frame
 * is either built in one buffer, whose head is reserved first and filled in last, or written
 * through JournalStream, which sums the parts as they go out. parseLockFile checks length and
 * checksum before it reads a payload's fields. Fields carry no tags, so writers and readers must
 * agree on order and width.
 */
#include "records/standings_journal.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace zentar::records {
namespace {

constexpr std::string_view kMagic = "ZSLK";
constexpr char kJournalKind = 'J';
constexpr char kStateKind = 'S';
// Magic, kind, payload length, checksum.
constexpr std::size_t kFrameHead = 4 + 1 + 4 + 8;
constexpr std::size_t kLengthAt = 5, kChecksumAt = 9;
constexpr std::size_t kPieceHead = 1 + 8 + 8 + 8;

constexpr std::string_view kMarkHead = "COPY ";
constexpr std::string_view kMarkTail = " END\r\n";

// `r` must lie in 1 to 63: with 0 the right shift would be by 64 bits, which is undefined. The
// callers here pass 31 and 17.
std::uint64_t rotl(std::uint64_t x, int r) {
    return (x << r) | (x >> (64 - r));
}

constexpr std::uint64_t kSum1 = 0x9E37'79B9'7F4A'7C15u, kSum2 = 0xC2B2'AE3D'27D4'EB4Fu;

// Both factors are odd, so for a given `h` different words give different results: a changed word
// cannot vanish in its own step.
std::uint64_t mixWord(std::uint64_t h, std::uint64_t w) {
    return rotl(h ^ (w * kSum2), 31) * kSum1;
}

std::uint64_t wordAt(const char* bytes) {
    std::uint64_t w;
    std::memcpy(&w, bytes, 8);
    return w;
}

std::uint64_t checksum(std::string_view bytes) {
    PayloadChecksum sum(bytes.size());
    sum.add(bytes);
    return sum.finish();
}

void putNumber(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void setNumber(std::string& out, std::size_t at, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Reads numbers off the front of a payload; `ok` falls once it runs short.
struct Reader {
    std::string_view rest;
    bool ok = true;

    std::uint64_t number(int bytes) {
        // A failed read consumes nothing and yields 0, and `ok` is not set back, so callers can
        // read a run of fields and test `ok` once at the end.
        if (rest.size() < static_cast<std::size_t>(bytes)) {
            ok = false;
            return 0;
        }
        std::uint64_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= std::uint64_t{static_cast<unsigned char>(rest[static_cast<std::size_t>(i)])}
                     << (8 * i);
        rest.remove_prefix(static_cast<std::size_t>(bytes));
        return value;
    }
    std::string_view take(std::uint64_t length) {
        // Compared in 64 bits before the casts below, so that a huge length from the file is not
        // narrowed to a small one.
        if (rest.size() < length) {
            ok = false;
            return {};
        }
        const std::string_view taken = rest.substr(0, static_cast<std::size_t>(length));
        rest.remove_prefix(static_cast<std::size_t>(length));
        return taken;
    }
};

void putStamp(std::string& out, const platform::FileStamp& s) {
    putNumber(out, s.device, 8);
    putNumber(out, s.inode, 8);
    putNumber(out, s.size, 8);
    putNumber(out, static_cast<std::uint64_t>(s.modifiedNs), 8);
    putNumber(out, static_cast<std::uint64_t>(s.changedNs), 8);
}

platform::FileStamp readStamp(Reader& in) {
    platform::FileStamp s;
    s.device = in.number(8);
    s.inode = in.number(8);
    s.size = in.number(8);
    s.modifiedNs = static_cast<std::int64_t>(in.number(8));
    s.changedNs = static_cast<std::int64_t>(in.number(8));
    return s;
}

void putShape(std::string& out, const BulletinShape& s) {
    for (const std::uint32_t n : {s.headerBytes, s.lineBytes, s.players, s.footerBytes})
        putNumber(out, n, 4);
}

BulletinShape readShape(Reader& in) {
    BulletinShape s;
    s.headerBytes = static_cast<std::uint32_t>(in.number(4));
    s.lineBytes = static_cast<std::uint32_t>(in.number(4));
    s.players = static_cast<std::uint32_t>(in.number(4));
    s.footerBytes = static_cast<std::uint32_t>(in.number(4));
    return s;
}

std::string frameHead(char kind) {
    std::string out(kMagic);
    out += kind;
    // Placeholders for length and checksum, so that the payload can be appended at its final
    // offset before either is known.
    out.append(12, '\0');
    return out;
}

// The head of a frame of `kind` whose payload, of `length` bytes, has the
// checksum `payloadSum`. The frame's checksum covers the kind, the length and
// the payload.
std::string frameHead(char kind, std::uint64_t length, std::uint64_t payloadSum) {
    std::string head = frameHead(kind);
    setNumber(head, kLengthAt, length, 4);
    // Bytes 4 to 8 are the kind and the length. The payload's sum is folded in rather than the
    // payload hashed again, so a payload summed in parts needs no second pass. parseLockFile
    // repeats this formula.
    const std::uint64_t sum = checksum(std::string_view(head).substr(4, 5)) ^ rotl(payloadSum, 17);
    setNumber(head, kChecksumAt, sum, 8);
    return head;
}

void finishFrame(std::string& frame) {
    const std::string_view payload = std::string_view(frame).substr(kFrameHead);
    // `payload` points into `frame`, so the new head is computed before replace() touches the
    // buffer; 17 bytes replace 17, and the payload stays where it is.
    frame.replace(0, kFrameHead, frameHead(frame[4], payload.size(), checksum(payload)));
}

// Writes 1 + 8 + 8 + 8 = 25 bytes, which must stay equal to kPieceHead, in the order readPieces
// takes them.
std::string pieceHead(const JournalPlan& plan) {
    std::string head;
    putNumber(head, static_cast<std::uint64_t>(plan.form), 1);
    putNumber(head, plan.offset, 8);
    putNumber(head, plan.newSize, 8);
    putNumber(head, plan.length, 8);
    return head;
}

std::optional<CopyMark> parseMark(std::string_view text) {
    if (!text.starts_with(kMarkHead) || !text.ends_with(kMarkTail)) return std::nullopt;
    text.remove_prefix(kMarkHead.size());
    text.remove_suffix(kMarkTail.size());
    const std::size_t blank = text.find(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    const auto sizeOf = [](std::string_view t, std::optional<std::uint32_t>& out) {
        if (t == "-") return true;
        // Ten digits cannot overflow `v` but can exceed 32 bits: 4294967295 is accepted,
        // 4294967296 fails the range test after the loop.
        if (t.empty() || t.size() > 10) return false;
        std::uint64_t v = 0;
        for (const char c : t) {
            if (c < '0' || c > '9') return false;
            v = v * 10 + static_cast<std::uint64_t>(c - '0');
        }
        if (v > 0xFFFF'FFFFu) return false;
        out = static_cast<std::uint32_t>(v);
        return true;
    };
    CopyMark mark;
    if (!sizeOf(text.substr(0, blank), mark.ascii) || !sizeOf(text.substr(blank + 1), mark.ansi))
        return std::nullopt;
    return mark;
}

// All or nothing: a piece that fails its test, a payload that runs short or bytes left over after
// the last piece give an empty list. The pieces are views into `payload` and last only as long as
// its bytes.
std::vector<JournalPiece> readPieces(std::string_view payload) {
    Reader in{payload};
    const std::uint64_t count = in.number(1);
    std::vector<JournalPiece> pieces;
    for (std::uint64_t i = 0; i < count && in.ok; ++i) {
        JournalPiece piece;
        const std::uint64_t form = in.number(1);
        piece.offset = in.number(8);
        piece.newSize = in.number(8);
        piece.bytes = in.take(in.number(8));
        // A DOS file ends within 4 GiB.
        if (form > 1 || piece.newSize > 0xFFFF'FFFFu ||
            piece.offset + piece.bytes.size() > piece.newSize)
            in.ok = false;
        piece.form = static_cast<BulletinForm>(form);
        pieces.push_back(piece);
    }
    if (!in.ok || !in.rest.empty()) return {};
    return pieces;
}

}  // namespace

// The size goes into the first lane because finish() pads the tail with zeros: without it, 5 bytes
// and the same 5 followed by a zero byte would give the same sum.
PayloadChecksum::PayloadChecksum(std::uint64_t size)
    : lanes_{kSum1 ^ size, kSum2, kSum1 + kSum2, kSum1 - kSum2} {}

void PayloadChecksum::block(const char* bytes) {
    for (std::size_t l = 0; l < 4; ++l)
        lanes_[l] = mixWord(lanes_[l], wordAt(bytes + 8 * l));
}

// How the bytes are split into calls does not affect the sum. Given 40 bytes and then 24, the
// first call hashes 32 and carries 8; the second fills the carry to 32 and hashes it.
void PayloadChecksum::add(std::string_view bytes) {
    while (!bytes.empty()) {
        if (carried_ == 0) {
            for (; bytes.size() >= 32; bytes.remove_prefix(32))
                block(bytes.data());
            if (bytes.empty()) return;
        }
        const std::size_t take = std::min(sizeof carry_ - carried_, bytes.size());
        std::memcpy(carry_ + carried_, bytes.data(), take);
        carried_ += take;
        bytes.remove_prefix(take);
        if (carried_ == sizeof carry_) {
            block(carry_);
            carried_ = 0;
        }
    }
}

std::uint64_t PayloadChecksum::finish() const {
    std::uint64_t first = lanes_[0];
    std::size_t i = 0;
    // Takes the whole words of the carry, then the rest padded with zeros: with 13 bytes carried,
    // one word and a tail of 5. The tail is mixed in even when empty.
    for (; i + 8 <= carried_; i += 8)
        first = mixWord(first, wordAt(carry_ + i));
    std::uint64_t tail = 0;
    std::memcpy(&tail, carry_ + i, carried_ - i);
    std::uint64_t h = mixWord(first, tail);
    for (std::size_t l = 1; l < 4; ++l)
        h = mixWord(h, lanes_[l]);
    h ^= h >> 33;
    h *= kSum2;
    h ^= h >> 29;
    return h;
}

namespace {

std::uint64_t payloadLength(const std::vector<JournalPlan>& plan) {
    std::uint64_t length = 1;
    for (const JournalPlan& piece : plan)
        length += kPieceHead + piece.length;
    return length;
}

}  // namespace

// Members are initialised in the order of their declaration, and payload_ needs plan_ as sum_
// needs payload_, so they must not be reordered.
JournalStream::JournalStream(std::vector<JournalPlan> plan)
    : plan_(std::move(plan)), payload_(payloadLength(plan_)), sum_(payload_) {}

// For pieces of 100 and 50 bytes, the first head is at 17 and its bytes at 17 + 26 = 43, the
// second head at 143 and its bytes at 168; the frame ends at 218.
std::uint64_t JournalStream::headAt(std::size_t i) const {
    std::uint64_t at = kFrameHead;
    for (std::size_t k = 0; k < i; ++k)
        at += headOf(k).size() + plan_[k].length;
    return at;
}

std::string JournalStream::headOf(std::size_t i) const {
    // The piece count goes out as one byte with the first head, so it is right only for plans of
    // at most 255 pieces.
    std::string head = i == 0 ? std::string(1, static_cast<char>(plan_.size())) : std::string();
    return head + pieceHead(plan_[i]);
}

std::string JournalStream::head() const {
    return frameHead(kJournalKind, payload_, sum_.finish());
}

// The longest mark, with two sizes of ten digits, takes 32 bytes and so fits within kLockFileHead.
std::string copyMarkText(const CopyMark& mark) {
    const auto sizeText = [](std::optional<std::uint32_t> size) {
        return size ? std::to_string(*size) : std::string("-");
    };
    return std::string(kMarkHead) + sizeText(mark.ascii) + " " + sizeText(mark.ansi) +
           std::string(kMarkTail);
}

LockFileContents parseLockFile(std::string_view bytes) {
    LockFileContents contents;
    if (bytes.starts_with(kMarkHead)) {
        contents.mark = parseMark(bytes);
        return contents;
    }
    if (bytes.size() < kFrameHead || !bytes.starts_with(kMagic)) return contents;
    Reader head{bytes.substr(kLengthAt)};
    const std::uint64_t length = head.number(4);
    const std::uint64_t sum = head.number(8);
    if (bytes.size() < kFrameHead + length) return contents;
    bytes = bytes.substr(0, kFrameHead + static_cast<std::size_t>(length));
    const std::string_view payload = bytes.substr(kFrameHead);
    if ((checksum(bytes.substr(4, 5)) ^ rotl(checksum(payload), 17)) != sum) return contents;
    if (bytes[4] == kJournalKind) {
        contents.journal = readPieces(payload);
    } else if (bytes[4] == kStateKind) {
        Reader in{payload};
        StandingsState state;
        // The order of these reads must match the order in which stateFrame writes. The boot id is
        // preceded by its length in one byte.
        state.bootId = std::string(in.take(in.number(1)));
        state.ascii = readStamp(in);
        state.ansi = readStamp(in);
        state.asciiTemp = readStamp(in);
        state.ansiTemp = readStamp(in);
        state.asciiShape = readShape(in);
        state.ansiShape = readShape(in);
        state.temporariesCurrent = in.number(1) != 0;
        if (in.ok && in.rest.empty()) contents.state = state;
    }
    return contents;
}

std::size_t lockFileLength(std::string_view head, std::size_t fileSize) {
    if (!head.starts_with(kMagic) || head.size() < kFrameHead)
        return std::min(fileSize, head.size());
    Reader in{head.substr(kLengthAt)};
    // Capped at the file's size when the length claims more; parseLockFile then finds the frame
    // cut short and ignores it.
    return std::min<std::size_t>(fileSize, kFrameHead + static_cast<std::size_t>(in.number(4)));
}

JournalFrame::JournalFrame(std::uint64_t capacity) : bytes_(frameHead(kJournalKind)) {
    bytes_.reserve(kFrameHead + 1 + 2 * kPieceHead + static_cast<std::size_t>(capacity));
    bytes_ += '\0';  // the piece count
}

void JournalFrame::addPiece(BulletinForm form, std::uint64_t offset, std::uint64_t newSize,
                            std::uint64_t length) {
    ++bytes_[kFrameHead];
    bytes_ += pieceHead({form, offset, newSize, length});
}

std::string_view JournalFrame::finish() {
    finishFrame(bytes_);
    return bytes_;
}

std::string stateFrame(const StandingsState& state) {
    std::string frame = frameHead(kStateKind);
    // The id's length is stored in one byte, so a longer id is cut to 255 bytes.
    const std::string id = state.bootId.substr(0, 255);
    putNumber(frame, id.size(), 1);
    frame += id;
    for (const auto* stamp : {&state.ascii, &state.ansi, &state.asciiTemp, &state.ansiTemp})
        putStamp(frame, *stamp);
    putShape(frame, state.asciiShape);
    putShape(frame, state.ansiShape);
    putNumber(frame, state.temporariesCurrent ? 1 : 0, 1);
    finishFrame(frame);
    return frame;
}

}  // namespace zentar::records
