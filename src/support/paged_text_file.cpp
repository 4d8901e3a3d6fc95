#include "support/paged_text_file.hpp"

#include <algorithm>
#include <utility>

#include "platform/dos_mode.hpp"
#include "support/locked_region.hpp"
#include "support/shared_files.hpp"
#include "support/text_lines.hpp"

namespace zentar::support {

namespace {

// Bytes of the file just before the next line that a fetch checks are still
// there: the file changed around that point when they are not.
constexpr std::size_t kCheckedBytes = 64;

// The last kCheckedBytes (or fewer, at the start) of `earlier` then `read`.
std::string checkedBytes(std::string_view earlier, std::string_view read) {
    if (read.size() >= kCheckedBytes) return std::string(read.substr(read.size() - kCheckedBytes));
    const std::size_t kept = std::min(earlier.size(), kCheckedBytes - read.size());
    return std::string(earlier.substr(earlier.size() - kept)) + std::string(read);
}

}  // namespace

PagedTextFile::PagedTextFile(FileAccess& files, std::string name, std::string_view openFailure,
                             std::string_view lockFailure, std::size_t blockBytes)
    : files_(files),
      name_(std::move(name)),
      openFailure_(openFailure),
      lockFailure_(lockFailure),
      blockBytes_(std::max<std::size_t>(blockBytes, 1)) {}

bool PagedTextFile::atEnd() {
    if (lines_.empty() && !end_) fetch();
    return lines_.empty();
}

std::string PagedTextFile::readLine() {
    if (atEnd()) return {};
    std::string line = std::move(lines_.front().text);
    lines_.pop_front();
    return line;
}

void PagedTextFile::restartPage() {
    if (!lines_.empty()) {
        goBackTo(lines_.front());
        lines_.clear();
    }
    end_ = false;
}

void PagedTextFile::goBackTo(const Line& line) {
    offset_ = line.start;
    linesBefore_ = line.number;
    before_ = line.before;
}

// Reads the block at the next line and takes the whole lines in it. In a file
// that changed around the next line, that line is looked for afresh from the
// start, a block at a time.
void PagedTextFile::fetch() {
    RecordFile file;
    if (!openRecordFileShared(files_, file, name_, 1, platform::kAccessRead, platform::kDenyNone)
             .ok())
        dataFileError(files_, openFailure_);
    LockedRegion lock(files_, file, 0, kWholeTextFile, lockFailure_);
    if (!readNext(file, true)) {
        const std::uint64_t wanted = linesBefore_;
        offset_ = 0;
        linesBefore_ = 0;
        before_.clear();
        do {
            readNext(file, false);
            while (!lines_.empty() && lines_.front().number < wanted)
                lines_.pop_front();
        } while (lines_.empty() && !end_);
    }
    lock.unlock();
    file.close();
}

// Reads from just before the next line (its checked bytes, then the line on) and
// appends the whole lines found to lines_, growing the read until one is whole or
// the file ends. False, with nothing taken, when `check` finds the checked bytes
// changed.
bool PagedTextFile::readNext(RecordFile& file, bool check) {
    for (std::size_t size = blockBytes_ + before_.size();; size *= 2) {
        block_.resize(size);
        file.seek(offset_ - static_cast<std::uint32_t>(before_.size()));
        const std::size_t got = file.readBlock(block_.span());
        const std::string_view bytes(block_.chars(), got);
        if (check && !bytes.starts_with(before_)) return false;
        const bool fileEnd = got < size;
        if (takeLines(bytes.substr(std::min(before_.size(), got)), fileEnd) || fileEnd) return true;
    }
}

// Takes the whole lines at the start of `bytes`, which begin at offset_;
// `fileEnd`: they run to the end of the file. False when not one line was whole.
bool PagedTextFile::takeLines(std::string_view bytes, bool fileEnd) {
    if (const std::size_t z = bytes.find(kCtrlZ); z != std::string_view::npos) {
        bytes = bytes.substr(0, z);
        fileEnd = true;
    }
    const std::string blockBefore = before_;
    const std::uint32_t blockStart = offset_;
    TextLineReader reader(bytes);
    bool took = false;
    std::string text;
    while (!reader.atEnd()) {
        reader.next(text);
        const std::size_t to = reader.position();
        // A line is whole once its end is read: an LF, or a CR and the byte after
        // it (which may be the LF of the same line end).
        if (!fileEnd && to == bytes.size() && bytes[to - 1] != '\n') break;
        lines_.push_back({std::move(text), offset_, linesBefore_, before_});
        offset_ = blockStart + static_cast<std::uint32_t>(to);
        ++linesBefore_;
        before_ = checkedBytes(blockBefore, bytes.substr(0, to));
        took = true;
    }
    if (fileEnd && reader.atEnd()) end_ = true;
    return took;
}

}  // namespace zentar::support
