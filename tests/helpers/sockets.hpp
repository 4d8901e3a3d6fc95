#pragma once
// Sockets for the tests of the caller's line: a listener on loopback (an
// ephemeral port) or on a Unix socket in a temporary directory, as a BBS
// listens for the door to connect, and a connected pair, as a BBS hands one
// end over. Every descriptor is close-on-exec unless handed to a child.

#include <string>
#include <utility>

namespace zentar::helpers {

class Listener {
  public:
    // Listens on 127.0.0.1 at a port the kernel picks.
    static Listener tcp();
    // Listens on the Unix stream socket `path`.
    static Listener unixSocket(const std::string& path);
    ~Listener();
    Listener(Listener&& other) noexcept;
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    int port() const { return port_; }
    // "tcp:127.0.0.1:PORT" or "unix:PATH", as --line names it.
    const std::string& where() const { return where_; }
    // The next connection, waited for up to `timeoutMs`; -1 when none came.
    int accept(int timeoutMs = 10'000);

  private:
    Listener() = default;
    int fd_ = -1;
    int port_ = 0;
    std::string where_;
};

// A TCP port on 127.0.0.1 that refuses connections for as long as the returned
// socket (bound, not listening) stays open: {the socket, "tcp:127.0.0.1:PORT"}.
std::pair<int, std::string> refusingPort();

// A connected pair of Unix stream sockets: {the door's end, the caller's end}.
std::pair<int, int> socketPair();
// The same with the door's send buffer and the caller's receive buffer cut to
// `bufferBytes`, so that a screen or two fill the line.
std::pair<int, int> socketPair(int bufferBytes);

// Whether everything sent on the Unix stream socket `fd` has been read at the
// other end (its send queue is empty): the door has taken what the caller typed.
bool peerHasReadAll(int fd);

}  // namespace zentar::helpers
