#pragma once
// The caller's line: bytes to and from the caller's terminal. A serial device, a
// descriptor handed over by the BBS, or (in tests) memory. The door kit's serial
// driver works on this seam; it never knows which kind it has.

#include <cstddef>
#include <string>
#include <string_view>

namespace zentar::platform {

class Line {
  public:
    virtual ~Line() = default;

    // The descriptor to wait on for received bytes and hang-ups; -1 when the line
    // has none (memory).
    virtual int pollDescriptor() const = 0;

    // Reads what has arrived, up to `max` bytes, without waiting; 0 when nothing.
    virtual std::size_t receive(char* buffer, std::size_t max) = 0;

    // Sends as much of `bytes` as the line takes now without waiting; returns the
    // count taken.
    virtual std::size_t send(std::string_view bytes) = 0;

    // Waits at most `timeoutMs` milliseconds until the line can take more bytes.
    // True when it can (or may: an interrupted wait also says true, and the next
    // send tells); false when the time ran out or the line is gone. A line that
    // cannot wait says false at once.
    virtual bool waitWritable(int timeoutMs);

    // The caller is still connected (carrier detect, or the peer has not hung up).
    virtual bool carrier() = 0;
};

// A line in memory for tests: what the program sends is collected, what the
// "caller" types is queued, and the carrier can be dropped.
class MemoryLine final : public Line {
  public:
    int pollDescriptor() const override { return -1; }
    std::size_t receive(char* buffer, std::size_t max) override;
    // Takes every byte at once, so it never needs waiting for.
    std::size_t send(std::string_view bytes) override;
    bool waitWritable(int) override { return true; }
    bool carrier() override { return carrier_; }

    void type(std::string_view bytes) { incoming_ += bytes; }
    void dropCarrier() { carrier_ = false; }
    const std::string& sent() const { return sent_; }
    void clearSent() { sent_.clear(); }

  private:
    std::string incoming_;
    std::string sent_;
    bool carrier_ = true;
};

}  // namespace zentar::platform
