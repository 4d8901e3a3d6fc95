#include "door/drop_files_messages.hpp"
#include "platform/ascii.hpp"

#include "door/drop_files_source.hpp"
#include "door/drop_files_text.hpp"
#include "platform/cp437.hpp"
#include "support/text_helpers.hpp"

namespace zentar::door::drop_files_detail {

using namespace zentar::platform::literals;

namespace {
// A DOS directory names a drive or has a backslash of its own (the one at the
// end was added when the configuration was read).
bool isDosDirectory(std::string_view dropFilePath) {
    if (dropFilePath.size() >= 2 && dropFilePath[1] == ':') return true;
    if (dropFilePath.ends_with('\\')) dropFilePath.remove_suffix(1);
    return dropFilePath.find('\\') != std::string_view::npos;
}

// The file as the sysop knows it. A Linux directory is shown as it was
// written, with slashes, since its letter case is part of its name; a DOS
// directory keeps its upper-case, backslashed form.
std::string pathAndName(std::string_view dropFilePath, std::string_view name) {
    if (!isDosDirectory(dropFilePath)) return dropFileName(dropFilePath, name);
    return platform::upperAscii(dropFilePath) + std::string(name);
}
}  // namespace

StartupError notFoundError(std::string_view dropFilePath, std::string_view name) {
    return {std::string("■ ERROR: "_cp437) + pathAndName(dropFilePath, name) + " not found!"};
}

StartupError openError(std::string_view dropFilePath, std::string_view name) {
    return {std::string("■ ERROR opening file:  "_cp437) + pathAndName(dropFilePath, name) + "!"};
}

StartupError readError(std::string_view dropFilePath, std::string_view name, ReadWording wording) {
    const std::string file = pathAndName(dropFilePath, name);
    switch (wording) {
        case ReadWording::couldNotRead:
            return {std::string("■ ERROR: Could not read from file: "_cp437) + file};
        case ReadWording::noMark:
            return {std::string("■ ERROR reading from file: "_cp437) + file};
        case ReadWording::standard:
            break;
    }
    return {std::string("■ ERROR reading from file: "_cp437) + file + "!"};
}

std::optional<StartupError> failureOf(const FileRead& read, std::string_view dropFilePath,
                                      std::string_view name, ReadWording wording) {
    switch (read.status) {
        case FileRead::Status::ok:
            return std::nullopt;
        case FileRead::Status::notFound:
            return notFoundError(dropFilePath, name);
        case FileRead::Status::cannotOpen:
            return openError(dropFilePath, name);
        case FileRead::Status::readFailed:
            break;
    }
    return readError(dropFilePath, name, wording);
}

}  // namespace zentar::door::drop_files_detail
