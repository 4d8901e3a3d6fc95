#pragma once
// The caller's line: bytes to and from the caller's terminal. A serial device, a
// descriptor handed over by the BBS, or (in tests) memory. The door kit's serial
// driver works on this seam; it never knows which kind it has.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zentar::platform {

class Line {
  public:
    virtual ~Line() = default;

    // The descriptor to wait on for received bytes and hang-ups; -1 when the line
    // has none (memory).
    virtual int pollDescriptor() const = 0;

    // The descriptor to wait on for room to send (POLLOUT); -1 when the line has
    // none (memory) or has hung up.
    virtual int sendDescriptor() const { return -1; }

    // Reads what has arrived, up to `max` bytes, without waiting; 0 when nothing.
    // Never reads more than `max` from the kernel: what does not fit stays there.
    virtual std::size_t receive(char* buffer, std::size_t max) = 0;

    // Sends as much of `bytes` as the line takes now without waiting; returns the
    // count taken.
    virtual std::size_t send(std::string_view bytes) = 0;

    // The caller is still connected (carrier detect, or the peer has not hung up).
    virtual bool carrier() = 0;

    // A hang-up wakes a wait on pollDescriptor (POLLHUP, end of file), so that a
    // wait need not look at carrier() on a timer. False for a line without a
    // descriptor and for a device whose carrier is read from its modem lines.
    virtual bool hangUpWakesWait() const { return pollDescriptor() >= 0; }

    // Programs the line for a caller at `speed` bits per second, 8N1 (0: the
    // speed as it is). Only a serial device has anything to program.
    virtual void configure(std::int32_t) {}
};

}  // namespace zentar::platform
