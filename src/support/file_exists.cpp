#include "support/file_exists.hpp"

#include "platform/dos_file.hpp"
#include "platform/dos_mode.hpp"
#include "platform/file_names.hpp"

namespace zentar::support {

namespace {

bool fileExistsIn(std::string_view name, std::uint8_t mode) {
    if (name.empty()) return false;
    const platform::Status status = platform::probeOpen(name, mode);
    // A name that matches two entries, or a link, is there too; the open will
    // explain.
    return status.ok() || !status.message().empty();
}

}  // namespace

bool fileExists(const FileAccess& files, std::string_view name) {
    return fileExistsIn(name, files.defaultOpenMode);
}

bool fileExistsForReading(std::string_view name) {
    return fileExistsIn(name, platform::kAccessRead | platform::kDenyNone);
}

bool directoryHasFile(std::string_view name) {
    return !name.empty() && platform::findFirstNormalFile(name).ok();
}

}  // namespace zentar::support
