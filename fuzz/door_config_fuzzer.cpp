// The door configuration file on any bytes, through to the drop file of the BBS
// type it names; that drop file (and USERS) hold the part after the marker.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "door/door_config.hpp"
#include "fuzz_input.hpp"

using namespace zentar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = fuzz::splitParts(fuzz::asText(data, size));
    const std::string_view config = parts.first;
    const std::string_view dropFile = parts.second;
    door::DoorConfigFiles files;
    files.readConfigFile = [&](const std::string&) {
        return door::FileRead::okBytes(std::string(config));
    };
    files.dropFiles.read = [&](const std::string&, std::uint64_t offset, std::size_t length) {
        if (offset >= dropFile.size()) return door::FileRead::okBytes({});
        return door::FileRead::okBytes(std::string(dropFile.substr(offset, length)));
    };
    door::DoorCall call;
    const door::DoorConfigResult result = door::readDoorConfig({"zentar.cfg"}, files, call);
    if (result.outcome == door::DoorConfigResult::Outcome::failed) {
        fuzz::require(result.failure.has_value() && !result.failure->message.empty(),
                      "a failed configuration says why");
    } else {
        fuzz::require(!call.dropFilePath.empty() && call.dropFilePath.back() == '\\',
                      "the drop-file directory ends in a backslash");
    }
    return 0;
}
