#pragma once
// The caller's line on a descriptor without modem lines: a pseudo-terminal, a
// socket, a pipe pair or the program's standard input and output, as a BBS hands
// them over. The carrier is present until the peer hangs up (end of file, EIO,
// POLLHUP or an error). Serial devices with their speed, flow control and modem
// lines are not this class's job.

#include <memory>
#include <string>
#include <string_view>

#include "platform/line.hpp"

namespace zentar::platform {

class DescriptorLine final : public Line {
  public:
    // Reads from `inputFd` and writes to `outputFd` (the same descriptor for a
    // socket or a device). With `owned` the descriptors are closed with the line.
    DescriptorLine(int inputFd, int outputFd, bool owned);
    ~DescriptorLine() override;
    DescriptorLine(const DescriptorLine&) = delete;
    DescriptorLine& operator=(const DescriptorLine&) = delete;

    int pollDescriptor() const override;
    std::size_t receive(char* buffer, std::size_t max) override;
    // Writes what the descriptor takes without waiting; nothing after a hang-up.
    std::size_t send(std::string_view bytes) override;
    // Polls the output descriptor for room (POLLOUT); false at once after a hang-up.
    bool waitWritable(int timeoutMs) override;
    bool carrier() override;

  private:
    int inputFd_;
    int outputFd_;
    bool owned_;
    bool hungUp_ = false;
};

// The line a --line option names: "stdio" (standard input and output), "fd:N"
// (descriptor N, inherited from the BBS) or a device path (opened read-write,
// non-blocking, without becoming the controlling terminal). Null, with a line for
// the sysop in `*problem`, when it cannot be opened.
std::unique_ptr<Line> openDescriptorLine(std::string_view spec, std::string* problem);

}  // namespace zentar::platform
