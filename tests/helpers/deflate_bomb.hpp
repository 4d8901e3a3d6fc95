#pragma once
// What a caller who claims to compress sends: the start of a zlib stream that
// inflates about 160 times (a block of fixed codes, a zero, then matches of 258
// bytes at distance 1 over and over, each 13 bits of it 258 zero bytes). No
// byte of it is a telnet command, XON, XOFF, ESC or a letter the game's menu
// acts on.

#include <cstddef>
#include <string>

namespace zentar::helpers {

inline std::string deflateBomb(std::size_t bytes) {
    const std::string cycle = "\x62\x18\x05\xa3\x60\x14\x8c\x82\x51\x30\x0a\x46\xc1\x28";
    std::string out = "\x78\x01";
    while (out.size() < bytes)
        out += cycle;
    out.resize(bytes);
    return out;
}

}  // namespace zentar::helpers
