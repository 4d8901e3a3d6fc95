/*
 * Makes the sockets a test uses to play the other side of a connection: listeners, a port that
 * refuses, and connected pairs. The two Listener factories bind, listen and record the address
 * text, and accept then hands out connections the test must close. Failed set-up throws
 * std::runtime_error, while accept and peerHasReadAll report failure through their return value.
 */
#include "helpers/sockets.hpp"

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace zentar::helpers {

Listener Listener::tcp() {
    Listener l;
    l.fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose; getsockname below overwrites `address` with the port it
    // chose, so that port_ and where_ can name it.
    address.sin_port = 0;
    socklen_t size = sizeof address;
    if (l.fd_ < 0 || ::bind(l.fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(l.fd_, 8) != 0 ||
        ::getsockname(l.fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        throw std::runtime_error(std::string("Listener: ") + std::strerror(errno));
    }
    l.port_ = ntohs(address.sin_port);
    l.where_ = "tcp:127.0.0.1:" + std::to_string(l.port_);
    return l;
}

Listener Listener::unixSocket(const std::string& path) {
    Listener l;
    l.fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must keep a terminating zero, which path.copy does not write: it comes from the
    // zeroed `address`. With Linux's 108 bytes, a path of 107 characters fits and one of 108
    // throws.
    if (path.size() >= sizeof address.sun_path) throw std::runtime_error("Listener: long path");
    path.copy(address.sun_path, path.size());
    if (l.fd_ < 0 || ::bind(l.fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(l.fd_, 8) != 0) {
        throw std::runtime_error(std::string("Listener: ") + std::strerror(errno));
    }
    l.where_ = "unix:" + path;
    return l;
}

// The source is left with -1, so its destructor does not close the descriptor the new object now
// owns.
Listener::Listener(Listener&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), port_(other.port_), where_(std::move(other.where_)) {}

Listener::~Listener() {
    if (fd_ >= 0) ::close(fd_);
}

int Listener::accept(int timeoutMs) {
    pollfd p{fd_, POLLIN, 0};
    // accept4 on this blocking socket would wait without limit, so poll applies the time-out
    // first.
    if (::poll(&p, 1, timeoutMs) <= 0) return -1;
    return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
}

std::pair<int, std::string> refusingPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        throw std::runtime_error(std::string("refusingPort: ") + std::strerror(errno));
    }
    return {fd, "tcp:127.0.0.1:" + std::to_string(ntohs(address.sin_port))};
}

std::pair<int, int> socketPair() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        throw std::runtime_error(std::string("socketpair: ") + std::strerror(errno));
    }
    return {fds[0], fds[1]};
}

std::pair<int, int> socketPair(int bufferBytes) {
    const auto [doorEnd, callerEnd] = socketPair();
    // Linux doubles the size given and enforces a minimum, so the line holds not exactly
    // `bufferBytes`.
    if (::setsockopt(doorEnd, SOL_SOCKET, SO_SNDBUF, &bufferBytes, sizeof bufferBytes) != 0 ||
        ::setsockopt(callerEnd, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes) != 0) {
        throw std::runtime_error(std::string("setsockopt: ") + std::strerror(errno));
    }
    return {doorEnd, callerEnd};
}

bool peerHasReadAll(int fd) {
    int queued = 0;
    // The queue size Linux reports counts buffer overhead too, so only zero is meaningful. A
    // failed ioctl counts as not read.
    return ::ioctl(fd, SIOCOUTQ, &queued) == 0 && queued == 0;
}

}  // namespace zentar::helpers
