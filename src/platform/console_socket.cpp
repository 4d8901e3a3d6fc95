/*
 * Makes a Unix socket at a path the meeting place of a door and the console that attaches to it,
 * with both sides applying the same ownership rules. The listening side checks the path, clears a
 * dead socket file, binds, and hands out accepted descriptors with the peer's user id. The
 * connecting side checks the path, connects, then checks who answered. A connection object wraps
 * one descriptor; its closed flag, set at end of file, on a hard error or when a full write fails,
 * is not cleared again.
 */
#include "platform/console_socket.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "platform/system_calls.hpp"
#include "platform/timed_write.hpp"

namespace zentar::platform {

namespace {

constexpr int kBacklog = 4;

bool socketAddress(const std::string& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    // The zeroed address must keep a zero byte after the path: with a 108-byte sun_path, 107
    // characters fit and 108 are refused.
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

int newSocket() {
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
}

// Somebody accepts connections at `path` now.
bool somebodyListens(const sockaddr_un& address) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // A completed connect is the whole test. The probe is closed at once, so a live door may
    // accept a peer that has already gone.
    const int rc = retryOnInterrupt(
        [&] { return ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address); });
    ::close(fd);
    return rc == 0;
}

// A user the door trusts with its files: itself or root.
bool trustedOwner(uid_t owner) {
    return owner == ::geteuid() || owner == 0;
}

// Why the directory `directory` (and every one above it) is no safe place for a
// socket; empty when it is.
std::string untrustedDirectory(const std::string& directory) {
    char resolved[PATH_MAX];
    // Links are resolved first, so the climb below goes through the real parents and not the names
    // in the given path.
    if (::realpath(directory.c_str(), resolved) == nullptr) {
        return "its directory " + directory + " cannot be reached: " + std::strerror(errno);
    }
    std::filesystem::path at(resolved);
    for (;;) {
        struct stat info {};
        if (::stat(at.c_str(), &info) != 0) {
            return "its directory " + at.string() + " cannot be read: " + std::strerror(errno);
        }
        if (!S_ISDIR(info.st_mode)) return at.string() + " is not a directory";
        if (!trustedOwner(info.st_uid)) {
            return "the directory " + at.string() + " belongs to another user";
        }
        // With the sticky bit, users cannot rename or remove each other's files: mode 1777 passes
        // here, 0777 does not.
        if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (info.st_mode & S_ISVTX) == 0) {
            return "others can write in the directory " + at.string();
        }
        // The root has no relative part, so the climb ends only after the root itself has passed.
        if (!at.has_relative_path()) return {};
        at = at.parent_path();
    }
}

}  // namespace

Status trustedConsolePath(const std::string& path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // A bare file name has an empty parent, which stands for the current directory.
    if (std::string why = untrustedDirectory(parent.empty() ? "." : parent.string());
        !why.empty()) {
        return Status::failure(std::move(why));
    }
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) {
        if (S_ISLNK(info.st_mode)) return Status::failure("a link is at the path");
        if (!S_ISSOCK(info.st_mode))
            return Status::failure("a file that is not a socket is in the way");
        if (!trustedOwner(info.st_uid))
            return Status::failure("the socket there belongs to another user");
    } else if (errno != ENOENT) {
        return Status::failure(std::strerror(errno));
    }
    // Reached with an acceptable socket at the path or with nothing there; a caller that cares
    // must tell the two apart.
    return {};
}

Status prepareConsoleDirectory(const std::string& directory) {
    std::filesystem::path dir(directory);
    // With a trailing slash lstat would follow a link at DIR, and the link check below would miss
    // it.
    while (dir.has_relative_path() && !dir.has_filename())
        dir = dir.parent_path();  // "DIR/" is DIR
    // Something already there is no failure yet: the checks below judge it, and refuse a file that
    // is not a directory.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        return Status::failure("the directory " + dir.string() +
                               " cannot be made: " + std::strerror(errno));
    }
    struct stat info {};
    // This must come before untrustedDirectory, which resolves links and would judge the target
    // instead.
    if (::lstat(dir.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        return Status::failure("a link is at " + dir.string());
    }
    if (std::string why = untrustedDirectory(dir.string()); !why.empty())
        return Status::failure(std::move(why));
    return {};
}

std::optional<uid_t> peerUid(int fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    // The kernel supplies these credentials; they are not bytes that the peer sends.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return std::nullopt;
    return credentials.uid;
}

ConsoleConnection::~ConsoleConnection() {
    if (fd_ >= 0) ::close(fd_);
}

std::size_t ConsoleConnection::readAvailable(char* buffer, std::size_t max) {
    // A read of 0 bytes returns 0, which would pass for end of file below and close the
    // connection.
    if (closed_ || max == 0) return 0;
    const ssize_t n = retryOnInterrupt([&] { return ::read(fd_, buffer, max); });
    if (n > 0) return static_cast<std::size_t>(n);
    if (n < 0 && errno == EAGAIN) return 0;
    // Only the flag changes here; the descriptor stays open until the destructor closes it.
    closed_ = true;
    return 0;
}

long ConsoleConnection::writeSome(const char* data, std::size_t size) {
    if (closed_) {
        errno = EPIPE;
        return -1;
    }
    // MSG_NOSIGNAL turns a vanished peer into EPIPE instead of a SIGPIPE that could end the
    // process.
    const ssize_t n = ::send(fd_, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    // A full socket or an interrupted send leaves the connection open, so the caller can try
    // again.
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        const int saved = errno;
        closed_ = true;
        errno = saved;
    }
    return n;
}

