#pragma once
// For the idle benchmarks: CPU time used, and a real wait that counts how often
// it returned.

#include <sys/resource.h>

#include "platform/wait.hpp"

namespace zentar::bench {

// User + system CPU seconds of `who` (RUSAGE_THREAD, RUSAGE_SELF).
inline double cpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
           usage.ru_stime.tv_usec / 1e6;
}

// The real wait, counting its returns.
class CountingWaiter final : public platform::Waiter {
  public:
    explicit CountingWaiter(platform::Clock& clock) : inner_(clock) {}
    platform::WaitResult wait(const platform::WaitSources& sources, int timeoutMs) override {
        ++waits;
        return inner_.wait(sources, timeoutMs);
    }
    int waits = 0;

  private:
    platform::PollWaiter inner_;
};

}  // namespace zentar::bench
