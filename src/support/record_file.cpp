/*
 * Puts record-based reading and writing on top of a platform::DosFile by turning record numbers
 * into byte offsets and back. attach must come first; after it, reads, writes and seeks share the
 * DosFile's one position. DOS errors go through fail, which throws with the file's name, so
 * callers have no result to check; lock and unlock hand theirs back instead.
 */
#include "support/record_file.hpp"

#include <stdexcept>

#include "platform/dos_errors.hpp"
#include "support/program_end.hpp"

namespace zentar::support {

namespace {
using platform::kDiskReadError;
using platform::kDiskWriteError;
using platform::kFileNotOpen;
}  // namespace

void RecordFile::attach(platform::DosFile file, std::string_view name, std::uint16_t recordSize) {
    // Checked before anything is taken over, because size, position and readBlock divide by the
    // record size.
    if (recordSize == 0) throw std::invalid_argument("record size 0");
    file_ = std::move(file);
    name_ = std::string(name);
    recordSize_ = recordSize;
}

void RecordFile::fail(int dosError) const {
    runTimeError(dosError, name_);
}

void RecordFile::requireOpen() const {
    if (!isOpen()) fail(kFileNotOpen);
}

std::uint32_t RecordFile::size() {
    requireOpen();
    std::uint32_t bytes = 0;
    if (const int error = file_.size(bytes); error != 0) fail(error);
    // Rounds down: 250 bytes in records of 100 count as 2.
    return bytes / recordSize_;
}

std::uint32_t RecordFile::byteSize() {
    requireOpen();
    std::uint32_t bytes = 0;
    if (const int error = file_.size(bytes); error != 0) fail(error);
    return bytes;
}

std::uint32_t RecordFile::position() {
    requireOpen();
    std::uint32_t bytes = 0;
    if (const int error = file_.position(bytes); error != 0) fail(error);
    return bytes / recordSize_;
}

void RecordFile::seek(std::uint32_t record) {
    requireOpen();
    if (const int error = file_.seek(record * static_cast<std::uint32_t>(recordSize_)); error != 0)
        fail(error);
}

void RecordFile::read(std::span<std::uint8_t> record) {
    if (record.size() < recordSize_) throw std::invalid_argument("record buffer too small");
    requireOpen();
    std::size_t got = 0;
    if (const int error = file_.read(record.data(), recordSize_, got); error != 0) fail(error);
    // A short read is an error here, even at the very end of the file; readBlock just returns a
    // smaller count.
    if (got < recordSize_) fail(kDiskReadError);
}

void RecordFile::write(std::span<const std::uint8_t> record) {
    if (record.size() < recordSize_) throw std::invalid_argument("record buffer too small");
    writeBlock(record.first(recordSize_));
}

void RecordFile::readRecord(std::uint32_t n, std::span<std::uint8_t> record) {
    seek(n);
    read(record);
}

void RecordFile::writeRecord(std::uint32_t n, std::span<const std::uint8_t> record) {
    seek(n);
    write(record);
}

std::size_t RecordFile::readBlock(std::span<std::uint8_t> buffer) {
    requireOpen();
    // Only whole records are asked for: a buffer of 250 bytes with records of 100 reads 200.
    const std::size_t wanted = buffer.size() / recordSize_ * recordSize_;
    std::size_t got = 0;
    if (const int error = file_.read(buffer.data(), wanted, got); error != 0) fail(error);
    // With records of 100, getting 130 bytes leaves a partial of 30: the position moves back by 30
    // to a record boundary and 1 is returned.
    if (const std::size_t partial = got % recordSize_; partial != 0) {
        // A record cut short by the end of the file is not read: step back over it.
        std::uint32_t at = 0;
        file_.position(at);
        file_.seek(at - static_cast<std::uint32_t>(partial));
    }
    return got / recordSize_;
}

void RecordFile::writeBlock(std::span<const std::uint8_t> records) {
    requireOpen();
    std::uint32_t at = 0;
    std::uint32_t oldSize = 0;
    if (const int error = file_.position(at); error != 0) fail(error);
    if (const int error = file_.size(oldSize); error != 0) fail(error);
    const std::uint64_t end = std::uint64_t{at} + records.size();
    // Writing 200 bytes at 900 in a file of 1000 ends at 1100, so it grows and room is reserved
    // first; at 700 it ends at 900 and needs none.
    const bool grows = end > oldSize;
    if (grows) {
        if (const int error = file_.reserve(static_cast<std::uint32_t>(end)); error != 0)
            fail(error);
    }
    std::size_t put = 0;
    const int error = file_.write(records.data(), records.size(), put);
    // A write may also stop short without an error number; that is reported below as
    // kDiskWriteError.
    if (error == 0 && put == records.size()) return;
    // truncate cuts at the current position, hence the seek to the old end first. Old bytes
    // already overwritten are not restored.
    if (grows && file_.seek(oldSize) == 0) file_.truncate();
    fail(error != 0 ? error : kDiskWriteError);
}

// Returns the error instead of ending the program, so that the retry loops in shared_files.cpp can
// try again.
int RecordFile::lock(std::uint32_t offset, std::uint32_t length) {
    return file_.lock(offset, length);
}

int RecordFile::unlock(std::uint32_t offset, std::uint32_t length) {
    return file_.unlock(offset, length);
}

void RecordFile::reserve(std::uint32_t bytes) {
    requireOpen();
    if (const int error = file_.reserve(bytes); error != 0) fail(error);
}

void RecordFile::sync() {
    requireOpen();
    if (const int error = file_.sync(); error != 0) fail(error);
}

void RecordFile::syncEntry() {
    requireOpen();
    if (const int error = file_.syncEntry(); error != 0) fail(error);
}

void RecordFile::truncate() {
    requireOpen();
    if (const int error = file_.truncate(); error != 0) fail(error);
}

void RecordFile::close() {
    // Closing a file that is not open ends the program, which is why openShared asks isOpen first.
    requireOpen();
    if (const int error = file_.close(); error != 0) fail(error);
}

}  // namespace zentar::support
