#pragma once
// A shared text file read a block of lines at a time, for a screen that shows a
// long file page by page: what it holds in memory follows the page shown, not
// the file's size.
//
// Each fetch opens the file (reading, others may read and write it), locks it
// whole, reads one block from where the lines read so far end, and lets the lock
// and the file go again before the lines are handed out, so that no other node
// waits for a caller who reads a page. restartPage() drops the lines read ahead,
// so that the next page is read from the file as it is then. Should the file have
// changed around that point meanwhile (the bytes before it are not what they
// were), it goes on at the same line of the file as it is now. The lines are
// what reading the whole file would make of them (text_lines.hpp); past the last,
// lines read as empty.
//
// A fetch that cannot open the file, or lock it, ends the call with the given
// line (dataFileError).

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "platform/page_buffer.hpp"
#include "support/file_access.hpp"
#include "support/record_file.hpp"

namespace zentar::support {

class PagedTextFile {
  public:
    static constexpr std::size_t kBlockBytes = 16 * 1024;

    // Nothing is read until the first line is asked for. `blockBytes` (REQUIRES:
    // > 0) is the size of a fetch's first read; a line longer than it is read
    // with a larger one.
    PagedTextFile(FileAccess& files, std::string name, std::string_view openFailure,
                  std::string_view lockFailure, std::size_t blockBytes = kBlockBytes);

    // True when no line is left (end of the bytes, or Ctrl-Z).
    bool atEnd();
    // The next line, without its line end; empty past the end.
    std::string readLine();
    // Drops the lines read ahead: the next line is read afresh.
    void restartPage();

  private:
    // A line read ahead and where it stands in the file: what restartPage needs
    // to read it again.
    struct Line {
        std::string text;
        std::uint32_t start = 0;   // its first byte
        std::uint64_t number = 0;  // lines before it
        std::string before;        // the bytes just before it
    };

    void goBackTo(const Line& line);
    void fetch();
    bool readNext(RecordFile& file, bool check);
    bool takeLines(std::string_view bytes, bool fileEnd);

    FileAccess& files_;
    std::string name_;
    std::string openFailure_, lockFailure_;
    std::size_t blockBytes_;
    std::deque<Line> lines_;
    bool end_ = false;
    std::uint32_t offset_ = 0;       // where the next line not yet read starts
    std::uint64_t linesBefore_ = 0;  // lines of the file before it
    std::string before_;             // the bytes just before it, as read
    platform::PageBuffer block_;
};

}  // namespace zentar::support
