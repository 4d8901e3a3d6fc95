#pragma once
// The one rule for a write that must not block the program for long where no
// loop can wait for it: the console terminal given back after the call, the
// attach client (a process of its own), and a console connection's short
// answer. The caller owns the time-out.

#include <cstddef>
#include <functional>
#include <string_view>

namespace zentar::platform {

// One write that never waits: how many bytes `fd` took of `data`, or -1 with
// errno set (EAGAIN: no room now).
using WriteOnce = std::function<long(const char* data, std::size_t size)>;

// Writes all of `bytes` to `fd` through `once`, retrying interrupted and partial
// writes and waiting for room on `fd` at most `timeoutMs` of steady time in all
// (0: only what the descriptor takes at once). True when every byte went;
// false when the descriptor hung up, failed or the time ran out first (what
// was taken stays taken).
bool writeWithin(int fd, std::string_view bytes, int timeoutMs, const WriteOnce& once);

}  // namespace zentar::platform
