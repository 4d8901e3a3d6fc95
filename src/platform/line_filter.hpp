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
    // Moves to the end of `out` what the filter has to send the caller of its own
    // accord (a protocol's answers), in order; nothing by default.
    virtual void takeReplies(std::string& /*out*/) {}
};

// What a filter sends of its own goes out between two whole conversions of the
// door's bytes: at once where the inner line takes it (when the line is made,
// and after each receive), else before anything more of the door's. Up to
// kMaxOwedReplyBytes wait; a caller that asks for more and never reads loses
// the rest.
class FilteredLine final : public Line {
  public:
    static constexpr std::size_t kMaxOwedReplyBytes = 4096;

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
    bool carrier() override { return inner_->carrier(); }
    void configure(std::int32_t speed) override { inner_->configure(speed); }

  private:
    // Takes the filter's replies and sends what the inner line takes of what is owed.
    void sendReplies();

    std::unique_ptr<Line> inner_;
    std::unique_ptr<ByteFilter> filter_;
    // What the wire is owed before the next of the door's bytes: the rest of a
    // conversion the inner line took part of, then the filter's replies.
    std::string pending_;
    std::string replies_;  // scratch
    std::string encoded_;  // scratch
};

}  // namespace zentar::platform
