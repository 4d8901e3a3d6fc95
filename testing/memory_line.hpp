#pragma once
// A caller's line in memory, for tests.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/line.hpp"

namespace zentar::test {

// A line in memory for tests: what the program sends is collected, what the
// "caller" types is queued, the carrier can be dropped, and the line can be made
// to take no bytes (a caller who stopped reading, CTS held low).
class MemoryLine final : public platform::Line {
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
    // Called with the bytes of each send the line takes, once they are in sent().
    std::function<void(std::string_view)> onSent;

  private:
    std::string incoming_;
    std::string sent_;
    bool carrier_ = true;
    bool held_ = false;
    int receiveCalls_ = 0;
    std::size_t largestReceive_ = 0;
};

}  // namespace zentar::test
