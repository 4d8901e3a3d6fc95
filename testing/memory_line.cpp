/*
 * Queues the caller's bytes for the program and collects what it sends.
 */
#include "testing/memory_line.hpp"

#include <algorithm>

namespace zentar::test {

std::size_t MemoryLine::receive(char* buffer, std::size_t max) {
    ++receiveCalls_;
    largestReceive_ = std::max(largestReceive_, max);
    // A short queue gives what it has, an empty one 0; bytes beyond `max` stay for the next call.
    const std::size_t n = std::min(max, incoming_.size());
    incoming_.copy(buffer, n);
    incoming_.erase(0, n);
    return n;
}

std::size_t MemoryLine::send(std::string_view bytes) {
    if (held_) return 0;
    sent_ += bytes;
    if (onSent) onSent(bytes);
    return bytes.size();
}

}  // namespace zentar::test
