#include "platform/log_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/system_calls.hpp"

namespace zentar::platform {

LogFile::~LogFile() {
    if (fd_ >= 0) systemCalls().close(fd_);
}

Status LogFile::open(const std::string& path) {
    const int fd = retryOnInterrupt([&] {
        return systemCalls().open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640);
    });
    if (fd < 0) return Status::failure(std::strerror(errno));
    fd_ = fd;
    return {};
}

void LogFile::append(std::string_view line) {
    if (fd_ < 0) return;
    std::string text(line);
    text += '\n';
    // One write keeps the line whole among other nodes' lines; a short write (a
    // full disk) leaves the rest out rather than splitting the line around theirs.
    retryOnInterrupt([&] { return systemCalls().write(fd_, text.data(), text.size()); });
}

int processId() {
    return static_cast<int>(::getpid());
}

}  // namespace zentar::platform
