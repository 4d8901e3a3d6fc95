/*
 * Builds one pollfd list from the sources, blocks in poll() and turns the revents into flags.
 * Results are found by index alone: fixed sources at 0 to 4, extra watches at 5 to 7, clients from
 * 8. Changing the order of the list means changing the reading half too.
 */
#include "platform/wait.hpp"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace zentar::platform {

WaitResult PollWaiter::wait(const WaitSources& sources, int timeoutMs) {
    // poll() skips negative descriptors, so absent sources need no special case.
    constexpr std::size_t kFixed = 5;
    std::vector<pollfd> fds = {{sources.console, POLLIN, 0},
                               {sources.line, POLLIN, 0},
                               {sources.wakeup, POLLIN, 0},
                               {sources.lineOutput, POLLOUT, 0},
                               {sources.listener, POLLIN, 0}};
    for (const WaitWatch& watch : sources.more) {
        const short events =
            static_cast<short>((watch.read ? POLLIN : 0) | (watch.write ? POLLOUT : 0));
        // poll() reports hang-ups even when no events are asked for, so a watch wanting neither
        // direction goes in as -1, keeping its slot.
        fds.push_back({events != 0 ? watch.fd : -1, events, 0});
    }
    for (const int client : sources.clients)
        fds.push_back({client, POLLIN, 0});
    const std::int64_t deadline = clock_.steadyMilliseconds() + std::max(timeoutMs, 0);
    int ready;
    int left = timeoutMs;
    for (;;) {
        ready = ::poll(fds.data(), fds.size(), left);
        if (ready >= 0 || errno != EINTR) break;
        // With 500 ms asked and 200 gone, the retry waits 300; past the deadline it only looks. A
        // negative time-out stays unlimited.
        if (timeoutMs >= 0) {
            left =
                static_cast<int>(std::max<std::int64_t>(0, deadline - clock_.steadyMilliseconds()));
        }
    }
    WaitResult result;
    if (ready <= 0) {
        // A failure other than EINTR returns with every flag false, timedOut included.
        result.timedOut = ready == 0;
        return result;
    }
    constexpr short kHangUp = POLLHUP | POLLERR | POLLNVAL;
    result.consoleReady = (fds[0].revents & (POLLIN | kHangUp)) != 0;
    result.consoleHangUp = (fds[0].revents & kHangUp) != 0;
    result.lineReady = (fds[1].revents & POLLIN) != 0;
    // Either direction's entry can report the hang-up, which does not set lineReady.
    result.lineHangUp = ((fds[1].revents | fds[3].revents) & kHangUp) != 0;
    result.lineWritable = (fds[3].revents & POLLOUT) != 0;
    result.wakeup = (fds[2].revents & (POLLIN | kHangUp)) != 0;
    result.listenerReady = (fds[4].revents & POLLIN) != 0;
    for (std::size_t i = 0; i < kMoreWatches; ++i) {
        const short revents = fds[kFixed + i].revents;
        result.more[i] = {(revents & POLLIN) != 0, (revents & POLLOUT) != 0,
                          (revents & kHangUp) != 0};
    }
    for (std::size_t i = kFixed + kMoreWatches; i < fds.size(); ++i)
        result.clientReady |= (fds[i].revents & (POLLIN | kHangUp)) != 0;
    return result;
}

}  // namespace zentar::platform
