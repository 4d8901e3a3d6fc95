#include "support/write_journal.hpp"

#include <array>
#include <memory>
#include <span>

#include "platform/dos_errors.hpp"
#include "platform/dos_file.hpp"
#include "platform/dos_mode.hpp"
#include "support/file_exists.hpp"
#include "support/program_end.hpp"
#include "support/shared_files.hpp"

namespace zentar::support {

namespace {

constexpr std::string_view kMagic = "ZJN1";
// The magic and the entry's length, which the file begins with.
constexpr std::size_t kJournalHeadSize = 8;
// What the magic is overwritten with once the entry is made.
constexpr std::string_view kNoEntry{"\0\0\0\0", 4};
// A write's flags in the entry.
constexpr std::uint32_t kCut = 1;
constexpr std::uint32_t kMayCreate = 2;

std::uint32_t crc32(std::string_view bytes) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) != 0 ? 0xEDB8'8320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFF'FFFFu;
    for (const char b : bytes)
        c = table[(c ^ static_cast<std::uint8_t>(b)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFF'FFFFu;
}

void putU32(std::string& out, std::uint32_t v) {
    for (int k = 0; k < 4; ++k)
        out.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
}

// Reads what an entry holds, front to back; any read past its end fails the rest.
struct Reader {
    std::string_view rest;
    bool ok = true;

    std::uint32_t u32() {
        if (rest.size() < 4) return ok = false, 0;
        std::uint32_t v = 0;
        for (int k = 3; k >= 0; --k)
            v = (v << 8) | static_cast<std::uint8_t>(rest[static_cast<std::size_t>(k)]);
        rest.remove_prefix(4);
        return v;
    }
    std::string_view bytes(std::uint32_t n) {
        if (rest.size() < n) return ok = false, std::string_view();
        const std::string_view taken = rest.substr(0, n);
        rest.remove_prefix(n);
        return taken;
    }
};

std::span<const std::uint8_t> asBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The files an entry writes, one open for each run of writes to the same file,
// opened read and write (deny none), and every range the writes cover locked,
// all before anything is written: a file that cannot be opened or a range that
// another node keeps ends the call with nothing written and no entry left.
// `first`: for the commit that is about to write the entry, with its console
// lines and its files that must exist; otherwise for an entry left by an earlier
// call, made again whatever the files are now.
struct Target {
    RecordFile file;
    bool wasEmpty = false;  // the file held nothing: perhaps it was just created
    // Made again from a left entry: a file that must not be created is gone
    // (removed since), and there is nothing of it to finish.
    bool gone = false;
    std::vector<std::unique_ptr<LockedRegion>> locks;
};

std::vector<std::unique_ptr<Target>> openTargets(FileAccess& files,
                                                 const std::vector<JournalWrite>& writes,
                                                 bool first) {
    std::vector<std::unique_ptr<Target>> targets;
    for (std::size_t i = 0; i < writes.size(); ++i) {
        const JournalWrite& w = writes[i];
        if (i == 0 || writes[i - 1].name != w.name) {
            Target& target = *targets.emplace_back(std::make_unique<Target>());
            if (!first && !w.mayCreate) {
                const platform::Status there =
                    platform::probeOpen(w.name, platform::kAccessReadWrite | platform::kDenyNone);
                target.gone = there.dosError() == platform::kDosFileNotFound ||
                              there.dosError() == platform::kDosPathNotFound;
            }
            if (target.gone) continue;
            const std::uint8_t openMode = files.defaultOpenMode;
            const bool opened =
                !w.mayCreate
                    ? openRecordFileShared(files, target.file, w.name, 1,
                                           platform::kAccessReadWrite, platform::kDenyNone)
                          .ok()
                    : openOrCreateRecordFileShared(files, target.file, w.name, 1,
                                                   platform::kAccessReadWrite, platform::kDenyNone)
                          .ok();
            files.defaultOpenMode = openMode;
            if (!opened) dataFileError(files, first ? w.openError : kJournalFinishError);
            target.wasEmpty = target.file.byteSize() == 0;
        }
        Target& target = *targets.back();
        if (target.gone) continue;
        target.locks.push_back(
            std::make_unique<LockedRegion>(files, target.file, w.lockOffset, w.lockLength,
                                           first ? w.lockError : kJournalFinishError,
                                           w.prompt ? LockWait::promptly() : LockWait::retried()));
    }
    return targets;
}

// Makes the writes; each file's sync (and its directory's, for a file that was
// empty) follows its last write, before its locks go and the next file's writes.
void makeWrites(const std::vector<JournalWrite>& writes,
                std::vector<std::unique_ptr<Target>>& targets) {
    std::size_t t = 0;
    for (std::size_t i = 0; i < writes.size(); ++i) {
        const JournalWrite& w = writes[i];
        Target& target = *targets[t];
        const bool last = i + 1 == writes.size() || writes[i + 1].name != w.name;
        if (target.gone) {
            t += last ? 1 : 0;
            continue;
        }
        target.file.seek(w.offset);
        target.file.writeBlock(asBytes(w.bytes));
        if (w.cut) target.file.truncate();
        if (!last) continue;
        target.file.sync();
        if (target.wasEmpty) target.file.syncEntry();
        for (auto& lock : target.locks)
            lock->unlock();
        target.file.close();
        ++t;
    }
}

}  // namespace

std::string encodeJournalEntry(const std::vector<JournalWrite>& writes) {
    std::string out(kMagic);
    putU32(out, 0);  // the entry's length, once known
    putU32(out, static_cast<std::uint32_t>(writes.size()));
    for (const JournalWrite& w : writes) {
        putU32(out, static_cast<std::uint32_t>(w.name.size()));
        out += w.name;
        putU32(out, w.offset);
        putU32(out, static_cast<std::uint32_t>(w.bytes.size()));
        out += w.bytes;
        putU32(out, (w.cut ? kCut : 0u) | (w.mayCreate ? kMayCreate : 0u));
        putU32(out, w.lockOffset);
        putU32(out, w.lockLength);
    }
    const auto size = static_cast<std::uint32_t>(out.size() + 8);
    putU32(out, size);
    for (int k = 0; k < 4; ++k)
        out[kMagic.size() + static_cast<std::size_t>(k)] =
            static_cast<char>((size >> (8 * k)) & 0xFF);
    putU32(out, crc32(out));
    return out;
}

namespace {

// The length of the entry `head` begins, or nullopt for none.
std::optional<std::uint32_t> journalEntrySize(std::string_view head) {
    if (head.size() < kJournalHeadSize || !head.starts_with(kMagic)) return std::nullopt;
    Reader in{head.substr(kMagic.size(), 4)};
    const std::uint32_t size = in.u32();
    if (size < kJournalHeadSize + 12) return std::nullopt;
    return size;
}

}  // namespace

std::optional<std::vector<JournalWrite>> decodeJournalEntry(std::string_view bytes) {
    const std::optional<std::uint32_t> size = journalEntrySize(bytes);
    if (!size || *size > bytes.size()) return std::nullopt;
    bytes = bytes.substr(0, *size);
    Reader tail{bytes.substr(bytes.size() - 8)};
    const std::uint32_t endSize = tail.u32();
    const std::uint32_t crc = tail.u32();
    if (endSize != *size || crc != crc32(bytes.substr(0, bytes.size() - 4))) return std::nullopt;
    Reader in{bytes.substr(kJournalHeadSize, bytes.size() - kJournalHeadSize - 8)};
    const std::uint32_t n = in.u32();
    std::vector<JournalWrite> writes;
    for (std::uint32_t k = 0; k < n && in.ok; ++k) {
        JournalWrite w;
        w.name = std::string(in.bytes(in.u32()));
        w.offset = in.u32();
        w.bytes = std::string(in.bytes(in.u32()));
        const std::uint32_t flags = in.u32();
        w.cut = (flags & kCut) != 0;
        w.mayCreate = (flags & kMayCreate) != 0;
        w.lockOffset = in.u32();
        w.lockLength = in.u32();
        writes.push_back(std::move(w));
    }
    if (!in.ok || !in.rest.empty()) return std::nullopt;
    return writes;
}

std::string journalNameBeside(std::string_view besideFile) {
    const std::size_t slash = besideFile.find_last_of("/\\");
    const std::string_view directory =
        slash == std::string_view::npos ? std::string_view() : besideFile.substr(0, slash + 1);
    return std::string(directory) + std::string(kJournalFileName);
}

JournalLock::JournalLock(FileAccess& files, std::string_view besideFile, std::string_view openError)
    : files_(files) {
    const std::string name = journalNameBeside(besideFile);
    const std::uint8_t openMode = files.defaultOpenMode;
    created_ = !fileExists(files, name);
    const bool opened = openOrCreateRecordFileShared(
                            files, file_, name, 1, platform::kAccessReadWrite, platform::kDenyNone)
                            .ok();
    files.defaultOpenMode = openMode;
    if (!opened) dataFileError(files, openError);
    held_.emplace(files, file_.handle(), kJournalLockOffset, 1, kJournalLockError,
                  LockWait::shortHeld(kJournalLockWaitMs));
    finishLeftEntry();
}

void JournalLock::finishLeftEntry() {
    std::vector<std::uint8_t> head(kJournalHeadSize);
    file_.seek(0);
    head.resize(file_.readBlock(head));
    const std::optional<std::uint32_t> size =
        journalEntrySize({reinterpret_cast<const char*>(head.data()), head.size()});
    if (!size) return;
    std::vector<std::uint8_t> bytes(*size);
    file_.seek(0);
    bytes.resize(file_.readBlock(bytes));
    const std::optional<std::vector<JournalWrite>> left =
        decodeJournalEntry({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    if (left) {
        auto targets = openTargets(files_, *left, false);
        makeWrites(*left, targets);
    }
    clearEntry();
}

void JournalLock::clearEntry() {
    file_.seek(0);
    file_.writeBlock(asBytes(kNoEntry));
}

void JournalLock::commit(const std::vector<JournalWrite>& writes) {
    if (writes.empty()) return;
    auto targets = openTargets(files_, writes, true);
    // Written over the last entry, whose rest past this one's end stays: the file
    // keeps its length (and its sync its cost) from one commit to the next.
    const std::string entry = encodeJournalEntry(writes);
    file_.seek(0);
    file_.writeBlock(asBytes(entry));
    file_.sync();
    if (created_) {
        file_.syncEntry();
        created_ = false;
    }
    makeWrites(writes, targets);
    clearEntry();
}

void finishJournal(FileAccess& files) {
    // Only a journal that is not there is passed by: one that cannot be looked
    // at (a failing disk) is taken, so that its failure ends the call rather than
    // letting it read files an entry was writing.
    const platform::Status there =
        platform::probeOpen(kJournalFileName, platform::kAccessRead | platform::kDenyNone);
    if (there.dosError() == platform::kDosFileNotFound ||
        there.dosError() == platform::kDosPathNotFound)
        return;
    const JournalLock lock(files);
}

}  // namespace zentar::support
