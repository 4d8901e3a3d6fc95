#include "support/file_exists.hpp"

#include "platform/dos_file.hpp"
#include "platform/file_names.hpp"

namespace zentar::support {

bool fileExists(const FileAccess& files, std::string_view name) {
    if (name.empty()) return false;
    const platform::OpenStatus status = platform::probeOpen(name, files.defaultOpenMode);
    // A name that matches two entries is there too; the open will explain.
    return status.ok() || !status.problem.empty();
}

bool directoryHasFile(std::string_view name) {
    return !name.empty() && platform::findFirstNormalFile(name) == 0;
}

}  // namespace zentar::support
