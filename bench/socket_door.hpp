#pragma once
// For the idle benchmarks: a headless door whose caller is on a socket, with the
// real clock, the real blocking wait (counted) and the signal wake-up, and its
// call started. The benchmark plays the caller on callerEnd().

#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>

#include "cpu_usage.hpp"
#include "door/door.hpp"
#include "platform/descriptor_line.hpp"
#include "platform/wakeup.hpp"

namespace zentar::bench {

class SocketDoor {
  public:
    SocketDoor()
        : ends_(connectedPair()),
          line_(ends_[0], ends_[0], false),
          waiter(clock_),
          door(clock_, waiter) {
        door.wakeup = wakeup_.installed() ? &wakeup_ : nullptr;
        door.call.userName = "Idle Caller";
        door.call.baudRate = 38400;
        door.attachLine(line_);
        door::startCall(door);
    }
    ~SocketDoor() {
        ::close(ends_[1]);
        ::close(ends_[0]);
    }
    SocketDoor(const SocketDoor&) = delete;
    SocketDoor& operator=(const SocketDoor&) = delete;

    int callerEnd() const { return ends_[1]; }

  private:
    // The benchmark cannot run without its socket pair: it ends here.
    static std::array<int, 2> connectedPair() {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
            std::perror("socketpair");
            std::exit(1);
        }
        return {pair[0], pair[1]};
    }

    std::array<int, 2> ends_;
    platform::DescriptorLine line_;
    platform::SystemClock clock_;
    platform::SignalWakeup wakeup_;

  public:
    CountingWaiter waiter;
    door::Door door;
};

}  // namespace zentar::bench
