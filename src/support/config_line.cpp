#include "support/config_line.hpp"

#include "platform/dos_file.hpp"
#include "platform/dos_mode.hpp"
#include "platform/file_names.hpp"
#include "support/program_end.hpp"
#include "support/text_lines.hpp"

namespace zentar::support {

std::string readConfigLine(std::string_view fileName, int n) {
    std::string bytes;
    if (const int error = platform::readWholeFile(fileName, platform::kAccessRead, bytes,
                                                  platform::FollowLinks::yes);
        error != 0) {
        // A name that is two files says so; any other failure names the file.
        std::string problem = platform::resolveDosName(fileName).problem;
        runTimeError(error, problem.empty() ? std::string(fileName) : std::move(problem));
    }
    return textLine(bytes, n);
}

}  // namespace zentar::support
