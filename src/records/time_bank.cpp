#include "records/time_bank.hpp"

#include "platform/dos_mode.hpp"
#include "records/time_bank_record.hpp"
#include "support/config_line.hpp"
#include "support/file_exists.hpp"
#include "support/locked_region.hpp"
#include "support/program_end.hpp"
#include "support/record_file.hpp"
#include "support/shared_files.hpp"

namespace zentar::records {

namespace {

constexpr std::uint16_t kRecordSize = static_cast<std::uint16_t>(kTimeBankRecordSize);
constexpr int kDropFileDirectoryLine = 2;

// The path when the time bank is there now; empty otherwise.
std::string presentTimeBank(std::string_view configFileName,
                            const std::optional<std::string>& dropDirectory) {
    std::string path = timeBankPath(
        dropDirectory ? *dropDirectory
                      : support::readConfigLine(configFileName, kDropFileDirectoryLine));
    return support::directoryHasFile(path) ? path : std::string();
}

// Opens the time bank.
void openTimeBank(support::FileAccess& files, support::RecordFile& file, std::string_view path) {
    if (!support::openRecordFileShared(files, file, path, kRecordSize, platform::kAccessReadWrite,
                                       platform::kDenyNone)
             .ok())
        support::dataFileError(files, kTimeBankOpenError);
}

// Its record, locked while it is read and written.
support::LockedRegion lockRecord(support::FileAccess& files, support::RecordFile& file) {
    return support::LockedRegion(files, file, 0, kTimeBankRecordSize, kTimeBankLockError);
}

// Reads the record; false, with the file unlocked, closed and untouched and one
// line on the console, when the file is too short to hold it. The file is the
// BBS's: one that is damaged is not ours to mend, and the game goes on without it.
bool readRecord(support::FileAccess& files, support::RecordFile& file, support::LockedRegion& lock,
                TimeBankRecord& record) {
    if (file.byteSize() < kTimeBankRecordSize) {
        lock.unlock();
        file.close();
        files.message(kTimeBankShortMessage);
        return false;
    }
    file.readRecord(0, record.bytes);
    return true;
}

}  // namespace

std::string timeBankPath(std::string_view dropFileDirectory) {
    return std::string(dropFileDirectory) + "\\NWORK\\DOORS.TMP";
}

TimeBankStart readTimeBank(support::FileAccess& files, std::string_view configFileName,
                           std::int16_t minutesLeft,
                           const std::optional<std::string>& dropDirectory) {
    const std::string path = presentTimeBank(configFileName, dropDirectory);
    if (path.empty()) return {};
    support::RecordFile file;
    openTimeBank(files, file, path);
    support::LockedRegion lock = lockRecord(files, file);
    TimeBankRecord record;
    if (!readRecord(files, file, lock, record)) return {};
    lock.unlock();
    file.close();
    return {true, timeBankOffset(record.value(), minutesLeft)};
}

void writeTimeBank(support::FileAccess& files, std::string_view configFileName,
                   std::int16_t minutesLeft, const TimeBankStart& start,
                   const std::optional<std::string>& dropDirectory) {
    if (!start.present) return;
    const std::string path = presentTimeBank(configFileName, dropDirectory);
    if (path.empty()) return;
    support::RecordFile file;
    openTimeBank(files, file, path);
    support::LockedRegion lock = lockRecord(files, file);
    TimeBankRecord record;
    if (!readRecord(files, file, lock, record)) return;
    record.setValue(timeBankValueAtExit(start.offset, minutesLeft));
    file.writeRecord(0, record.bytes);
    file.sync();
    lock.unlock();
    file.close();
}

}  // namespace zentar::records
