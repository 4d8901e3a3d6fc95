/*
 * Rules out negative numbers first, then anything fstat does not call a socket, and last asks the
 * socket layer itself for the type.
 */
#include "platform/socket_check.hpp"

#include <sys/socket.h>
#include <sys/stat.h>

#include "platform/system_calls.hpp"

namespace zentar::platform {

bool isSocketDescriptor(int fd) {
    if (fd < 0) return false;
    struct stat info {};
    if (systemCalls().fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode)) return false;
    int type = 0;
    socklen_t size = sizeof type;
    return ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) == 0;
}

}  // namespace zentar::platform
