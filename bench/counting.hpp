#pragma once
// For the benchmarks: CPU time used so far, and a waiter and a line that count
// the calls made on the real ones they pass them to.

#include <sys/resource.h>

#include <string_view>

#include "platform/line.hpp"
#include "platform/wait.hpp"

namespace zentar::bench {

// User + system CPU seconds of RUSAGE_THREAD or RUSAGE_SELF.
inline double cpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
           usage.ru_stime.tv_usec / 1e6;
}

// Counts the waits of the real waiter.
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

// Counts the calls made on the line it passes them to.
class CountingLine final : public platform::Line {
  public:
    explicit CountingLine(platform::Line& line) : line_(line) {}
    int pollDescriptor() const override { return line_.pollDescriptor(); }
    std::size_t receive(char* buffer, std::size_t max) override {
        return line_.receive(buffer, max);
    }
    std::size_t send(std::string_view bytes) override {
        ++sends;
        const std::size_t n = line_.send(bytes);
        taken += static_cast<long>(n);
        return n;
    }
    bool waitWritable(int timeoutMs) override {
        ++waits;
        return line_.waitWritable(timeoutMs);
    }
    bool carrier() override { return line_.carrier(); }

    long sends = 0;
    long taken = 0;
    long waits = 0;

  private:
    platform::Line& line_;
};

}  // namespace zentar::bench
