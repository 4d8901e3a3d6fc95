#pragma once
// A file of fixed-size records, opened through the shared opens (shared_files.hpp).
// Reads and writes are whole records at the current record position. A failure of
// any of them ends the program as a run-time I/O error with the DOS error number
// (100 for a record cut short by the end of the file, 101 for a full disk, 103 when
// the file is not open), as a DOS program's checked I/O would.
//
// A write that the disk refuses never leaves the file longer than it was with
// part of the new bytes: the space for the bytes past the end is set aside before
// anything is written (a full disk then writes nothing), and should a write fail
// later all the same (an I/O error) the file is cut back to its old length before
// the error ends the program.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/dos_file.hpp"

namespace zentar::support {

class RecordFile {
  public:
    RecordFile() = default;

    bool isOpen() const { return file_.isOpen(); }
    const std::string& name() const { return name_; }
    std::uint16_t recordSize() const { return recordSize_; }
    // The DOS handle the lock operations take; kNoHandle when closed.
    platform::DosHandle handle() const { return file_.handle(); }

    // Takes over an open file with records of `recordSize` bytes (the shared
    // opens do this). REQUIRES: recordSize >= 1 (else a program fault: a
    // std::logic_error).
    void attach(platform::DosFile file, std::string_view name, std::uint16_t recordSize);

    // Number of whole records in the file.
    std::uint32_t size();
    // Length of the file in bytes (a record cut short at the end counts here).
    std::uint32_t byteSize();
    // Current record number.
    std::uint32_t position();
    void seek(std::uint32_t record);

    // Reads the record at the current position into the first recordSize() bytes
    // of `record` and moves on by one. REQUIRES: record.size() >= recordSize()
    // (else a std::logic_error), for write as well.
    void read(std::span<std::uint8_t> record);
    // Writes the first recordSize() bytes of `record` at the current position.
    void write(std::span<const std::uint8_t> record);
    void readRecord(std::uint32_t n, std::span<std::uint8_t> record);
    void writeRecord(std::uint32_t n, std::span<const std::uint8_t> record);

    // Reads as many whole records as fit into `buffer` and the file still holds;
    // returns how many were read (0 at the end of the file).
    std::size_t readBlock(std::span<std::uint8_t> buffer);
    // Writes `records` (a whole number of records).
    void writeBlock(std::span<const std::uint8_t> records);

    // Byte-range lock and unlock of the open file: ok or the DOS error (33 when
    // another open holds any of the bytes), as platform::lockRegionOf.
    [[nodiscard]] platform::Status lock(std::uint32_t offset, std::uint32_t length);
    platform::Status unlock(std::uint32_t offset, std::uint32_t length);

    // Cuts the file at the current position.
    void truncate();
    // Makes sure the first `bytes` bytes can be written without the disk running
    // out of room (DosFile::reserve); a full disk ends the program with 101.
    void reserve(std::uint32_t bytes);
    // Puts what was written on the disk (DosFile::sync); syncEntry the directory
    // entry naming the file (DosFile::syncEntry). An error ends the program as a
    // run-time I/O error.
    void sync();
    void syncEntry();
    void close();

  private:
    [[noreturn]] void fail(int dosError) const;
    void requireOpen() const;

    platform::DosFile file_;
    std::string name_;
    std::uint16_t recordSize_ = 1;
};

}  // namespace zentar::support
