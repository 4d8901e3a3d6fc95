#include "support/file_access.hpp"

#include <cstdio>

#include "support/program_end.hpp"
#include "support/text_helpers.hpp"

namespace zentar::support {

void writeLineToStandardError(std::string_view line) {
    // The line may hold text from outside (a caller's name, a file name): it must
    // not reach the sysop's terminal or log as escape sequences or line ends.
    const std::string shown = withoutControlCharacters(line);
    std::fwrite(shown.data(), 1, shown.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void writeToStandardOutput(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void writeToStandardError(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

void FileAccess::message(std::string_view line) const {
    if (localMessage) {
        localMessage(line);
    } else {
        writeLineToStandardError(line);
    }
}

void dataFileError(const FileAccess& files, std::string_view line) {
    files.message(line);
    endProgram(0, "data file error: " + std::string(line));
}

}  // namespace zentar::support
