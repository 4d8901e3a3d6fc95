#include "game/machine_file.hpp"

#include <string>
#include <vector>

#include "platform/dos_mode.hpp"
#include "support/file_exists.hpp"
#include "support/program_end.hpp"
#include "support/shared_files.hpp"
#include "support/text_file.hpp"

namespace zentar::game {

namespace {}  // namespace

void loadMachineTable(support::FileAccess& files, MachineTable& machine,
                      std::string_view fileName) {
    if (support::fileExists(files, fileName)) {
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
    if (support::lockTextFile(files, file) != 0) support::dataFileError(files, kMachineReadError);
    // A node that creates the file makes it before it can lock it: found empty,
    // the file is one whose defaults are still being written.
    const bool empty = file.atEnd();
    std::vector<std::string> lines;
    for (int n = 0; n < kMachineFileLineCount && !empty; ++n)
        lines.push_back(file.readLine());
    support::unlockTextFile(files, file);
    file.close();
    machine = empty ? defaultMachineTable() : parseMachineLines(lines);
}

void writeMachineFile(support::FileAccess& files, const MachineTable& machine,
                      std::string_view fileName) {
    support::TextFile file;
    if (!support::createTextShared(files, file, fileName, platform::kAccessWrite,
                                   platform::kDenyNone))
        support::dataFileError(files, kMachineOpenError);
    if (support::lockTextFile(files, file) != 0) support::dataFileError(files, kMachineWriteError);
    for (const std::string& line : machineFileLines(machine))
        file.writeLine(line);
    support::unlockTextFile(files, file);
    file.close();
}

}  // namespace zentar::game
