/*
 * Asks the kernel for a file's identity and change times and for the current boot's id; failure
 * comes back as nullopt or an empty string.
 */
#include "platform/file_stamp.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/system_calls.hpp"

namespace zentar::platform {

std::optional<FileStamp> fileStamp(DosHandle handle) {
    struct stat info {};
    if (handle == kNoHandle || systemCalls().fstat(handle, &info) != 0) return std::nullopt;
    const auto ns = [](const timespec& t) {
        // Widened to 64 bits before multiplying, so a narrower time_t cannot overflow; 2 s and 5
        // ns give 2000000005.
        return std::int64_t{t.tv_sec} * 1'000'000'000 + std::int64_t{t.tv_nsec};
    };
    return FileStamp{static_cast<std::uint64_t>(info.st_dev),
                     static_cast<std::uint64_t>(info.st_ino),
                     static_cast<std::uint64_t>(info.st_size), ns(info.st_mtim), ns(info.st_ctim)};
}

std::string bootId() {
    const int fd = retryOnInterrupt([] {
        return systemCalls().open("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC, 0);
    });
    if (fd < 0) return {};
    char text[64] = {};
    const ssize_t got = retryOnInterrupt([&] { return systemCalls().read(fd, text, sizeof text); });
    systemCalls().close(fd);
    // A failed read returns -1, which must not become a huge length; it yields an empty id.
    std::string id(text, got > 0 ? static_cast<std::size_t>(got) : 0);
    while (!id.empty() && (id.back() == '\n' || id.back() == ' '))
        id.pop_back();
    return id;
}

}  // namespace zentar::platform
