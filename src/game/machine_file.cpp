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
#include "support/write_journal.hpp"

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
    if (!support::openTextShared(files, file, fileName, platform::kAccessRead, platform::kDenyNone)
             .ok())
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
    // Written over the old text in place, whose rest is then cut off, through the
    // journal: the text lies across the disk's sectors, and a power cut must not
    // leave it part old and part new (write_journal.hpp). Should the disk refuse
    // the new text, the file keeps the old one (record_file.hpp) until the next
    // call makes the journal's write again.
    support::JournalWrite write;
    write.name = std::string(fileName);
    write.bytes = machineFileText(machine);
    write.cut = true;
    write.lockLength = support::kWholeTextFile;
    write.prompt = true;
    write.openError = kMachineOpenError;
    write.lockError = kMachineWriteError;
    support::JournalLock journal(files, fileName, kMachineOpenError);
    journal.commit({write});
}

}  // namespace zentar::game
