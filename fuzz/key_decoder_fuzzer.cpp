// The key decoder on any bytes a terminal could send, in pieces that arrive at
// any times: every key is a character or an extended code, and once the escape
// delay has passed with no more bytes nothing is left waiting.
//
// Input: pairs of a length byte and a delay byte, each followed by that many
// bytes of terminal input, until the input ends.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_input.hpp"
#include "platform/key_decoder.hpp"

using namespace zentar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::KeyDecoder decoder;
    std::int64_t now = 1000;
    std::size_t at = 0;
    while (at + 2 <= size) {
        const std::size_t length = data[at];
        now += data[at + 1];
        at += 2;
        const std::size_t piece = length < size - at ? length : size - at;
        decoder.feed(fuzz::asText(data + at, piece), now);
        at += piece;
        if (const auto deadline = decoder.deadline())
            fuzz::require(*deadline >= now - platform::KeyDecoder::kEscapeDelayMs,
                          "a deadline is never long past");
        // The reader takes keys as they come, as the door does.
        while (decoder.keysWaiting() > platform::KeyDecoder::kQueueLimit / 2) {
            const auto key = decoder.takeKey();
            fuzz::require(key.has_value(), "a waiting key can be taken");
            fuzz::require(key->character == 0 ? key->extendedCode != 0 : key->extendedCode == 0,
                          "a key is a character or an extended code");
        }
    }
    decoder.expire(now + platform::KeyDecoder::kEscapeDelayMs + 1);
    fuzz::require(!decoder.deadline().has_value(), "nothing waits once the delay has passed");
    while (const auto key = decoder.takeKey()) {
        fuzz::require(key->character == 0 ? key->extendedCode != 0 : key->extendedCode == 0,
                      "a key is a character or an extended code");
    }
    fuzz::require(!decoder.keyWaiting(), "every key was taken");
    return 0;
}
