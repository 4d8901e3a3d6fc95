#include "game/machine_file.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/dos_mode.hpp"
#include "support/file_exists.hpp"
#include "support/locked_region.hpp"
#include "support/program_end.hpp"
#include "support/record_file.hpp"
#include "support/shared_files.hpp"
#include "support/text_file.hpp"

namespace zentar::game {

void loadMachineTable(support::FileAccess& files, MachineTable& machine,
                      std::string_view fileName) {
    // Only read here: a file the sysop made read-only is there all the same.
    if (support::fileExistsForReading(fileName)) {
        readMachineFile(files, machine, fileName);
        return;
    }
    machine = defaultMachineTable();
    writeMachineFile(files, machine, fileName);
}

void readMachineFile(support::FileAccess& files, MachineTable& machine, std::string_view fileName) {
    support::TextFile file;
    if (!support::openTextShared(files, file, fileName, platform::kAccessRead, platform::kDenyNone))
        support::dataFileError(files, kMachineOpenError);
    support::LockedRegion lock(files, file, kMachineReadError, support::LockWait::promptly());
    // A node that creates the file makes it before it can lock it: found empty,
    // the file is one whose defaults are still being written.
    const bool empty = file.atEnd();
    std::vector<std::string> lines;
    for (int n = 0; n < kMachineFileLineCount && !empty; ++n)
        lines.push_back(file.readLine());
    lock.unlock();
    file.close();
    machine = empty ? defaultMachineTable() : parseMachineLines(lines);
}

void writeMachineFile(support::FileAccess& files, const MachineTable& machine,
                      std::string_view fileName) {
    // Opened as it stands (never emptied first) and locked whole; the new text is
    // written over the old, and only then is the rest of the old cut off. Should
    // the disk refuse the new text, the file keeps the old one (record_file.hpp).
    support::RecordFile file;
    if (!support::openOrCreateRecordFileShared(files, file, fileName, 1, platform::kAccessWrite,
                                               platform::kDenyNone))
        support::dataFileError(files, kMachineOpenError);
    // Another node reading or writing the file: the open waits for it, as it
    // would for its sharing.
    support::LockedRegion lock(files, file, 0, support::kWholeTextFile, kMachineWriteError,
                               support::LockWait::promptly());
    const std::string text = machineFileText(machine);
    file.seek(0);
    file.writeBlock(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    file.truncate();
    lock.unlock();
    file.close();
}

}  // namespace zentar::game
