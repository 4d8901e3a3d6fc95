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

// A line in memory for tests: what the program sends is collected, what the
// "caller" types is queued, the carrier can be dropped, and the line can be made
// to take no bytes (a caller who stopped reading, CTS held low).
class MemoryLine final : public Line {
  public:
    int pollDescriptor() const override { return -1; }
    std::size_t receive(char* buffer, std::size_t max) override;
    // Takes every byte at once, so it never needs waiting for; nothing while held.
    std::size_t send(std::string_view bytes) override;
    bool carrier() override { return carrier_; }

    void type(std::string_view bytes) { incoming_ += bytes; }
    void dropCarrier() { carrier_ = false; }
    void holdSends(bool held) { held_ = held; }
    // Bytes typed and not yet received.
    std::size_t unread() const { return incoming_.size(); }
    // How many times the program called receive, and the largest `max` it asked for.
    int receiveCalls() const { return receiveCalls_; }
    std::size_t largestReceive() const { return largestReceive_; }
    const std::string& sent() const { return sent_; }
    void clearSent() { sent_.clear(); }

  private:
    std::string incoming_;
    std::string sent_;
    bool carrier_ = true;
    bool held_ = false;
    int receiveCalls_ = 0;
    std::size_t largestReceive_ = 0;
};

}  // namespace zentar::platform
