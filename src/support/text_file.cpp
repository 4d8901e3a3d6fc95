/*
 * Holds one shared text file in either reading or writing use, chosen by the attach call. Reading
 * loads the bytes from the current file position to the end once, and lines and data() are then
 * served from that copy; readWhole and readAt go to the file again and fill the caller's buffer.
 * Writing collects text in a buffer that must reach the file before the position moves, the file
 * is cut, synced or closed, so those methods flush first. Failures end in fail, with a DOS error
 * number and the file's name.
 */
#include "support/text_file.hpp"

#include <algorithm>

#include "platform/dos_errors.hpp"
#include "support/program_end.hpp"

namespace zentar::support {

namespace {
using platform::kDiskWriteError;
using platform::kFileNotOpen;
constexpr int kNotOpenForInput = platform::kFileNotOpenForInput;
constexpr int kNotOpenForOutput = platform::kFileNotOpenForOutput;
}  // namespace

// Drops whatever was kept of an earlier file, since loaded_ left true would make data() answer
// with the old bytes.
void TextFile::attachForReading(platform::DosFile file, std::string_view name) {
    file_ = std::move(file);
    name_ = std::string(name);
    writing_ = false;
    data_ = {};
    loaded_ = false;
    reader_.reset();
    buffer_.clear();
}

void TextFile::attachForWriting(platform::DosFile file, std::string_view name) {
    attachForReading(std::move(file), name);
    writing_ = true;
    buffer_.reserve(kBufferSize);
}

void TextFile::fail(int dosError) const {
    runTimeError(dosError, name_);
}

// The open check comes first because close leaves writing_ as it was. Loading starts at the
// current file position, so a seek made after loaded_ is set no longer changes what data() gives.
void TextFile::loadForReading() {
    if (!isOpen()) fail(kFileNotOpen);
    if (writing_) fail(kNotOpenForInput);
    if (loaded_) return;
    readRest(data_);
    loaded_ = true;
}

void TextFile::readRest(platform::PageBuffer& into) {
    into.resize(0);
    std::uint32_t size = 0, at = 0;
    // If the length or position can't be had, or the position is past the end (size - at would
    // wrap), both become 0 and the loop finds the end by reading.
    if (!file_.size(size).ok() || !file_.position(at).ok() || at > size) size = at = 0;
    // One read of what the file holds; more only when it grew meanwhile.
    std::size_t want = std::max<std::size_t>(size - at + 1, kBufferSize);
    // A read that returns less than asked for marks the end, hence the one extra byte: with
    // 100,000 bytes left and a smaller kBufferSize, 100,001 are asked for, 100,000 come, and no
    // second read is needed.
    for (;;) {
        const std::size_t old = into.size();
        into.resize(old + want);
        std::size_t got = 0;
        const platform::Status status = file_.read(into.chars() + old, want, got);
        into.resize(old + got);
        if (!status.ok()) fail(status.dosError());
        if (got < want) break;
        want = std::max<std::size_t>(want, 64 * 1024);
    }
}

std::string_view TextFile::readWhole(platform::PageBuffer& into) {
    if (!isOpen()) fail(kFileNotOpen);
    if (writing_) fail(kNotOpenForInput);
    if (const platform::Status status = file_.seek(0); !status.ok()) fail(status.dosError());
    readRest(into);
    return {into.chars(), into.size()};
}

TextLineReader& TextFile::reader() {
    loadForReading();
    // Made only when lines are asked for: a reader first looks through all the
    // bytes for a Ctrl-Z, which data() has no use for.
    if (!reader_) reader_.emplace(std::string_view(data_.chars(), data_.size()));
    return *reader_;
}

std::string TextFile::readLine() {
    std::string line;
    reader().next(line);
    return line;
}

bool TextFile::atEnd() {
    return reader().atEnd();
}

std::string_view TextFile::data() {
    loadForReading();
    return {data_.chars(), data_.size()};
}

void TextFile::writeAll(std::string_view text) {
    if (!isOpen()) fail(kFileNotOpen);
    if (!writing_) fail(kNotOpenForOutput);
    // Text still buffered was written earlier and must come first in the file.
    flush();
    std::size_t put = 0;
    if (const platform::Status status = file_.write(text.data(), text.size(), put); !status.ok())
        fail(status.dosError());
    if (put < text.size()) fail(kDiskWriteError);
}

void TextFile::write(std::string_view text) {
    if (!isOpen()) fail(kFileNotOpen);
    if (!writing_) fail(kNotOpenForOutput);
    while (!text.empty()) {
        const std::size_t room = kBufferSize - buffer_.size();
        const std::size_t take = std::min(room, text.size());
        buffer_.append(text.substr(0, take));
        text.remove_prefix(take);
        // Flushing as soon as the buffer is full keeps room above 0 on the next pass, so the loop
        // always advances.
        if (buffer_.size() == kBufferSize) flush();
    }
}

void TextFile::writeLine(std::string_view text) {
    write(text);
    write("\r\n");
}

void TextFile::flush() {
    if (!isOpen()) fail(kFileNotOpen);
    if (!writing_ || buffer_.empty()) return;
    const std::size_t size = buffer_.size();
    std::size_t put = 0;
    const platform::Status status = file_.write(buffer_.data(), size, put);
    // Emptied before the result is checked, so a later flush can't write the same bytes twice.
    buffer_.clear();
    if (!status.ok()) fail(status.dosError());
    if (put < size) fail(kDiskWriteError);
}

// The view points into `bytes` and is shorter than `length` when the file ends first.
std::string_view TextFile::readAt(std::uint32_t offset, std::size_t length,
                                  platform::PageBuffer& bytes) {
    if (!isOpen()) fail(kFileNotOpen);
    if (writing_) fail(kNotOpenForInput);
    if (const platform::Status status = file_.seek(offset); !status.ok()) fail(status.dosError());
    bytes.resize(0);  // nothing of the last read is kept when the room grows
    bytes.resize(length);
    std::size_t got = 0;
    if (const platform::Status status = file_.read(bytes.chars(), length, got); !status.ok())
        fail(status.dosError());
    bytes.resize(got);
    return {bytes.chars(), got};
}

void TextFile::seek(std::uint32_t offset) {
    if (!isOpen()) fail(kFileNotOpen);
    flush();
    if (const platform::Status status = file_.seek(offset); !status.ok()) fail(status.dosError());
}

void TextFile::writeAt(std::uint32_t offset, std::string_view text) {
    seek(offset);
    writeAll(text);
}

void TextFile::cutRest() {
    // The cut falls at the file position, which is right only once buffered text is out: 300 bytes
    // written over an old 500 leave 300.
    flush();
    if (const platform::Status status = file_.truncate(); !status.ok()) fail(status.dosError());
}

void TextFile::sync() {
    flush();
    if (const platform::Status status = file_.sync(); !status.ok()) fail(status.dosError());
}

void TextFile::close() {
    if (!isOpen()) fail(kFileNotOpen);
    if (writing_) flush();
    // The reader goes before data_, whose bytes it views.
    reader_.reset();
    data_ = {};
    loaded_ = false;
    if (const platform::Status status = file_.close(); !status.ok()) fail(status.dosError());
}

}  // namespace zentar::support
