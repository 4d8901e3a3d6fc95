// One drop-file reader (the BBS type given by ZENTAR_BBS_TYPE) on any bytes: the
// input is the drop file, and for PCB the part after the marker is USERS. A
// reader either fills the call or returns a message and leaves the call as it
// was; it never reads outside what it was given.

#include <cstddef>
#include <cstdint>
#include <string>

#include "door/door_config.hpp"
#include "door/drop_files.hpp"
#include "fuzz_input.hpp"

namespace {

using namespace zentar;

std::string upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

door::FileRead slice(std::string_view file, std::uint64_t offset, std::size_t size) {
    if (offset >= file.size()) return door::FileRead::okBytes({});
    return door::FileRead::okBytes(std::string(file.substr(offset, size)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = fuzz::splitParts(fuzz::asText(data, size));
    const std::string_view dropFile = parts.first;
    const std::string_view users = parts.second;
    const door::BbsType* type = door::findBbsType(ZENTAR_BBS_TYPE);
    fuzz::require(type != nullptr, "the BBS type is known");

    door::DropFileSource source{
        [&](const std::string& path, std::uint64_t offset, std::size_t length) {
            const std::string name = upper(path.substr(path.rfind('/') + 1));
            if (name == "USERS") return slice(users, offset, length);
            return slice(dropFile, offset, length);
        }};
    door::DoorCall call;
    call.dropFilePath = "C:\\BBS\\";
    const door::DoorCall before = call;
    const auto error = type->reader(call, source);
    if (error) {
        fuzz::require(call.userName == before.userName && call.baudRate == before.baudRate &&
                          call.timeLimitMinutes == before.timeLimitMinutes &&
                          call.commPort == before.commPort,
                      "a failed read leaves the call as it was");
        fuzz::require(!error->message.empty(), "a failure says why");
    }
    return 0;
}
