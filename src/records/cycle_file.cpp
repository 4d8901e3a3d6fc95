#include "records/cycle_file.hpp"

#include <utility>

#include "platform/dos_mode.hpp"
#include "support/file_exists.hpp"
#include "support/locked_region.hpp"
#include "support/program_end.hpp"
#include "support/shared_files.hpp"
#include "support/write_journal.hpp"

namespace zentar::records {

namespace {

constexpr std::uint16_t kRecordSize = static_cast<std::uint16_t>(kCycleRecordSize);

// Reads record 0; false when the file holds no whole record.
bool readRecord(support::RecordFile& file, CycleRecord& cycle) {
    CycleRecordBytes bytes{};
    file.seek(0);
    if (file.readBlock(bytes) != 1) return false;
    // A false from the decoder looks to loadCycle like a short file, so such a record is replaced
    // there by a new one.
    return decodeCycleRecord(bytes, cycle);
}

}  // namespace

void loadCycle(support::FileAccess& files, const platform::Date& today, CycleRecord& cycle,
               std::string_view fileName) {
    if (support::fileExists(files, fileName)) {
        support::RecordFile file;
        if (!support::openRecordFileShared(files, file, fileName, kRecordSize,
                                           platform::kAccessRead, platform::kDenyNone)
                 .ok())
            support::dataFileError(files, kCycleOpenForReadError);
        support::LockedRegion lock(files, file.handle(), 0, kCycleRecordSize,
                                   kCycleLockForReadError);
        const bool whole = readRecord(file, cycle);
        lock.unlock();
        file.close();
        if (whole) return;
        // Less than a record: just created by another node that has not written
        // yet, or cut short. Go the creating way, which settles both under the lock.
    }

    support::RecordFile file;
    if (!support::openOrCreateRecordFileShared(files, file, fileName, kRecordSize,
                                               platform::kAccessReadWrite, platform::kDenyNone)
             .ok())
        support::dataFileError(files, kCycleCreateError);
    // Another node creating the file at the same moment commits through the same
    // journal, so the test for a record under the lock decides which one writes.
    support::JournalLock journal(files, fileName, kCycleCreateError);
    support::LockedRegion lock(files, file.handle(), 0, kCycleRecordSize, kCycleLockForWriteError);
    const bool whole = readRecord(file, cycle);
    lock.unlock();
    file.close();
    if (whole) return;
    // Through the journal: a power cut may keep the new file's length without its
    // bytes, and a record of zeros would read as a cycle.
    const CycleRecord fresh = newCycleRecord(today);
    journal.commit({cycleJournalWrite(fresh, kCycleCreateError, fileName)});
    cycle = fresh;
}

void writeCycle(support::FileAccess& files, const CycleRecord& cycle, std::string_view fileName) {
    support::JournalLock journal(files, fileName, kCycleOpenForWriteError);
    journal.commit({cycleJournalWrite(cycle, kCycleOpenForWriteError, fileName)});
}

support::JournalWrite cycleJournalWrite(const CycleRecord& cycle, std::string_view openError,
                                        std::string_view fileName) {
    const CycleRecordBytes bytes = encodeCycleRecord(cycle);
    support::JournalWrite write;
    write.name = std::string(fileName);
    write.bytes.assign(bytes.begin(), bytes.end());
    write.lockLength = kCycleRecordSize;
    write.mayCreate = false;
    write.openError = openError;
    write.lockError = kCycleLockForWriteError;
    return write;
}

}  // namespace zentar::records
