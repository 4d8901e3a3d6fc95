#include "support/file_access.hpp"

#include <cstdio>

namespace zentar::support {

bool shareInstalled() {
    return true;
}

void writeLineToStandardError(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void FileAccess::message(std::string_view line) const {
    if (localMessage) {
        localMessage(line);
    } else {
        writeLineToStandardError(line);
    }
}

}  // namespace zentar::support
