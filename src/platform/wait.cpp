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
        if (timeoutMs >= 0) {
            left =
                static_cast<int>(std::max<std::int64_t>(0, deadline - clock_.steadyMilliseconds()));
        }
    }
    WaitResult result;
    if (ready <= 0) {
        result.timedOut = ready == 0;
        return result;
    }
    constexpr short kHangUp = POLLHUP | POLLERR | POLLNVAL;
    result.consoleReady = (fds[0].revents & (POLLIN | kHangUp)) != 0;
    result.consoleHangUp = (fds[0].revents & kHangUp) != 0;
    result.lineReady = (fds[1].revents & POLLIN) != 0;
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

void ManualWaiter::at(std::int64_t steadyMs, std::function<void()> action, WaitResult reported) {
    const auto later = std::upper_bound(events_.begin(), events_.end(), steadyMs,
                                        [](std::int64_t t, const Event& e) { return t < e.atMs; });
    events_.insert(later, Event{steadyMs, std::move(action), reported});
}

void ManualWaiter::after(std::int64_t delayMs, std::function<void()> action, WaitResult reported) {
    at(clock_.steadyMilliseconds() + delayMs, std::move(action), reported);
}

WaitResult ManualWaiter::wait(const WaitSources&, int timeoutMs) {
    timeouts_.push_back(timeoutMs);
    const std::int64_t now = clock_.steadyMilliseconds();
    if (events_.empty() || (timeoutMs >= 0 && events_.front().atMs > now + timeoutMs)) {
        if (timeoutMs < 0)
            throw std::logic_error("ManualWaiter: a wait without limit and no event left");
        clock_.advance(timeoutMs);
        WaitResult result;
        result.timedOut = true;
        return result;
    }
    const std::int64_t when = std::max(now, events_.front().atMs);
    clock_.advance(when - now);
    WaitResult result;
    // Actions may schedule further events; take the due ones out first.
    std::vector<Event> due;
    while (!events_.empty() && events_.front().atMs <= when) {
        due.push_back(std::move(events_.front()));
        events_.erase(events_.begin());
    }
    for (Event& e : due) {
        if (e.action) e.action();
        result.consoleReady |= e.reported.consoleReady;
        result.consoleHangUp |= e.reported.consoleHangUp;
        result.lineReady |= e.reported.lineReady;
        result.lineHangUp |= e.reported.lineHangUp;
        result.lineWritable |= e.reported.lineWritable;
        result.wakeup |= e.reported.wakeup;
        result.listenerReady |= e.reported.listenerReady;
        for (std::size_t i = 0; i < kMoreWatches; ++i) {
            result.more[i].readable |= e.reported.more[i].readable;
            result.more[i].writable |= e.reported.more[i].writable;
            result.more[i].hangUp |= e.reported.more[i].hangUp;
        }
        result.clientReady |= e.reported.clientReady;
    }
    return result;
}

}  // namespace zentar::platform
