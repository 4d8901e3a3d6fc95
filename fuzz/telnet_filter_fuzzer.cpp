// The telnet filter on any bytes a caller's client could send, in pieces of any
// size: a piece never gives the door more bytes than it had, and what the door
// sends (every byte, 255 included) reaches a second filter as it was sent.
//
// Input: a length byte, then that many bytes of the caller, again and again.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_input.hpp"
#include "platform/telnet_filter.hpp"

using namespace zentar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::TelnetFilter fromClient;
    const std::string door = fuzz::fromCallerInPieces(fromClient, data, size);

    // What the door sends, through a filter on each side of the connection. A CR
    // is followed by something other than NUL or LF, which it would swallow.
    std::string sent;
    for (const char c : door)
        sent += c == '\r' ? std::string("\r ") : std::string(1, c);
    platform::TelnetFilter doorSide;
    platform::TelnetFilter clientSide;
    std::string wire;
    for (const char c : sent)
        doorSide.toCaller(c, wire);
    std::string received;
    clientSide.fromCaller(wire, received);
    fuzz::require(received == sent, "what the door sends arrives as sent");
    return 0;
}
