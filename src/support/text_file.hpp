#pragma once
// A text file opened through the shared opens (shared_files.hpp), either for
// reading or for writing.
//
// Reading splits the file into lines with TextLineReader: CR LF, CR or LF ends a
// line, Ctrl-Z ends the data, a line is cut to 255 characters and the rest of it
// skipped; past the end lines read as empty. The bytes are read from the current
// position when the first line is asked for (all of them, in as few reads as the
// file's size allows), so a caller that locks the file before reading sees it
// whole; data() gives them as read. They are read into a page-aligned buffer
// (platform/page_buffer.hpp), which the kernel fills at the memory's speed and
// which nothing writes before the read.
//
// Writing goes through a 128-byte buffer that is written out when it is full, by
// flush() (which unlockTextFile calls, so a locked region is complete when the lock
// goes) and by close(). Lines end with CR LF; close() writes no Ctrl-Z. writeAll
// writes a whole text (a file built in memory) in one write, past the buffer.
//
// A failed read or write ends the program as a run-time I/O error (the DOS error
// number; 101 for a full disk, 103 when not open, 104 reading a file open for
// writing, 105 writing a file open for reading). Destroying an open TextFile
// closes it without writing out its buffer, as a program that ends without
// closing a file loses the unwritten rest.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos_file.hpp"
#include "platform/page_buffer.hpp"
#include "support/text_lines.hpp"

namespace zentar::support {

class TextFile {
  public:
    static constexpr std::size_t kBufferSize = 128;

    TextFile() = default;

    bool isOpen() const { return file_.isOpen(); }
    bool isReading() const { return isOpen() && !writing_; }
    bool isWriting() const { return isOpen() && writing_; }
    const std::string& name() const { return name_; }
    // The DOS handle the lock operations take; kNoHandle when closed.
    platform::DosHandle handle() const { return file_.handle(); }

    // Take over an open file (the shared opens do this).
    void attachForReading(platform::DosFile file, std::string_view name);
    void attachForWriting(platform::DosFile file, std::string_view name);

    // The next line, without its line end; empty past the end.
    std::string readLine();
    // True when no line is left (end of the bytes, or Ctrl-Z).
    bool atEnd();
    // Every byte from the open position to the end of the file.
    std::string_view data();
    // Every byte of the file from its start, read now into `into` (whose room
    // serves the next read), past the line reading: for a file read more than
    // once. The view lasts as long as `into` is not changed.
    std::string_view readWhole(platform::PageBuffer& into);

    void write(std::string_view text);
    // `text`, then CR LF.
    void writeLine(std::string_view text = {});
    // Writes the buffered text out, then `text` in one write.
    void writeAll(std::string_view text);
    // Writes the buffered text out now.
    void flush();
    // Writes the buffered text out and cuts the file where the writing stands.
    void cutRest();
    // Writes the buffered text out and puts the file's bytes on the disk
    // (DosFile::sync).
    void sync();

    // Reads `length` bytes from `offset` (fewer at the end of the file), past
    // the line reading: for a file whose layout is known. They go into `bytes`,
    // whose room is kept for the next read; gives them.
    std::string_view readAt(std::uint32_t offset, std::size_t length, platform::PageBuffer& bytes);
    // Writes the buffered text out, then `text` at `offset`; the writing goes on
    // after it.
    void writeAt(std::uint32_t offset, std::string_view text);
    // Moves the writing to `offset` (the buffered text written out first).
    void seek(std::uint32_t offset);

    // Byte-range lock of the open file, as RecordFile's: the open knows its
    // access, so the kernel is not asked for it.
    [[nodiscard]] platform::Status lock(std::uint32_t offset, std::uint32_t length) {
        return file_.lock(offset, length);
    }

    // Writes the buffer out (when writing) and closes.
    void close();

  private:
    [[noreturn]] void fail(int dosError) const;
    void loadForReading();
    // Reads from the current position to the end into `into`.
    void readRest(platform::PageBuffer& into);
    TextLineReader& reader();

    platform::DosFile file_;
    std::string name_;
    bool writing_ = false;
    // Reading: the bytes from the open position on, once loaded (on the heap, so
    // that the reader's view of them survives a move), and the reader over them.
    platform::PageBuffer data_;
    bool loaded_ = false;
    std::optional<TextLineReader> reader_;
    std::string buffer_;  // writing: text not yet written out
};

}  // namespace zentar::support
