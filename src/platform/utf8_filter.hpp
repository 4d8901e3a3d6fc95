#pragma once
// The conversion for a caller whose terminal speaks UTF-8 (--utf8). The program
// works in CP437 throughout; this filter turns every byte it sends into the UTF-8
// form of the PC's glyph (box drawing, blocks, accented letters) and the caller's
// UTF-8 back into CP437 bytes before they become keys. Bytes below 80h pass
// unchanged both ways, so control codes and ANSI sequences mean what they meant.
// A typed character with no CP437 form, and a malformed sequence, arrive as '?'.
// It sits above the telnet filter: what it decodes is the caller's data.

#include <string>
#include <string_view>

#include "platform/line_filter.hpp"

namespace zentar::platform {

class Utf8Filter final : public ByteFilter {
  public:
    // Whole characters become CP437 bytes; one split between two calls waits for
    // its rest. Never more bytes out than in: a character begun in an earlier
    // call is paid for by its continuation bytes here, and one that a foreign
    // byte cuts short is dropped.
    void fromCaller(std::string_view in, std::string& out) override;
    void toCaller(char byte, std::string& out) override;

  private:
    std::string begun_;  // the start of a UTF-8 character still arriving
};

}  // namespace zentar::platform
