// The telnet filter on any bytes a caller's client could send, in pieces of any
// size: a piece never gives the door more bytes than it had, and what the door
// sends (every byte, 255 included) reaches a second filter as it was sent. A
// negotiating filter reads the same data (a bare LF as CR), and answers only
// with whole negotiations, never one that agrees to compression.
//
// Input: a length byte, then that many bytes of the caller, again and again.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_input.hpp"
#include "platform/telnet_filter.hpp"

using namespace zentar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::TelnetFilter fromClient;
    const std::string door = fuzz::fromCallerInPieces(fromClient, data, size);

    platform::TelnetFilter negotiating(platform::TelnetMode::negotiate);
    std::string replies;
    negotiating.takeReplies(replies);
    std::string expected = door;
    std::replace(expected.begin(), expected.end(), '\n', '\r');
    fuzz::require(fuzz::fromCallerInPieces(negotiating, data, size) == expected,
                  "negotiating, the same data, each bare LF a CR");
    negotiating.takeReplies(replies);
    fuzz::require(replies.size() % 3 == 0, "answers are whole negotiations");
    for (std::size_t at = 0; at < replies.size(); at += 3) {
        const auto verb = static_cast<unsigned char>(replies[at + 1]);
        const auto option = static_cast<unsigned char>(replies[at + 2]);
        fuzz::require(static_cast<unsigned char>(replies[at]) == 255 && verb >= 251 && verb <= 254,
                      "an answer is IAC and a negotiation");
        fuzz::require(!((option == 85 || option == 86) && (verb == 251 || verb == 253)),
                      "compression is never agreed to");
    }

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
