#pragma once
// For the benchmarks that write to a terminal: a pseudo-terminal in raw mode of the
// given size whose master end a thread reads and throws away, as a terminal on the
// other side would.

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace zentar::bench {

class DrainedTerminal {
  public:
    explicit DrainedTerminal(unsigned short columns = 80, unsigned short rows = 25) {
        winsize ws{};
        ws.ws_col = columns;
        ws.ws_row = rows;
        if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) {
            std::perror("openpty");
            std::exit(1);
        }
        termios t{};
        tcgetattr(slave_, &t);
        cfmakeraw(&t);
        tcsetattr(slave_, TCSANOW, &t);
        drain_ = std::thread([this] {
            char buffer[65536];
            while (!stop_) {
                pollfd p{master_, POLLIN, 0};
                if (poll(&p, 1, 20) > 0 && read(master_, buffer, sizeof buffer) <= 0) break;
            }
        });
    }
    ~DrainedTerminal() {
        stop_ = true;
        drain_.join();
        close(slave_);
        close(master_);
    }
    DrainedTerminal(const DrainedTerminal&) = delete;
    DrainedTerminal& operator=(const DrainedTerminal&) = delete;

    // The program's end of the terminal.
    int slave() const { return slave_; }
    // The terminal's own end: bytes written here are typed keys.
    int master() const { return master_; }

  private:
    int master_ = -1;
    int slave_ = -1;
    std::atomic<bool> stop_{false};
    std::thread drain_;
};

}  // namespace zentar::bench
