#pragma once
// The start-up messages of the drop-file readers. Internal to the readers; the
// tests pin the texts.

#include <optional>
#include <string>
#include <string_view>

#include "door/drop_files.hpp"

namespace zentar::door::drop_files_detail {

// How a format words its read failure.
enum class ReadWording {
    standard,      // "■ ERROR reading from file: {path}{name}!"
    noMark,        // the same without the closing "!"
    couldNotRead,  // "■ ERROR: Could not read from file: {path}{name}"
};

// {path} in every message is `dropFilePath` upper-cased when it is a DOS
// directory (a drive letter, or a backslash before the one at its end); a
// Linux directory is shown as written instead, with slashes
// ("/bbs/node1/DOOR.SYS", "./DOOR.SYS").
StartupError notFoundError(std::string_view dropFilePath, std::string_view name);
StartupError openError(std::string_view dropFilePath, std::string_view name);
StartupError readError(std::string_view dropFilePath, std::string_view name, ReadWording wording);

// The failure that a read through the seam stands for, if it failed: no file is
// the not-found message, an open failure the open message, a disk error the read
// message.
std::optional<StartupError> failureOf(const FileRead& read, std::string_view dropFilePath,
                                      std::string_view name, ReadWording wording);

}  // namespace zentar::door::drop_files_detail
