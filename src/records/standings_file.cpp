#include "records/standings_file.hpp"

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/dos_errors.hpp"
#include "platform/dos_file.hpp"
#include "platform/dos_mode.hpp"
#include "platform/file_stamp.hpp"
#include "platform/page_buffer.hpp"
#include "records/day_number.hpp"
#include "records/standings_change.hpp"
#include "records/standings_journal.hpp"
#include "records/standings_merge.hpp"
#include "support/file_copy.hpp"
#include "support/file_exists.hpp"
#include "support/locked_region.hpp"
#include "support/program_end.hpp"
#include "support/shared_files.hpp"
#include "support/text_file.hpp"
#include "support/text_helpers.hpp"
#include "support/text_lines.hpp"

namespace zentar::records {
namespace {

using support::FileAccess;
using support::TextFile;

// The first line of a bulletin after the header that readLeader looks at.
constexpr int kLeaderLines = 9;

// A text file opened and locked whole, the lock held by its guard. close()
// releases the lock (buffered text written out first) and then closes the file;
// one abandoned on the way to the program's end is released and closed as it
// stands.
struct LockedText {
    TextFile file;
    std::optional<support::LockedRegion> lock;

    bool isOpen() const { return file.isOpen(); }
    void close() {
        if (lock) lock->unlock();
        lock.reset();
        file.close();
    }
};

// How openLocked opens: `create` makes the file empty for writing, `read` opens
// an existing one for reading, `rewrite` opens a temporary to be written over
// (created when missing), whose old bytes stay until its writer cuts them.
enum class OpenFor { create, read, rewrite };

// Opens `name` as `how` says and locks it whole, or fails with the messages
// given.
void openLocked(FileAccess& files, LockedText& out, OpenFor how, const std::string& name,
                std::string_view openFailure, std::string_view lockFailure) {
    const platform::Status opened =
        how == OpenFor::create
            ? support::createTextShared(files, out.file, name, platform::kAccessWrite,
                                        platform::kDenyNone)
        : how == OpenFor::read
            ? support::openTextShared(files, out.file, name, platform::kAccessRead,
                                      platform::kDenyNone)
            : support::rewriteTextShared(files, out.file, name, platform::kAccessWrite,
                                         platform::kDenyNone);
    if (!opened.ok()) support::dataFileError(files, openFailure);
    out.lock.emplace(files, out.file, lockFailure);
}

// Makes a temporary opened for rewriting hold exactly `bytes`, on the disk:
// once the copy mark names it, a power cut must find it whole.
void writeTemporary(TextFile& file, std::string_view bytes) {
    file.writeAll(bytes);
    file.cutRest();
    file.sync();
}

// Every line of the file, or the first `most` of them.
std::vector<std::string> readLines(TextFile& file, std::size_t most = SIZE_MAX) {
    std::vector<std::string> lines;
    while (lines.size() < most && !file.atEnd())
        lines.push_back(file.readLine());
    return lines;
}

// True when `name` could be written (or created) now: a write-protected
// bulletin is found before anything is replaced.
bool writable(const std::string& name) {
    const platform::Status status =
        platform::probeOpen(name, platform::kAccessWrite | platform::kDenyNone);
    return status.ok() || status.dosError() == platform::kDosFileNotFound;
}

// Whether `name` exists now (an open of it would find it).
bool exists(const std::string& name) {
    return platform::probeOpen(name, platform::kAccessRead | platform::kDenyNone).dosError() !=
           platform::kDosFileNotFound;
}

std::uint32_t size32(std::uint64_t size) {
    // Files past 4 GiB are refused by the shapes; a journal names no larger offset.
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(size, 0xFFFF'FFFFu));
}

// Where writeRange finds the bytes it writes: `length` of them, given by
// `bytesAt(from, count)` (the `count` bytes from `from`) a block of at most
// `block` bytes at a time.
struct RangeBytes {
    std::uint64_t length = 0;
    std::size_t block = 0;
    std::function<std::string_view(std::uint64_t from, std::size_t count)> bytesAt;
};

// Puts the range's bytes at `offset` of the bulletin `name` and makes it
// `newSize` bytes long, on the disk; the bulletin is held for itself while it
// changes (deny all, the written bytes locked), as a copy holds it. Room for a
// longer file is reserved first. A bulletin that cannot be opened ends the call:
// whoever asked for the write keeps its journal for the next lock. Gives the
// bulletin's stamp as written.
std::optional<platform::FileStamp> writeRange(FileAccess& files, const std::string& name,
                                              std::uint64_t offset, std::uint64_t newSize,
                                              const RangeBytes& range) {
    support::RecordFile to;
    if (!support::openOrCreateRecordFileShared(files, to, name, 1, platform::kAccessWrite,
                                               platform::kDenyAll)
             .ok())
        support::dataFileError(files, "unable to locate destination");
    std::optional<support::LockedRegion> lock;
    if (range.length != 0)
        lock.emplace(files, to, size32(offset), size32(range.length),
                     "error reading destination file");
    to.reserve(size32(newSize));
    to.seek(size32(offset));
    for (std::uint64_t from = 0; from < range.length;) {
        const auto count =
            static_cast<std::size_t>(std::min<std::uint64_t>(range.block, range.length - from));
        const std::string_view bytes = range.bytesAt(from, count);
        to.writeBlock({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
        from += count;
    }
    if (range.length == 0) to.writeBlock({});
    to.seek(size32(newSize));
    to.truncate();
    to.sync();
    std::optional<platform::FileStamp> stamp = platform::fileStamp(to.handle());
    if (lock) lock->unlock();
    to.close();
    return stamp;
}

// The same with the bytes in memory, written in one write.
std::optional<platform::FileStamp> writeRange(FileAccess& files, const std::string& name,
                                              std::uint64_t offset, std::uint64_t newSize,
                                              std::string_view bytes) {
    return writeRange(files, name, offset, newSize,
                      {bytes.size(), bytes.size(), [bytes](std::uint64_t from, std::size_t count) {
                           return bytes.substr(static_cast<std::size_t>(from), count);
                       }});
}

const std::string& bulletinOf(const StandingsFileNames& names, BulletinForm form) {
    return form == BulletinForm::ascii ? names.ascii : names.ansi;
}

// Writes both bulletins whole, through a journal of both (they are small: first
// bulletins, a clear), the ASCII one first, each created, locked, written in one
// write, synced, unlocked and closed; the directory synced when either was
// created. The state left names both, with temporaries that do not match them.
void writeBulletins(FileAccess& files, const StandingsLock& held, const StandingsFileNames& names,
                    const StandingsData& data) {
    if (!writable(names.ascii))
        support::dataFileError(files, "Error opening file: ASCII bulletin!");
    if (!writable(names.ansi)) support::dataFileError(files, "Error opening file: ANSI bulletin!");
    const bool created = !exists(names.ascii) || !exists(names.ansi);
    JournalFrame journal(data.ascii.size() + data.ansi.size());
    for (const auto& [form, bytes] :
         {std::pair{BulletinForm::ascii, &data.ascii}, std::pair{BulletinForm::ansi, &data.ansi}}) {
        journal.addPiece(form, 0, bytes->size(), bytes->size());
        journal.bytes() += *bytes;
    }
    held.writeJournal(journal.finish());

    StandingsState state;
    state.bootId = platform::bootId();
    const auto write = [&](const std::string& name, const std::string& bytes,
                           std::string_view openFailure, std::string_view lockFailure,
                           platform::FileStamp& stamp) {
        LockedText text;
        openLocked(files, text, OpenFor::create, name, openFailure, lockFailure);
        text.file.writeAll(bytes);
        text.file.sync();
        stamp = platform::fileStamp(text.file.handle()).value_or(platform::FileStamp{});
        text.close();
    };
    write(names.ascii, data.ascii, "Error opening file: ASCII bulletin!",
          "write error: ASCII bulletin!", state.ascii);
    write(names.ansi, data.ansi, "Error opening file: ANSI bulletin!",
          "write error: ANSI bulletin!", state.ansi);
    if (created) held.syncDirectory();
    const auto asciiShape = bulletinShape(data.ascii, BulletinForm::ascii);
    const auto ansiShape = bulletinShape(data.ansi, BulletinForm::ansi);
    if (!asciiShape || !ansiShape) {
        held.finishUpdate(std::nullopt);
        return;
    }
    state.asciiShape = *asciiShape;
    state.ansiShape = *ansiShape;
    held.finishUpdate(state);
}

// Copies both temporaries onto the bulletins under the copy mark, or neither
// when either bulletin cannot be written. A copy that cannot open its files ends
// the call with the mark kept. `written`, when given, holds the bytes just
// written to the temporaries; `state`, when given, is completed with the
// bulletins' stamps and left in the lock file.
void copyTemporaries(FileAccess& files, const StandingsLock& held, const StandingsFileNames& names,
                     std::uint32_t asciiSize, std::uint32_t ansiSize, bool entriesNew,
                     const StandingsData* written = nullptr,
                     std::optional<StandingsState> state = std::nullopt) {
    if (!writable(names.ascii) || !writable(names.ansi)) {
        files.message("unable to locate destination");
        return;
    }
    held.markCopies(asciiSize, ansiSize, entriesNew);
    const auto bytesOf = [written](const std::string StandingsData::*member) {
        return written ? std::optional<std::string_view>(written->*member) : std::nullopt;
    };
    platform::FileStamp asciiStamp, ansiStamp;
    if (!support::copyFile(files, names.asciiTemp, names.ascii, bytesOf(&StandingsData::ascii),
                           &asciiStamp)
             .ok() ||
        !support::copyFile(files, names.ansiTemp, names.ansi, bytesOf(&StandingsData::ansi),
                           &ansiStamp)
             .ok())
        support::endProgram(0);
    if (state) {
        state->ascii = asciiStamp;
        state->ansi = ansiStamp;
    }
    held.finishUpdate(state);
}

// A bulletin opened and locked for reading, with its stamp as opened.
struct OpenBulletin : LockedText {
    std::optional<platform::FileStamp> stamp;
};

// Opens and locks `name` for reading when it exists; leaves `out` closed when not.
void openBulletin(FileAccess& files, OpenBulletin& out, const std::string& name,
                  std::string_view openFailure, std::string_view lockFailure) {
    if (!support::fileExists(files, name)) return;
    openLocked(files, out, OpenFor::read, name, openFailure, lockFailure);
    out.stamp = platform::fileStamp(out.file.handle());
}

// Every byte of an open bulletin, which is then unlocked and closed; nullopt
// for one that was not open.
std::optional<std::string> takeBulletin(OpenBulletin& bulletin) {
    if (!bulletin.isOpen()) return std::nullopt;
    platform::PageBuffer data;
    std::string bytes(bulletin.file.readWhole(data));
    bulletin.close();
    return bytes;
}

bool hasLines(const std::optional<std::string>& data) {
    return data && support::hasTextLines(*data);
}

// The bytes of a lost bulletin rebuilt from the other one's.
std::string otherForm(const std::string& data, bool toAnsi) {
    const std::vector<std::string> lines = bulletinLines(data);
    return bulletinData(toAnsi ? ansiLinesFor(lines) : asciiLinesFor(lines));
}

// The temporaries of a merge, open and locked for writing, with their stamps as
// opened.
struct Temporaries {
    LockedText ascii, ansi;
    std::optional<platform::FileStamp> asciiStamp, ansiStamp;
};

// The bytes [from, from + length) of an open bulletin, all of them, into
// `bytes` (whose room serves the next read: no fresh pages for each block).
std::string_view readExactly(TextFile& file, std::uint64_t from, std::uint64_t length,
                             platform::PageBuffer& bytes) {
    const std::string_view got = file.readAt(size32(from), static_cast<std::size_t>(length), bytes);
    if (got.size() != length) support::runTimeError(platform::kDosReadFault, file.name());
    return got;
}

std::string readExactly(TextFile& file, std::uint64_t from, std::uint64_t length) {
    platform::PageBuffer bytes;
    return std::string(readExactly(file, from, length, bytes));
}

// Streams the bytes [from, to) of the open bulletin `bulletin` to the end of what
// `temporary` holds so far, a block at a time.
void copyBytes(TextFile& bulletin, std::uint64_t from, std::uint64_t to, TextFile& temporary) {
    constexpr std::size_t kBlock = 1 << 20;
    platform::PageBuffer block;
    while (from < to) {
        const std::size_t length =
            static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, to - from));
        temporary.writeAll(readExactly(bulletin, from, length, block));
        from += length;
    }
}

// The change a range update would make, when the files allow one: both
// bulletins as the last update left them (their stamps are the state's) and the
// ASCII one still of its shape, read a block at a time.
std::optional<StandingsChange> rangeChange(const StandingsLock& held, OpenBulletin& ascii,
                                           const OpenBulletin& ansi, const StandingsCaller& caller,
                                           std::string_view today) {
    const std::optional<StandingsState>& last = held.state();
    if (!last || !ascii.stamp || ascii.stamp != last->ascii || !ansi.stamp ||
        ansi.stamp != last->ansi || last->asciiShape.size() != last->ascii.size ||
        last->ansiShape.size() != last->ansi.size)
        return std::nullopt;
    const BulletinShape& shape = last->asciiShape;
    if (!isShapedHeader(readExactly(ascii.file, 0, shape.headerBytes)) ||
        readExactly(ascii.file, shape.lineAt(shape.players), shape.footerBytes) !=
            bulletinFooter(BulletinForm::ascii))
        return std::nullopt;
    StandingsScan scan(shape, last->ansiShape, caller, today);
    // Blocks of whole lines, of about 256 KiB: the bulletin is never held whole.
    const std::uint32_t blockLines =
        std::max<std::uint32_t>(1, (256u << 10) / std::max<std::uint32_t>(shape.lineBytes, 1));
    platform::PageBuffer buffer;
    for (std::uint32_t j = 0; j < shape.players; j += blockLines) {
        const std::uint32_t lines = std::min(blockLines, shape.players - j);
        const std::string_view block = readExactly(ascii.file, shape.lineAt(j),
                                                   std::uint64_t{lines} * shape.lineBytes, buffer);
        for (std::uint32_t i = 0; i < lines; ++i) {
            if (!scan.add(block.substr(std::size_t{i} * shape.lineBytes, shape.lineBytes)))
                return std::nullopt;
        }
    }
    return scan.finish();
}

// The old player lines [first, end) of a range update's bulletin, of `shape`,
// read a window of about 1 MiB at a time: the new range takes the old lines in
// nearly their old order (a run of equal amounts hands its first line on to its
// end), so a window that keeps a quarter of itself behind the line asked for
// serves them with a few reads, and the range is never held whole.
class OldLines {
  public:
    OldLines(TextFile& file, const BulletinShape& shape, std::uint32_t first, std::uint32_t end,
             platform::PageBuffer& window)
        : file_(file), shape_(shape), first_(first), end_(end), window_(window) {}

    std::string_view operator()(std::uint32_t line) {
        if (line < from_ || line >= from_ + count_) load(line);
        return {window_.chars() + std::size_t{line - from_} * shape_.lineBytes, shape_.lineBytes};
    }

  private:
    void load(std::uint32_t line) {
        const std::uint32_t lines =
            std::max<std::uint32_t>(4, (1u << 20) / std::max<std::uint32_t>(shape_.lineBytes, 1));
        from_ = line - std::min(line - first_, lines / 4);
        count_ = std::min(lines, end_ - from_);
        readExactly(file_, shape_.lineAt(from_), std::uint64_t{count_} * shape_.lineBytes, window_);
    }

    TextFile& file_;
    const BulletinShape& shape_;
    std::uint32_t first_, end_;
    platform::PageBuffer& window_;
    std::uint32_t from_ = 0, count_ = 0;
};

// The range update (see updateStandings): both bulletins are still open and
// locked, of the shapes the lock's state gives.
void updateRange(FileAccess& files, const StandingsLock& held, const StandingsFileNames& names,
                 Temporaries& temps, OpenBulletin& ascii, OpenBulletin& ansi,
                 const StandingsChange& change, const std::function<void()>& clearCallerScreen) {
    const StandingsState& last = *held.state();
    StandingsState state;
    state.bootId = platform::bootId();
    // Temporaries are only trusted within the boot that wrote them: written
    // without a sync, a power cut may have left them older than their stamps.
    const bool temporariesCurrent = last.temporariesCurrent && state.bootId == last.bootId &&
                                    !state.bootId.empty() && temps.asciiStamp == last.asciiTemp &&
                                    temps.ansiStamp == last.ansiTemp;

    struct Side {
        BulletinForm form;
        OpenBulletin* bulletin;
        const BulletinShape* shape;
        TextFile* temp;
    };
    const Side sides[] = {{BulletinForm::ascii, &ascii, &last.asciiShape, &temps.ascii.file},
                          {BulletinForm::ansi, &ansi, &last.ansiShape, &temps.ansi.file}};
    std::vector<JournalPlan> plan;
    for (const Side& side : sides) {
        const BulletinShape after = change.newShape(*side.shape, side.form);
        (side.form == BulletinForm::ascii ? state.asciiShape : state.ansiShape) = after;
        plan.push_back({side.form, change.rangeStart(*side.shape), after.size(),
                        change.newRangeBytes(*side.shape, side.form)});
    }
    JournalStream journal(std::move(plan));

    // Each bulletin's new range, built from its old lines a block at a time,
    // goes into the journal and into its temporary (the same range, or the whole
    // temporary, the rest streamed from the bulletin).
    platform::PageBuffer window;
    for (std::size_t i = 0; i < 2; ++i) {
        const Side& side = sides[i];
        const JournalPlan& piece = journal.plan()[i];
        const std::uint64_t end = change.oldRangeEnd(*side.shape);
        held.writeJournalPart(journal.headAt(i), journal.headOf(i));
        journal.add(journal.headOf(i));
        if (temporariesCurrent) {
            side.temp->seek(size32(piece.offset));
        } else {
            side.temp->seek(0);
            copyBytes(side.bulletin->file, 0, piece.offset, *side.temp);
        }
        std::uint64_t at = journal.bytesAt(i);
        OldLines oldLines(side.bulletin->file, *side.shape, change.first,
                          change.first + change.oldLines, window);
        writeChangedRange(change, side.form, std::ref(oldLines), [&](std::string_view bytes) {
            held.writeJournalPart(at, bytes);
            journal.add(bytes);
            at += bytes.size();
            side.temp->writeAll(bytes);
        });
        if (!temporariesCurrent)
            copyBytes(side.bulletin->file, end, side.shape->size(), *side.temp);
        side.temp->seek(size32(piece.newSize));
        side.temp->cutRest();
    }
    window = {};
    ascii.close();
    ansi.close();
    if (clearCallerScreen) clearCallerScreen();
    state.asciiTemp =
        platform::fileStamp(temps.ascii.file.handle()).value_or(platform::FileStamp{});
    state.ansiTemp = platform::fileStamp(temps.ansi.file.handle()).value_or(platform::FileStamp{});
    state.temporariesCurrent = true;
    temps.ascii.close();
    temps.ansi.close();

    // Once the journal is on the disk, each range goes into its bulletin, read
    // back from the journal a block at a time.
    held.sealJournal(journal);
    platform::PageBuffer block;
    for (std::size_t i = 0; i < 2; ++i) {
        const JournalPlan& piece = journal.plan()[i];
        const std::uint64_t from = journal.bytesAt(i);
        const auto stamp =
            writeRange(files, bulletinOf(names, piece.form), piece.offset, piece.newSize,
                       {piece.length, 1 << 20, [&](std::uint64_t at, std::size_t count) {
                            return held.readJournal(from + at, count, block);
                        }});
        (piece.form == BulletinForm::ascii ? state.ascii : state.ansi) =
            stamp.value_or(platform::FileStamp{});
    }
    held.finishUpdate(state);
}

// The state a whole rewrite leaves, when both merged bulletins have a shape.
std::optional<StandingsState> stateAfterRewrite(const Temporaries& temps,
                                                const std::optional<BulletinShape>& asciiShape,
                                                const std::optional<BulletinShape>& ansiShape) {
    if (!asciiShape || !ansiShape) return std::nullopt;
    StandingsState state;
    state.bootId = platform::bootId();
    state.asciiShape = *asciiShape;
    state.ansiShape = *ansiShape;
    state.asciiTemp =
        platform::fileStamp(temps.ascii.file.handle()).value_or(platform::FileStamp{});
    state.ansiTemp = platform::fileStamp(temps.ansi.file.handle()).value_or(platform::FileStamp{});
    state.temporariesCurrent = true;
    return state;
}

// A temporary found empty may just have been created: its entry is synced
// before the mark that names it.
bool temporariesNew(const Temporaries& temps) {
    return !temps.asciiStamp || temps.asciiStamp->size == 0 || !temps.ansiStamp ||
           temps.ansiStamp->size == 0;
}

// Writes the merged bulletin of `form` to its temporary, a piece at a time, and
// puts it on the disk; gives its size and shape.
std::pair<std::uint32_t, std::optional<BulletinShape>> writeMerged(TextFile& temp,
                                                                   const StandingsMerge& merge,
                                                                   BulletinForm form,
                                                                   std::string_view bytes) {
    std::uint64_t size = 0;
    const std::optional<BulletinShape> shape =
        merge.write(form, bytes, [&](std::string_view piece) {
            temp.writeAll(piece);
            size += piece.size();
        });
    temp.cutRest();
    temp.sync();
    return {size32(size), shape};
}

// The checksum of all of `bytes`, to tell a bulletin read again from the first read.
std::uint64_t checksumOf(std::string_view bytes) {
    PayloadChecksum sum(bytes.size());
    sum.add(bytes);
    return sum.finish();
}

// The whole rewrite of a pair whose bulletins both hold lines and are both whole
// (or both cut short), one bulletin in memory at a time: the ASCII bulletin read
// (its lines and amounts), the ANSI bulletin read and its merge written, the
// ASCII bulletin read again and its merge written. False, with nothing written,
// when the pair is not of that kind or the ASCII bulletin changed between its
// reads (an amount edited in place leaves its size): the caller then merges
// them held whole.
bool rewriteStreamed(FileAccess& files, const StandingsLock& held, const StandingsFileNames& names,
                     Temporaries& temps, OpenBulletin& asciiFile, OpenBulletin& ansiFile,
                     const StandingsCaller& caller, std::string_view today,
                     const std::function<void()>& clearCallerScreen) {
    std::optional<StandingsMerge> merge;
    std::uint32_t asciiSize = 0, ansiSize = 0;
    std::optional<BulletinShape> asciiShape, ansiShape;
    {
        // One buffer serves every read, its room taken once for the larger
        // bulletin: its pages are faulted in once.
        platform::PageBuffer buffer;
        buffer.resize(static_cast<std::size_t>(std::max(asciiFile.stamp ? asciiFile.stamp->size : 0,
                                                        ansiFile.stamp ? ansiFile.stamp->size : 0) +
                                               1));
        std::string_view ascii = asciiFile.file.readWhole(buffer);
        const std::size_t asciiBytes = ascii.size();
        const std::uint64_t asciiSum = checksumOf(ascii);
        const bool asciiWhole = bulletinIsWhole(ascii);
        if (!support::hasTextLines(ascii)) return false;
        merge.emplace(caller, today);
        merge->takeAscii(ascii);
        const std::string_view ansi = ansiFile.file.readWhole(buffer);
        if (!support::hasTextLines(ansi) || bulletinIsWhole(ansi) != asciiWhole) return false;
        merge->takeAnsi(ansi);
        ascii = {};
        std::tie(ansiSize, ansiShape) =
            writeMerged(temps.ansi.file, *merge, BulletinForm::ansi, ansi);
        ascii = asciiFile.file.readWhole(buffer);
        if (ascii.size() != asciiBytes || checksumOf(ascii) != asciiSum) {
            // Changed by a writer that takes no lock: merged again, held whole,
            // over the temporary's first bytes.
            temps.ansi.file.seek(0);
            return false;
        }
        std::tie(asciiSize, asciiShape) =
            writeMerged(temps.ascii.file, *merge, BulletinForm::ascii, ascii);
    }
    merge.reset();
    asciiFile.close();
    ansiFile.close();
    if (clearCallerScreen) clearCallerScreen();
    std::optional<StandingsState> state = stateAfterRewrite(temps, asciiShape, ansiShape);
    temps.ascii.close();
    temps.ansi.close();
    copyTemporaries(files, held, names, asciiSize, ansiSize, temporariesNew(temps), nullptr,
                    std::move(state));
    return true;
}

void mergeStandingsFiles(FileAccess& files, const StandingsLock& held,
                         const StandingsFileNames& names, const StandingsCaller& caller,
                         const TopPlayer& top, std::string_view today,
                         const std::function<void()>& clearCallerScreen) {
    Temporaries temps;
    openLocked(files, temps.ascii, OpenFor::rewrite, names.asciiTemp,
               "Error opening file: Temporary ASCII bulletin!",
               "write error: Temporary ASCII bulletin!");
    temps.asciiStamp = platform::fileStamp(temps.ascii.file.handle());
    openLocked(files, temps.ansi, OpenFor::rewrite, names.ansiTemp,
               "Error opening file: Temporary ANSI bulletin!",
               "write error: Temporary ANSI bulletin!");
    temps.ansiStamp = platform::fileStamp(temps.ansi.file.handle());
    OpenBulletin asciiFile, ansiFile;
    openBulletin(files, asciiFile, names.ascii, "Error opening file: ASCII Display Bulletin!",
                 "Read error: ASCII bulletin!");
    openBulletin(files, ansiFile, names.ansi, "Error opening file: ANSI Display Bulletin!",
                 "Read error: ANSI bulletin!");
    if (asciiFile.isOpen() && ansiFile.isOpen()) {
        if (const std::optional<StandingsChange> change =
                rangeChange(held, asciiFile, ansiFile, caller, today)) {
            updateRange(files, held, names, temps, asciiFile, ansiFile, *change, clearCallerScreen);
            return;
        }
        if (rewriteStreamed(files, held, names, temps, asciiFile, ansiFile, caller, today,
                            clearCallerScreen))
            return;
    }

    // Held whole: a pair of which one is missing, empty or cut short beside a
    // whole one, mended from the other.
    std::optional<std::string> ascii = takeBulletin(asciiFile);
    std::optional<std::string> ansi = takeBulletin(ansiFile);
    if (clearCallerScreen) clearCallerScreen();
    if (!hasLines(ascii) && !hasLines(ansi)) {
        // Both empty: as if there were none.
        writeTemporary(temps.ascii.file, {});
        writeTemporary(temps.ansi.file, {});
        temps.ascii.close();
        temps.ansi.close();
        writeBulletins(files, held, names, standingsData(firstStandings(caller, top, today)));
        return;
    }
    // One of the pair lost, or cut short beside a whole one: rebuilt from the other.
    const bool asciiWhole = ascii && bulletinIsWhole(*ascii);
    const bool ansiWhole = ansi && bulletinIsWhole(*ansi);
    if (!hasLines(ansi) || (asciiWhole && !ansiWhole)) {
        ansi = otherForm(*ascii, true);
    } else if (!hasLines(ascii) || (ansiWhole && !asciiWhole)) {
        ascii = otherForm(*ansi, false);
    }

    StandingsData merged = mergeStandingsData(*ascii, *ansi, caller, today);
    ascii.reset();
    ansi.reset();
    writeTemporary(temps.ascii.file, merged.ascii);
    writeTemporary(temps.ansi.file, merged.ansi);
    std::optional<StandingsState> state =
        stateAfterRewrite(temps, bulletinShape(merged.ascii, BulletinForm::ascii),
                          bulletinShape(merged.ansi, BulletinForm::ansi));
    temps.ascii.close();
    temps.ansi.close();
    copyTemporaries(files, held, names, static_cast<std::uint32_t>(merged.ascii.size()),
                    static_cast<std::uint32_t>(merged.ansi.size()), temporariesNew(temps), &merged,
                    std::move(state));
}

// The size of `name` in bytes, or nullopt when it cannot be opened.
std::optional<std::uint32_t> fileSize(FileAccess& files, const std::string& name) {
    support::RecordFile file;
    if (!support::openRecordFileShared(files, file, name, 1, platform::kAccessRead,
                                       platform::kDenyNone)
             .ok())
        return std::nullopt;
    const std::uint32_t size = file.byteSize();
    file.close();
    return size;
}

}  // namespace

std::string standingsLockName(std::string_view base) {
    return std::string(base) + ".LCK";
}

StandingsLock::StandingsLock(FileAccess& files, std::string_view base) : files_(files) {
    const std::uint8_t openMode = files.defaultOpenMode;
    const bool opened =
        support::openOrCreateRecordFileShared(files, file_, standingsLockName(base), 1,
                                              platform::kAccessReadWrite, platform::kDenyNone)
            .ok();
    files.defaultOpenMode = openMode;
    if (!opened) support::dataFileError(files, "Error opening file: Standings lock!");
    held_.emplace(files, file_.handle(), 0, 1, "Lock error: Standings lock!",
                  support::LockWait::shortHeld(kStandingsLockWaitMs));
    recover(base);
    files.defaultOpenMode = openMode;
}

void StandingsLock::writeFrame(std::string_view bytes, bool durable, bool cut) const {
    if (durable && entryNew_) {
        file_.syncEntry();
        entryNew_ = false;
    }
    file_.seek(0);
    file_.writeBlock({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    if (cut) file_.truncate();
    if (durable) file_.sync();
}

void StandingsLock::markCopies(std::optional<std::uint32_t> asciiSize,
                               std::optional<std::uint32_t> ansiSize, bool entriesNew) const {
    // The temporaries' bytes are on the disk already; a directory entry that may
    // be new (theirs, or the lock file's) goes there before the mark that points
    // at them, and the mark before the first bulletin byte changes.
    if (entriesNew) entryNew_ = true;
    // A mark is the whole file.
    writeFrame(copyMarkText({asciiSize, ansiSize}), true, true);
}

void StandingsLock::writeJournal(std::string_view frame) const {
    writeFrame(frame, true, false);
}

void StandingsLock::writeJournalPart(std::uint64_t at, std::string_view bytes) const {
    file_.seek(size32(at));
    file_.writeBlock({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

void StandingsLock::sealJournal(const JournalStream& journal) const {
    writeFrame(journal.head(), true, false);
}

std::string_view StandingsLock::readJournal(std::uint64_t at, std::size_t length,
                                            platform::PageBuffer& into) const {
    into.resize(0);
    into.resize(length);
    file_.seek(size32(at));
    if (file_.readBlock(into.span()) != length)
        support::runTimeError(platform::kDosReadFault, file_.name());
    return {into.chars(), length};
}

void StandingsLock::finishUpdate(const std::optional<StandingsState>& state) const {
    writeFrame(stateFrame(state.value_or(StandingsState{})), false, false);
}

void StandingsLock::forgetPending() const {
    writeFrame(stateFrame(StandingsState{}), true, false);
    state_.reset();
}

void StandingsLock::recover(std::string_view base) {
    const std::uint32_t size = file_.byteSize();
    entryNew_ = size == 0;
    if (size == 0) return;
    // The head, then as much as the frame it starts says.
    std::vector<std::uint8_t> bytes(std::min<std::size_t>(size, kLockFileHead));
    file_.seek(0);
    bytes.resize(file_.readBlock(bytes));
    const std::size_t length =
        lockFileLength({reinterpret_cast<const char*>(bytes.data()), bytes.size()}, size);
    if (length > bytes.size()) {
        bytes.resize(length);
        file_.seek(0);
        bytes.resize(file_.readBlock(bytes));
    }
    const LockFileContents contents =
        parseLockFile({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    const StandingsFileNames names = standingsFileNames(base);
    if (contents.state) {
        state_ = contents.state;
        return;
    }
    if (contents.mark) {
        // The temporaries were whole when the mark was written, and only a holder
        // of this lock writes them: one that still has its marked size is copied
        // again, which finishes the update that was cut short. One that cannot be
        // opened ends the call with the mark kept; one that is gone or of another
        // size was not what the mark named.
        for (const auto& [marked, temp, bulletin] :
             {std::tuple{contents.mark->ascii, &names.asciiTemp, &names.ascii},
              std::tuple{contents.mark->ansi, &names.ansiTemp, &names.ansi}}) {
            if (!marked || !exists(*temp)) continue;
            const std::optional<std::uint32_t> tempSize = fileSize(files_, *temp);
            if (!tempSize) {
                files_.message("unable to locate source");
                support::endProgram(0);
            }
            if (*tempSize == *marked && !support::copyFile(files_, *temp, *bulletin).ok())
                support::endProgram(0);
        }
    }
    for (const JournalPiece& piece : contents.journal)
        writeRange(files_, bulletinOf(names, piece.form), piece.offset, piece.newSize, piece.bytes);
    // What the bulletins hold now was not left by a whole update: the next one
    // rewrites them whole.
    finishUpdate(std::nullopt);
}

void updateStandings(FileAccess& files, std::string_view base, const PlayerRecord& caller,
                     const CycleRecord& cycle, const std::function<void()>& clearCallerScreen) {
    const StandingsFileNames names = standingsFileNames(base);
    const std::string today = support::dateText(files.clock);
    const std::string topAmount = support::intToText(cycle.topAmount);
    const TopPlayer top{cycle.topName, topAmount};
    const StandingsCaller who{caller.name, caller.money};

    const StandingsLock held(files, base);
    if (!support::fileExists(files, names.ascii) && !support::fileExists(files, names.ansi)) {
        writeBulletins(files, held, names, standingsData(firstStandings(who, top, today)));
        return;
    }
    mergeStandingsFiles(files, held, names, who, top, today, clearCallerScreen);
}

std::optional<LeaderTexts> readLeader(FileAccess& files, const StandingsLock& /*held*/,
                                      std::string_view base) {
    const StandingsFileNames names = standingsFileNames(base);
    if (!support::fileExists(files, names.ascii)) return std::nullopt;
    LockedText ascii;
    openLocked(files, ascii, OpenFor::read, names.ascii, "ERROR reading ASCII bulletin",
               "ERROR reading from ASCII bulletin");
    const std::vector<std::string> lines = readLines(ascii.file, kLeaderLines);
    ascii.close();
    return readLeader(lines);
}

void clearStandings(FileAccess& files, const StandingsLock& held, std::string_view base,
                    const TopPlayer& top) {
    writeBulletins(files, held, standingsFileNames(base),
                   standingsData(clearStandings(top, support::dateText(files.clock))));
}

// The console lines of one prune pass's failures.
struct PruneMessages {
    std::string_view createTemporary;
    std::string_view lockTemporary;
    std::string_view openBulletin;
    std::string_view lockBulletin;
};

// One pass of a prune: the temporary `tempName` is created and locked, the
// bulletin `bulletinName` opened and locked, and what `keep` makes of the
// bulletin's lines is written to the temporary; both are unlocked and closed.
// Returns the size written.
template <class Keep>
std::uint32_t prunePass(FileAccess& files, const std::string& tempName,
                        const std::string& bulletinName, const PruneMessages& messages, Keep keep) {
    LockedText temp, bulletin;
    openLocked(files, temp, OpenFor::create, tempName, messages.createTemporary,
               messages.lockTemporary);
    openLocked(files, bulletin, OpenFor::read, bulletinName, messages.openBulletin,
               messages.lockBulletin);
    const std::string kept = keep(bulletinLines(bulletin.file.data()));
    temp.file.writeAll(kept);
    temp.file.sync();
    bulletin.close();
    temp.close();
    return static_cast<std::uint32_t>(kept.size());
}

void pruneStandings(FileAccess& files, const StandingsLock& held, std::string_view base,
                    const TopPlayer& top) {
    const StandingsFileNames names = standingsFileNames(base);
    const std::uint16_t today = todayDayNumber(files.clock);
    const DayNumberFunction days = dayNumber;

    // ASCII pass: the ASCII lines kept depend on the ASCII lines alone.
    StandingsLines current;
    const std::uint32_t asciiSize = prunePass(
        files, names.asciiTemp, names.ascii,
        {"Error opening file: ASCII bulletin!", "write error: ASCII bulletin!",
         "write error: ASCII bulletin!", "Error opening ASCII bulletin"},
        [&](std::vector<std::string> lines) {
            current.ascii = std::move(lines);
            return bulletinData(pruneStandings({current.ascii, {}}, top, today, days).ascii);
        });

    // ANSI pass, pairing its lines with the ASCII lines as they were read.
    const std::uint32_t ansiSize = prunePass(
        files, names.ansiTemp, names.ansi,
        {"Error opening file: ANSI bulletin!", "write error: ANSI bulletin!",
         "Error reading ANSI bulletin", "Write Error ANSI Bulletin"},
        [&](std::vector<std::string> lines) {
            current.ansi = std::move(lines);
            std::string kept = bulletinData(pruneStandings(current, top, today, days).ansi);
            current = {};
            return kept;
        });
    copyTemporaries(files, held, names, asciiSize, ansiSize, true);
}

}  // namespace zentar::records
