#pragma once
// For the benchmarks of the caller's line: a line that counts the calls made on
// the line it passes them to, and the bytes that line took.

#include <string_view>

#include "platform/line.hpp"

namespace zentar::bench {

class CountingLine final : public platform::Line {
  public:
    explicit CountingLine(platform::Line& line) : line_(line) {}
    int pollDescriptor() const override { return line_.pollDescriptor(); }
    int sendDescriptor() const override { return line_.sendDescriptor(); }
    std::size_t receive(char* buffer, std::size_t max) override {
        return line_.receive(buffer, max);
    }
    std::size_t send(std::string_view bytes) override {
        ++sends;
        const std::size_t n = line_.send(bytes);
        taken += static_cast<long>(n);
        return n;
    }
    bool carrier() override { return line_.carrier(); }

    long sends = 0;
    long taken = 0;

  private:
    platform::Line& line_;
};

}  // namespace zentar::bench
