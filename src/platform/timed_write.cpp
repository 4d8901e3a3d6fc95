/*
 * Tries the write first and polls for room only when nothing was taken, with one deadline fixed at
 * the start for all the waits.
 */
#include "platform/timed_write.hpp"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform/clock.hpp"
#include "platform/system_calls.hpp"

namespace zentar::platform {

bool writeWithin(int fd, std::string_view bytes, int timeoutMs, const WriteOnce& once) {
    const std::int64_t deadline = steadyMilliseconds() + std::max(0, timeoutMs);
    while (!bytes.empty()) {
        const long n = retryOnInterrupt([&] { return once(bytes.data(), bytes.size()); });
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        // A result of 0 counts as no room, like EAGAIN.
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
        const std::int64_t left = deadline - steadyMilliseconds();
        if (left <= 0) return false;
        pollfd p{fd, POLLOUT, 0};
        // A time-out or an interrupted poll leads to one more write before the deadline check
        // decides.
        const int ready = systemCalls().poll(&p, 1, static_cast<int>(left));
        if (ready > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) return false;
    }
    return true;
}

}  // namespace zentar::platform
