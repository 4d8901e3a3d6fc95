/*
 * Reads and writes fixed-size records through a DosFile and turns a failed status into a run-time
 * error that names the file, so callers of the I/O methods have no result to check. Only lock and
 * unlock hand the status back. attach() has to come first, as it sets the record size by which the
 * other methods convert between records and bytes. Seeks, reads and writes share the file's one
 * position.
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

// Size 0 is refused because size(), position() and readBlock() divide by it; the check comes
// first, so a refused call leaves the object unchanged.
void RecordFile::attach(platform::DosFile file, std::string_view name, std::uint16_t recordSize) {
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
    if (const platform::Status status = file_.size(bytes); !status.ok()) fail(status.dosError());
    // Rounds down, so a cut-off last record is not counted: 250 bytes in records of 100 give 2.
    return bytes / recordSize_;
}

std::uint32_t RecordFile::byteSize() {
    requireOpen();
    std::uint32_t bytes = 0;
    if (const platform::Status status = file_.size(bytes); !status.ok()) fail(status.dosError());
    return bytes;
}

std::uint32_t RecordFile::position() {
    requireOpen();
    std::uint32_t bytes = 0;
    if (const platform::Status status = file_.position(bytes); !status.ok())
        fail(status.dosError());
    return bytes / recordSize_;
}

// Records count from 0, so record 3 of 100 bytes starts at byte 300. The product is 32 bits wide
// and has to fit.
void RecordFile::seek(std::uint32_t record) {
    requireOpen();
    if (const platform::Status status =
            file_.seek(record * static_cast<std::uint32_t>(recordSize_));
        !status.ok())
        fail(status.dosError());
}

void RecordFile::read(std::span<std::uint8_t> record) {
    if (record.size() < recordSize_) throw std::invalid_argument("record buffer too small");
    requireOpen();
    std::size_t got = 0;
    if (const platform::Status status = file_.read(record.data(), recordSize_, got); !status.ok())
        fail(status.dosError());
    // One record must arrive whole: here a short read is an error, while readBlock() takes it as
    // the end of the file.
    if (got < recordSize_) fail(kDiskReadError);
}

void RecordFile::write(std::span<const std::uint8_t> record) {
    if (record.size() < recordSize_) throw std::invalid_argument("record buffer too small");
    // Going through writeBlock() gives a single record the same reservation and undoing; buffer
    // bytes past the record size are not written.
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
    const std::size_t wanted = buffer.size() / recordSize_ * recordSize_;
    std::size_t got = 0;
    if (const platform::Status status = file_.read(buffer.data(), wanted, got); !status.ok())
        fail(status.dosError());
    // With records of 100 bytes, a read that gets 230 has 30 left over: the position moves back 30
    // and 2 is returned, so the next read or write starts on a record boundary. The 30 bytes stay
    // in the buffer, past the records counted.
    if (const std::size_t partial = got % recordSize_; partial != 0) {
        // A record cut short by the end of the file is not read: step back over it.
        std::uint32_t at = 0;
        if (const platform::Status status = file_.position(at); !status.ok())
            fail(status.dosError());
        if (const platform::Status status = file_.seek(at - static_cast<std::uint32_t>(partial));
            !status.ok())
            fail(status.dosError());
    }
    return got / recordSize_;
}

void RecordFile::writeBlock(std::span<const std::uint8_t> records) {
    requireOpen();
    std::uint32_t at = 0;
    std::uint32_t oldSize = 0;
    if (const platform::Status status = file_.position(at); !status.ok()) fail(status.dosError());
    if (const platform::Status status = file_.size(oldSize); !status.ok()) fail(status.dosError());
    // Writing 200 bytes at 300 in a file of 400 ends at 500, so room up to 500 is reserved before
    // any old byte is overwritten. A write that ends within the old size needs no reservation.
    const std::uint64_t end = std::uint64_t{at} + records.size();
    const bool grows = end > oldSize;
    if (grows) {
        if (const platform::Status status = file_.reserve(static_cast<std::uint32_t>(end));
            !status.ok())
            fail(status.dosError());
    }
    std::size_t put = 0;
    const platform::Status status = file_.write(records.data(), records.size(), put);
    if (status.ok() && put == records.size()) return;
    // Takes back only the growth: the file returns to its old size, but old bytes already
    // overwritten stay changed. The result of the cut is ignored so that the write's own error is
    // the one reported.
    if (grows && file_.seek(oldSize).ok()) file_.truncate();
    fail(status.ok() ? kDiskWriteError : status.dosError());
}

platform::Status RecordFile::lock(std::uint32_t offset, std::uint32_t length) {
    return file_.lock(offset, length);
}

platform::Status RecordFile::unlock(std::uint32_t offset, std::uint32_t length) {
    return file_.unlock(offset, length);
}

void RecordFile::reserve(std::uint32_t bytes) {
    requireOpen();
    if (const platform::Status status = file_.reserve(bytes); !status.ok()) fail(status.dosError());
}

void RecordFile::sync() {
    requireOpen();
    if (const platform::Status status = file_.sync(); !status.ok()) fail(status.dosError());
}

void RecordFile::syncEntry() {
    requireOpen();
    if (const platform::Status status = file_.syncEntry(); !status.ok()) fail(status.dosError());
}

// Cuts at the current position, so the order of calls matters: copyFile() calls it right after
// writeBlock(), when the position is at the end of the new bytes.
void RecordFile::truncate() {
    requireOpen();
    if (const platform::Status status = file_.truncate(); !status.ok()) fail(status.dosError());
}

// Closing a file that is not open is a run-time error too, so close() is called once per open.
void RecordFile::close() {
    requireOpen();
    if (const platform::Status status = file_.close(); !status.ok()) fail(status.dosError());
}

}  // namespace zentar::support
