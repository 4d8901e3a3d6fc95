#pragma once
// Reading what a caller's line received, in the tests of the line itself: each
// read waits up to a second for more, so a test never sleeps a fixed time.

#include <poll.h>

#include <string>

#include "platform/line.hpp"

namespace zentar::helpers {

// What `line` receives until `expected` bytes came or a second passes without more.
inline std::string receiveWithin(platform::Line& line, std::size_t expected) {
    std::string got;
    pollfd p{line.pollDescriptor(), POLLIN, 0};
    while (got.size() < expected && ::poll(&p, 1, 1000) > 0) {
        char buffer[64];
        const std::size_t n = line.receive(buffer, sizeof buffer);
        if (n == 0) break;
        got.append(buffer, n);
    }
    return got;
}

}  // namespace zentar::helpers
