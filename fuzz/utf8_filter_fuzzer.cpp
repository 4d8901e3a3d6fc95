// The UTF-8 filter of a caller whose terminal speaks UTF-8, on any bytes the
// caller could send, in pieces of any size: a piece never gives the door more
// bytes than it had, and every byte the door sends (any of the 256) comes back
// from the caller's UTF-8 as the same CP437 byte.
//
// Input: a length byte, then that many bytes of the caller, again and again.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_input.hpp"
#include "platform/utf8_filter.hpp"

using namespace zentar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::Utf8Filter fromCaller;
    const std::string door = fuzz::fromCallerInPieces(fromCaller, data, size);

    // What the door sends (the bytes it read, and the raw input), to the caller's
    // terminal and typed back.
    const std::string sent = door + std::string(fuzz::asText(data, size));
    platform::Utf8Filter doorSide;
    std::string terminal;
    for (const char c : sent)
        doorSide.toCaller(c, terminal);
    platform::Utf8Filter typedBack;
    std::string received;
    typedBack.fromCaller(terminal, received);
    fuzz::require(received == sent, "every byte sent comes back as typed");
    return 0;
}
