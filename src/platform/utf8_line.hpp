#pragma once
// The caller's line for a terminal that speaks UTF-8 (--utf8). The program works
// in CP437 throughout; this line turns every byte it sends into the UTF-8 form of
// the PC's glyph (box drawing, blocks, accented letters) and the caller's UTF-8
// back into CP437 bytes before they become keys. Bytes below 80h pass unchanged
// both ways, so control codes and ANSI sequences mean what they meant. A typed
// character with no CP437 form, and a malformed sequence, arrive as '?'.
//
// It wraps the line the start-up opened and owns it; carrier, hang-ups and
// waiting are that line's.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/line.hpp"

namespace zentar::platform {

class Utf8Line final : public Line {
  public:
    explicit Utf8Line(std::unique_ptr<Line> inner);

    int pollDescriptor() const override { return inner_->pollDescriptor(); }
    // Decoded CP437 bytes, at most `max`; a character split across reads waits
    // for its rest.
    std::size_t receive(char* buffer, std::size_t max) override;
    // Takes the CP437 bytes whose UTF-8 form the inner line took. When the inner
    // line takes only part of one character's form, that byte counts as taken and
    // the rest of its form goes out first at the next send or wait.
    std::size_t send(std::string_view bytes) override;
    bool waitWritable(int timeoutMs) override;
    bool carrier() override { return inner_->carrier(); }

  private:
    // Sends what is left of a character's form; true when nothing is left.
    bool sendUnfinished();
    // Decodes the whole characters of undecoded_ into `buffer`, at most `max`.
    std::size_t decode(char* buffer, std::size_t max);

    std::unique_ptr<Line> inner_;
    std::string unsentTail_;  // the rest of one character's UTF-8 form
    std::string undecoded_;   // the start of a UTF-8 character still arriving
};

}  // namespace zentar::platform
