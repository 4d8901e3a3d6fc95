#pragma once
// The per-byte conversions between the caller's line and the door, in one place:
// a ByteFilter turns what the caller sent into what the door reads, and what the
// door sends into what goes down the line. A FilteredLine puts one filter on top
// of a line; filters stack by wrapping a FilteredLine in another (the first
// wrapped is the one next to the wire). The telnet protocol is one such filter
// (platform/telnet_filter.hpp).

#include <memory>
#include <string>
#include <string_view>

#include "platform/line.hpp"

namespace zentar::platform {

class ByteFilter {
  public:
    virtual ~ByteFilter() = default;
    // Appends to `out` what `in`, the next bytes from the caller, mean to the
    // door. A sequence split between two calls is resumed by the next one.
    // REQUIRES of an implementation: it never appends more bytes than `in` has,
    // so that a line read only as far as the door has room never overflows.
    virtual void fromCaller(std::string_view in, std::string& out) = 0;
    // Appends to `out` the bytes that carry `byte` to the caller.
    virtual void toCaller(char byte, std::string& out) = 0;
};

class FilteredLine final : public Line {
  public:
    FilteredLine(std::unique_ptr<Line> inner, std::unique_ptr<ByteFilter> filter);

    int pollDescriptor() const override { return inner_->pollDescriptor(); }
    int sendDescriptor() const override { return inner_->sendDescriptor(); }
    // Reads at most `max` bytes from the inner line and returns what the filter
    // makes of them; 0 also when all that came was the filter's own (telnet
    // commands, say).
    std::size_t receive(char* buffer, std::size_t max) override;
    // The count of `bytes` whose conversion the inner line took. A conversion
    // cut in two by a full line is finished first at the next send, so the
    // caller never sees half of one.
    std::size_t send(std::string_view bytes) override;
    bool waitWritable(int timeoutMs) override { return inner_->waitWritable(timeoutMs); }
    bool carrier() override { return inner_->carrier(); }
    void configure(std::int32_t speed) override { inner_->configure(speed); }

  private:
    std::unique_ptr<Line> inner_;
    std::unique_ptr<ByteFilter> filter_;
    std::string pending_;  // the rest of a conversion the inner line took part of
    std::string encoded_;  // scratch
};

}  // namespace zentar::platform
