#pragma once
// A log the sysop names (--log=PATH): a text file the door only ever appends to,
// opened once at start-up and shared by every node that names it. Each line goes
// out in one write on a file opened for appending, so the lines of nodes that
// log at the same moment never mix within a line.

#include <string>
#include <string_view>

#include "platform/status.hpp"

namespace zentar::platform {

class LogFile {
  public:
    LogFile() = default;
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Opens (creating it, mode 0640 less the umask) `path` for appending: ok, or
    // a failure whose message says why ("No such file or directory").
    [[nodiscard]] Status open(const std::string& path);
    bool isOpen() const { return fd_ >= 0; }

    // Appends `line` and a line feed in one write. A write the disk refuses is
    // dropped: the log is never a reason to stop the call.
    void append(std::string_view line);

  private:
    int fd_ = -1;
};

// The process's id, which tells apart the lines of two calls in one log.
int processId();

}  // namespace zentar::platform
