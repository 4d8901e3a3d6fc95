#pragma once
// The caller's line on a descriptor without modem lines: a pseudo-terminal, a
// socket, a pipe pair or the program's standard input and output, as a BBS hands
// them over. The carrier is present until the peer hangs up (end of file, EIO,
// POLLHUP or an error). A descriptor that is a terminal (a pseudo-terminal the
// BBS made, a device) is put in raw mode while the line holds it, so that keys
// arrive one by one and unaltered, without echo or signals, and bytes go out as
// sent; its modes are given back as they were when the line is destroyed. Serial
// devices with their speed, flow control and modem lines are not this class's job.

#include <termios.h>

#include <memory>
#include <string>
#include <string_view>

#include "platform/line.hpp"

namespace zentar::platform {

class DescriptorLine final : public Line {
  public:
    // Reads from `inputFd` and writes to `outputFd` (the same descriptor for a
    // socket or a device). With `owned` the descriptors are closed with the line.
    // Terminal descriptors are made raw here and restored by the destructor,
    // owned or not.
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
    // A terminal's modes as found, to be given back.
    struct SavedModes {
        int fd = -1;  // -1: not a terminal, or nothing changed
        termios modes{};
    };
    void makeRaw();
    void restoreModes();

    int inputFd_;
    int outputFd_;
    bool owned_;
    bool hungUp_ = false;
    SavedModes savedInput_;
    SavedModes savedOutput_;
};

// The line a --line option names: "stdio" (standard input and output), "fd:N"
// (descriptor N, inherited from the BBS) or a device path (opened read-write,
// non-blocking, without becoming the controlling terminal). Null, with a line for
// the sysop in `*problem`, when it cannot be opened.
std::unique_ptr<Line> openDescriptorLine(std::string_view where, std::string* problem);

}  // namespace zentar::platform
