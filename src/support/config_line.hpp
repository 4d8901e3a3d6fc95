#pragma once
// Reading one numbered line of a text file, such as the door configuration file.

#include <string>
#include <string_view>

namespace zentar::support {

// The text of line `n` (counted from 1) of the file `fileName`, read by the rules
// of TextLineReader (CR LF, CR or LF ends a line; Ctrl-Z ends the data; cut to
// 255 characters). Lines past the end, and n below 1, are empty. The file is
// opened read-only and closed on every call. A file that cannot be opened or read
// ends the program as a run-time I/O error with the DOS error number (2 when it is
// missing, 3 when its directory is, 5 for a directory or a file we may not read).
std::string readConfigLine(std::string_view fileName, int n);

}  // namespace zentar::support
