/*
 * Keeps one non-blocking inotify descriptor and drains its events unparsed, so the owner learns
 * that names changed but not which.
 */
#include "platform/directory_watch.hpp"

#include <sys/inotify.h>
#include <unistd.h>

#include "platform/system_calls.hpp"

namespace zentar::platform {

DirectoryWatch::DirectoryWatch(const std::string& directory) {
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) return;
    if (::inotify_add_watch(fd_, directory.c_str(),
                            IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_ONLYDIR) < 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

DirectoryWatch::~DirectoryWatch() {
    if (fd_ >= 0) ::close(fd_);
}

bool DirectoryWatch::takeChanges() {
    if (fd_ < 0) return false;
    alignas(inotify_event) char buffer[4096];
    bool any = false;
    // Reads until EAGAIN ends the loop: an event left queued would keep the descriptor readable
    // and wake poll() again at once.
    while (retryOnInterrupt([&] { return ::read(fd_, buffer, sizeof buffer); }) > 0)
        any = true;
    return any;
}

}  // namespace zentar::platform
