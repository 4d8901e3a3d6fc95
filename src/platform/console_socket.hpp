#pragma once
// The Unix socket through which a sysop's terminal becomes the console of a door
// that runs without one. The door listens at a path; `--attach PATH` connects.
// The byte stream is plain: from the door, what the console terminal is to show
// (the view's output, or a refusal line); to the door, the keys typed.
//
// Nobody else can pose as either end. The socket file is made with mode 0600
// from the start (the umask is set around bind; nothing is changed by path
// afterwards), so only the door's user (and root) can connect, and the door
// checks the peer's user id as well. Both ends trust a path only by the rules
// of trustedConsolePath: no link at it, and no directory on the way that
// another user could change. The attach client also checks whom it reached
// (SO_PEERCRED): the door's own user or root.

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/status.hpp"

namespace zentar::platform {

// One connected end: non-blocking, close-on-exec, closed by the destructor.
class ConsoleConnection {
  public:
    explicit ConsoleConnection(int fd, uid_t peerUid = 0) : fd_(fd), peerUid_(peerUid) {}
    ~ConsoleConnection();
    ConsoleConnection(const ConsoleConnection&) = delete;
    ConsoleConnection& operator=(const ConsoleConnection&) = delete;

    int descriptor() const { return closed_ ? -1 : fd_; }
    // The user id the peer connected as (SO_PEERCRED).
    uid_t peerUid() const { return peerUid_; }

    // Reads what has arrived, without waiting; 0 when nothing. At the peer's end
    // of file or an error the connection counts as closed.
    std::size_t readAvailable(char* buffer, std::size_t max);
    // One write that never waits, for a view's WriteCall: how many bytes the
    // socket took, or -1 with errno set (EAGAIN: full for now). A peer that has
    // gone closes the connection.
    long writeSome(const char* data, std::size_t size);
    // Writes all of `bytes` as writeWithin does (timed_write.hpp): waiting for
    // room at most `timeoutMs` in all, 0 for only what the socket takes at once
    // (the door's answers, which never wait outside its loop). False, and
    // closed, when the peer is gone or the time ran out first.
    bool write(std::string_view bytes, int timeoutMs);
    bool closed() const { return closed_; }

  private:
    int fd_;
    uid_t peerUid_;
    bool closed_ = false;
};

class ConsoleSocket {
  public:
    // Listens at `path`. A socket file there that nobody listens on (left by a
    // door that was killed) is replaced; any other kind of file is left alone,
    // and a path trustedConsolePath refuses is not used. status() tells which.
    explicit ConsoleSocket(const std::string& path);
    // Stops listening and removes the socket file, if it is still the one made.
    ~ConsoleSocket();
    ConsoleSocket(const ConsoleSocket&) = delete;
    ConsoleSocket& operator=(const ConsoleSocket&) = delete;

    // Ok when the socket is ready. Otherwise a failure whose message says why
    // the path cannot be used; one that may be retried when a live door
    // listens at the path already.
    const Status& status() const { return status_; }
    const std::string& path() const { return path_; }

    // The descriptor to wait on for a new connection; -1 when not listening.
    int descriptor() const { return fd_; }
    // A connection that waits to be taken, without waiting; empty when none.
    std::optional<int> accept(uid_t& peerUid);

  private:
    std::string path_;
    int fd_ = -1;
    Status status_ = Status::failure("not yet listening");
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

// The user ids that may attach: the door's own, and root. The same holds of
// the user a client finds listening.
bool peerMayAttach(uid_t peerUid);

// Ok when `path` can be trusted as a console socket's path, else a failure
// whose message says why not. Refused: a link at the path (never followed), a
// file there that is not a socket or is another user's (neither ours nor
// root's), and a path whose directory, or any directory above it, belongs to
// another user or can be written by others (group or world) without the sticky
// bit: in such a directory another user could move the socket aside and put
// their own there.
Status trustedConsolePath(const std::string& path);

// The user id of the process at the other end of a connected Unix socket.
std::optional<uid_t> peerUid(int fd);

// Connects to the door listening at `path`: the descriptor (non-blocking,
// close-on-exec), or -1 with errno set. Checks nothing; see connectToDoor.
int connectConsoleSocket(const std::string& path);

// Connects to the door at `path` after checking that the path may be trusted
// and that the listener is the door's own user or root: ok with the descriptor
// in `fd`, or a failure whose message is one line saying what was refused or
// what failed, with `fd` -1. Where `nobodyListens` is given it tells whether
// the connect found nobody listening at the path: a socket its door left behind
// (removeStaleDoorSocket), or one whose door is only starting.
[[nodiscard]] Status connectToDoor(const std::string& path, int& fd, bool* nobodyListens = nullptr);

// A socket at `path` that nobody listens on is removed once it is at least
// `youngSeconds` old and its path may be trusted (trustedConsolePath). True
// when it is younger: its door may be starting, so look again soon.
bool removeStaleDoorSocket(const std::string& path, int youngSeconds);

// Makes `directory` for the console sockets of many doors: created with mode
// 0700 when missing (its parent must be trusted), then held to the same rules.
// Ok when it may be used, else a failure whose message says why not.
[[nodiscard]] Status prepareConsoleDirectory(const std::string& directory);

}  // namespace zentar::platform
