#include "records/standings_journal.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zentar::records {
namespace {

// A piece of a journal with its bytes.
struct Piece {
    JournalPlan plan;
    std::string bytes;
};

Piece piece(BulletinForm form, std::uint64_t offset, std::string bytes) {
    const std::uint64_t length = bytes.size();
    return {{form, offset, offset + length + 3, length}, std::move(bytes)};
}

std::string frameOf(const std::vector<Piece>& pieces) {
    std::uint64_t capacity = 0;
    for (const Piece& p : pieces)
        capacity += p.bytes.size();
    JournalFrame frame(capacity);
    for (const Piece& p : pieces) {
        frame.addPiece(p.plan.form, p.plan.offset, p.plan.newSize, p.plan.length);
        frame.bytes() += p.bytes;
    }
    return std::string(frame.finish());
}

// Writes `bytes` at `at` of the file held in `file`, growing it as a file grows.
void writeAt(std::string& file, std::uint64_t at, std::string_view bytes) {
    if (file.size() < at + bytes.size()) file.resize(at + bytes.size(), '\0');
    file.replace(at, bytes.size(), bytes);
}

// The parts of a stream written as updateStandings writes them, the bytes in
// parts of `part` bytes, over what the lock file held before; the head only
// when `sealed`.
std::string streamed(const std::vector<Piece>& pieces, std::size_t part, std::string file,
                     bool sealed = true) {
    std::vector<JournalPlan> plan;
    for (const Piece& p : pieces)
        plan.push_back(p.plan);
    JournalStream stream(plan);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        writeAt(file, stream.headAt(i), stream.headOf(i));
        stream.add(stream.headOf(i));
        const std::string_view bytes = pieces[i].bytes;
        for (std::size_t from = 0; from < bytes.size(); from += part) {
            const std::string_view chunk = bytes.substr(from, part);
            writeAt(file, stream.bytesAt(i) + from, chunk);
            stream.add(chunk);
        }
    }
    if (sealed) writeAt(file, 0, stream.head());
    return file;
}

std::string text(std::size_t size, char seed) {
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        out[i] = static_cast<char>(seed + static_cast<char>(i * 7 % 91));
    return out;
}

// A journal written a part at a time is the frame built whole, byte for byte,
// whatever the parts' sizes, and reads back as its pieces.
TEST(JournalStream, WritesTheBytesOfTheFrameBuiltWhole) {
    const struct Case {
        const char* what;
        std::vector<Piece> pieces;
    } cases[] = {
        {"one piece", {piece(BulletinForm::ascii, 100, text(1000, 'a'))}},
        {"two pieces of odd lengths",
         {piece(BulletinForm::ascii, 9, text(77, 'b')),
          piece(BulletinForm::ansi, 5000, text(4099, 'c'))}},
        {"an empty piece", {piece(BulletinForm::ascii, 0, ""), piece(BulletinForm::ansi, 3, "x")}},
        {"lengths on the checksum's blocks",
         {piece(BulletinForm::ascii, 1, text(64, 'd')),
          piece(BulletinForm::ansi, 2, text(32, 'e'))}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string whole = frameOf(c.pieces);
        for (const std::size_t part :
             {std::size_t{1}, std::size_t{7}, std::size_t{33}, std::size_t{1} << 20}) {
            EXPECT_EQ(streamed(c.pieces, part, ""), whole) << "parts of " << part;
        }
        // Over a longer frame written before, the file starts with the frame.
        const std::string over = streamed(c.pieces, 5, std::string(whole.size() + 50, 'z'));
        EXPECT_EQ(over.substr(0, whole.size()), whole);
        const LockFileContents contents = parseLockFile(over);
        ASSERT_EQ(contents.journal.size(), c.pieces.size());
        for (std::size_t i = 0; i < c.pieces.size(); ++i) {
            EXPECT_EQ(contents.journal[i].bytes, c.pieces[i].bytes);
            EXPECT_EQ(contents.journal[i].offset, c.pieces[i].plan.offset);
            EXPECT_EQ(contents.journal[i].newSize, c.pieces[i].plan.newSize);
        }
    }
}

// The frame's bytes as they stand on the disk: magic, kind, length, checksum,
// then the piece count and each piece's form, offset, new size, length and
// bytes. A lock file left by an earlier run of the program must still read.
TEST(JournalFrame, GoldenBytes) {
    const std::string frame = frameOf({{{BulletinForm::ansi, 2, 9, 3}, "abc"}});
    const std::string golden(
        "ZSLKJ\x1d\x00\x00\x00\xb4\x7f\x85\xce\xc8\x65\x15\x28"
        "\x01\x01\x02\x00\x00\x00\x00\x00\x00\x00\x09\x00\x00\x00\x00\x00\x00\x00"
        "\x03\x00\x00\x00\x00\x00\x00\x00"
        "abc",
        46);
    EXPECT_EQ(frame, golden);
}

// Until its head is written, a journal in the making leaves no frame that
// passes its checksum: neither the state it writes over nor a journal.
TEST(JournalStream, WithoutItsHeadTheLockFileHoldsNoFrame) {
    StandingsState state;
    state.bootId = "2f0c1f6e-boot";
    state.ascii.size = 1234;
    state.asciiShape = {100, 80, 3, 20};
    const std::string before = stateFrame(state);
    ASSERT_TRUE(parseLockFile(before).state);
    const std::vector<Piece> pieces = {piece(BulletinForm::ascii, 40, text(300, 'f'))};
    const LockFileContents cut = parseLockFile(streamed(pieces, 64, before, false));
    EXPECT_FALSE(cut.state);
    EXPECT_TRUE(cut.journal.empty());
    EXPECT_FALSE(cut.mark);
    EXPECT_EQ(parseLockFile(streamed(pieces, 64, before)).journal.size(), 1u);
}

}  // namespace
}  // namespace zentar::records