bool ConsoleConnection::write(std::string_view bytes, int timeoutMs) {
    if (closed_) return false;
    const bool sent =
        writeWithin(fd_, bytes, timeoutMs,
                    [this](const char* data, std::size_t size) { return writeSome(data, size); });
    // Part of the bytes may have gone out, so the stream could not be resumed cleanly.
    if (!sent) closed_ = true;
    return sent;
}

ConsoleSocket::ConsoleSocket(const std::string& path) : path_(path) {
    sockaddr_un address;
    if (!socketAddress(path, address)) {
        status_ = Status::failure("the path is empty or too long for a socket");
        return;
    }
    // This runs before anything touches the path, so the unlink below is reached only after a
    // socket of this user or root was found there.
    if (status_ = trustedConsolePath(path); !status_.ok()) return;
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) {
        // bind fails on an existing file even when nobody listens on it, so a dead socket has to
        // be removed first.
        if (somebodyListens(address)) {
            status_ = Status::failure("another door listens there", Retry::mayHelp);
            return;
        }
        ::unlink(path.c_str());  // left by a door that did not end normally
    }
    fd_ = newSocket();
    if (fd_ < 0) {
        status_ = Status::failure(std::strerror(errno));
        return;
    }
    // The file is made with the mode the umask leaves: only the owner's rights,
    // from the moment it exists. Nothing changes it by path later, which a link
    // swapped in meanwhile could redirect.
    const mode_t previousMask = ::umask(0177);
    const int bound = ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // Kept because later calls may overwrite errno before the message is made.
    const int bindErrno = errno;
    ::umask(previousMask);
    if (bound != 0 || ::listen(fd_, kBacklog) != 0 || ::fstat(fd_, &info) != 0 ||
        ::lstat(path.c_str(), &info) != 0) {
        status_ = Status::failure(std::strerror(bound != 0 ? bindErrno : errno));
        // If bind failed, whatever is at the path was not made here and must stay.
        if (bound == 0) ::unlink(path.c_str());
        ::close(fd_);
        fd_ = -1;
        return;
    }
    // The values are from lstat, the last call to fill info: they identify the file at the path,
    // while fstat describes the socket behind the descriptor.
    device_ = info.st_dev;
    inode_ = info.st_ino;
    status_ = {};
}

ConsoleSocket::~ConsoleSocket() {
    if (fd_ < 0) return;
    ::close(fd_);
    struct stat info {};
    // Another door may have put its own socket here since; device and inode must both match, or
    // its file would be removed.
    if (::lstat(path_.c_str(), &info) == 0 && info.st_dev == device_ && info.st_ino == inode_) {
        ::unlink(path_.c_str());
    }
}

std::optional<int> ConsoleSocket::accept(uid_t& peerUid) {
    if (fd_ < 0) return std::nullopt;
    const int fd = retryOnInterrupt(
        [&] { return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK); });
    if (fd < 0) return std::nullopt;
    // The qualifier is needed because the parameter peerUid hides the function. A peer without a
    // readable id is dropped, and the caller sees the same result as when none waits.
    const std::optional<uid_t> uid = platform::peerUid(fd);
    if (!uid) {
        ::close(fd);
        return std::nullopt;
    }
    peerUid = *uid;
    // The caller now owns the descriptor, and decides with peerMayAttach whether the peer may
    // stay.
    return fd;
}

bool peerMayAttach(uid_t peerUid) {
    return peerUid == ::geteuid() || peerUid == 0;
}

int connectConsoleSocket(const std::string& path) {
    sockaddr_un address;
    if (!socketAddress(path, address)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    // Blocking during connect, so a full backlog means waiting and not EAGAIN; O_NONBLOCK is set
    // once connected.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (retryOnInterrupt([&] {
            return ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        }) != 0) {
        // close may change errno, which the caller reads for the reason.
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

Status connectToDoor(const std::string& path, int& fd, bool* nobodyListens) {
    fd = -1;
    if (nobodyListens != nullptr) *nobodyListens = false;
    if (const Status trusted = trustedConsolePath(path); !trusted.ok())
        return Status::failure("Refused the console at " + path + ": " + trusted.message() + ".");
    const int connected = connectConsoleSocket(path);
    if (connected < 0) {
        const int saved = errno;
        // ECONNREFUSED means a socket file without a listener; a missing file gives ENOENT and
        // leaves this false.
        if (nobodyListens != nullptr) *nobodyListens = saved == ECONNREFUSED;
        return Status::failure("Cannot attach to the door's console at " + path + ": " +
                               std::strerror(saved));
    }
    const std::optional<uid_t> uid = peerUid(connected);
    // The path check covered the file's owner; this covers the process that actually answered.
    if (!uid || !peerMayAttach(*uid)) {
        ::close(connected);
        return Status::failure("Refused the console at " + path + ": another user listens there" +
                               (uid ? " (user id " + std::to_string(*uid) + ")." : "."));
    }
    fd = connected;
    return {};
}

// Does not test whether anybody listens: the caller must already know, for example from
// connectToDoor. False covers a removed socket, a refused path and no socket at all.
bool removeStaleDoorSocket(const std::string& path, int youngSeconds) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) return false;
    // With youngSeconds 10, a socket changed 4 seconds ago gives true and stays. The age runs from
    // the last status change, so a chmod restarts it.
    if (std::time(nullptr) - info.st_ctime < youngSeconds) return true;
    if (trustedConsolePath(path).ok()) ::unlink(path.c_str());
    return false;
}

}  // namespace zentar::platform
