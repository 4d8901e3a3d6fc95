#include "support/config_line.hpp"

#include "platform/dos_file.hpp"
#include "platform/dos_mode.hpp"
#include "support/program_end.hpp"
#include "support/text_lines.hpp"

namespace zentar::support {

std::string readConfigLine(std::string_view fileName, int n) {
    std::string bytes;
    if (const platform::Status status = platform::readWholeFile(fileName, platform::kAccessRead,
                                                                bytes, platform::FollowLinks::yes);
        !status.ok()) {
        // A name that is two files says so; any other failure names the file.
        runTimeError(status.dosError(),
                     status.message().empty() ? std::string(fileName) : status.message());
    }
    return textLine(bytes, n);
}

}  // namespace zentar::support
