#pragma once
// The caller's line on a descriptor: a serial device, a pseudo-terminal, a
// socket, a pipe pair or the program's standard input and output, as a BBS hands
// them over.
//
// The carrier is present until the peer hangs up (end of file, EIO, POLLHUP, a
// reset connection or a broken pipe); on a serial device that reports its
// carrier-detect line, also until that line drops. Once hung up the line is
// never polled again (pollDescriptor and sendDescriptor are -1).
//
// A descriptor that is a terminal is put in raw mode while the line holds it, so
// that keys arrive one by one and unaltered, without echo or signals, and bytes
// go out as sent; its modes are given back as they were when the line is
// destroyed, and also when the program dies of any ending signal (a crash,
// SIGQUIT, SIGUSR1 and the like: ending_signals.hpp). A
// serial device (a terminal named by path) is further programmed by
// configure(): see platform/serial_device.hpp.

#include <termios.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/line.hpp"
#include "platform/status.hpp"

namespace zentar::platform {

class DescriptorLine final : public Line {
  public:
    enum class Kind {
        stream,  // handed over: stdio, an inherited descriptor, a connected socket
        device,  // a terminal device opened by path: programmed as a serial port
    };

    // Reads from `inputFd` and writes to `outputFd` (the same descriptor for a
    // socket or a device). With `owned` the descriptors are closed with the line.
    // Terminal descriptors are made raw here and restored by the destructor,
    // owned or not.
    DescriptorLine(int inputFd, int outputFd, bool owned, Kind kind = Kind::stream);
    ~DescriptorLine() override;
    DescriptorLine(const DescriptorLine&) = delete;
    DescriptorLine& operator=(const DescriptorLine&) = delete;

    int pollDescriptor() const override;
    int sendDescriptor() const override;
    std::size_t receive(char* buffer, std::size_t max) override;
    // Writes what the descriptor takes without waiting; nothing after a hang-up.
    std::size_t send(std::string_view bytes) override;
    bool carrier() override;
    bool hangUpWakesWait() const override { return !watchesCarrier_ && pollDescriptor() >= 0; }
    // A device: raw 8N1 at the divisor rule's rate for `speed` (0: the speed as
    // it is), CTS flow control, DTR and RTS raised; the carrier-detect line is
    // watched when it is raised now (a caller is on the line), else the device is
    // taken to report none. Other kinds: nothing.
    void configure(std::int32_t speed) override;

  private:
    // A terminal's modes as found, to be given back.
    struct SavedModes {
        int fd = -1;  // -1: not a terminal, or nothing changed
        termios modes{};
    };
    void makeRaw();
    void restoreModes();
    void hangUp();

    int inputFd_;
    int outputFd_;
    bool owned_;
    Kind kind_;
    bool socket_ = false;          // the output is a socket: sent without SIGPIPE
    bool watchesCarrier_ = false;  // a device whose carrier-detect line counts
    bool hungUp_ = false;
    SavedModes savedInput_;
    SavedModes savedOutput_;
};

// The line a --line option names:
//   stdio            standard input and output
//   fd:N             descriptor N, inherited from the BBS (a socket, a terminal)
//   tcp:HOST:PORT    a TCP connection to HOST (a name, IPv4 or [IPv6]) at PORT
//   unix:PATH        a connection to the Unix stream socket at PATH
//   anything else    a device path (opened read-write, non-blocking, without
//                    becoming the controlling terminal); a terminal device is
//                    a serial port
// Ok with the line in `line`; a failure (no DOS number) whose message is a line
// for the sysop saying what and where, with `line` null, when it cannot be
// opened.
[[nodiscard]] Status openDescriptorLine(std::string_view where, std::unique_ptr<Line>& line);

}  // namespace zentar::platform
