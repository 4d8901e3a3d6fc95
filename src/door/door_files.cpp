/*
 * Gives the configuration step its access to the disk. diskDoorConfigFiles fills the functions of
 * DoorConfigFiles, through which readDoorConfig does its file work, and both reading functions end
 * in readPart. That one opens, seeks, reads and closes, and reports a failure as a status with its
 * DOS error number.
 */
#include "door/door_files.hpp"

#include <string>

#include "platform/dos_errors.hpp"
#include "platform/dos_file.hpp"
#include "platform/dos_mode.hpp"
#include "platform/file_names.hpp"

namespace zentar::door {

namespace {

FileRead failed(FileRead::Status status, int dosError) {
    return FileRead{status, {}, dosError};
}

FileRead readPart(const std::string& name, std::uint64_t offset, std::size_t size) {
    platform::DosFile file;
    const platform::Status opened =
        file.open(name, platform::kAccessRead | platform::kDenyNone, platform::FollowLinks::yes);
    if (!opened.ok()) {
        const bool missing = opened.dosError() == platform::kDosFileNotFound ||
                             opened.dosError() == platform::kDosPathNotFound;
        return failed(missing ? FileRead::Status::notFound : FileRead::Status::cannotOpen,
                      opened.dosError());
    }
    std::string bytes;
    // Size 0 just opens and closes the file, which is how readDoorConfig asks whether a --drop
    // path exists.
    if (size > 0) {
        // The seek takes 32 bits; the cast would turn offset 0x100000000 into 0 and read the start
        // of the file instead.
        if (offset > 0xFFFFFFFFu)
            return failed(FileRead::Status::readFailed, platform::kDosSeekError);
        if (const platform::Status status = file.seek(static_cast<std::uint32_t>(offset));
            !status.ok()) {
            return failed(FileRead::Status::readFailed, status.dosError());
        }
        // Read in pieces, so a size far beyond the file costs no memory.
        constexpr std::size_t kPiece = 64 * 1024;
        while (bytes.size() < size) {
            const std::size_t want = std::min(kPiece, size - bytes.size());
            const std::size_t had = bytes.size();
            bytes.resize(had + want);
            std::size_t count = 0;
            if (const platform::Status status = file.read(bytes.data() + had, want, count);
                !status.ok()) {
                return failed(FileRead::Status::readFailed, status.dosError());
            }
            bytes.resize(had + count);
            // A short piece means the end of the file. Asked for 200000 bytes of a 150000-byte
            // file, full reads give 65536 twice, then 18928, and the loop stops.
            if (count < want) break;
        }
    }
    // A failed close discards the bytes already read.
    if (const platform::Status status = file.close(); !status.ok()) {
        return failed(FileRead::Status::readFailed, status.dosError());
    }
    return FileRead::okBytes(std::move(bytes));
}

}  // namespace

FileRead readDiskFile(const std::string& name) {
    return readPart(name, 0, kMaxTextFileBytes);
}

DoorConfigFiles diskDoorConfigFiles() {
    DoorConfigFiles files;
    files.readConfigFile = readDiskFile;
    files.dropFiles.read = readPart;
    files.isDirectory = [](const std::string& name) { return platform::isDirectoryName(name); };
    return files;
}

}  // namespace zentar::door
