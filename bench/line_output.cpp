// Send calls the door makes on the caller's line for one full redraw of the machine
// screen (the cabinet, the status panel, the cursor parked on row 23), as the play
// loop draws it in a remote call with ANSI on, up to the flush that comes before the
// next wait for a key.
//
// The line is a descriptor line on a pseudo-terminal in raw mode whose other side a
// thread drains, as a caller's terminal would; each Line::send call is counted
// (every one is a poll and a write(2) on the descriptor). The redraw is made
// `rounds` times and the figures are per redraw.
//
//     bench_line_output [rounds]

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "counting_line.hpp"
#include "cpu_usage.hpp"
#include "door/door.hpp"
#include "drained_terminal.hpp"
#include "machine_redraw.hpp"
#include "platform/descriptor_line.hpp"
#include "records/player_record.hpp"

using namespace zentar;

using bench::CountingLine;

int main(int argc, char** argv) {
    const long rounds = argc > 1 ? std::atol(argv[1]) : 200;
    bench::DrainedTerminal terminal;
    platform::DescriptorLine descriptorLine(terminal.slave(), terminal.slave(), false);
    CountingLine line(descriptorLine);

    // A door, so that a flush the line holds up waits in its loop for room.
    platform::SystemClock clock;
    bench::CountingWaiter waiter(clock);
    door::Door door(clock, waiter);
    door.attachLine(line);
    door.call.baudRate = 38400;
    door.console.window.setWindow(platform::kDoorWindow);
    door::Output& out = door.out;
    const records::PlayerRecord player = bench::samplePlayer();

    for (long i = 0; i < rounds; ++i) {
        bench::redrawMachine(out, player);
    }

    const double bytes = static_cast<double>(line.taken) / static_cast<double>(rounds);
    const double sends = static_cast<double>(line.sends) / static_cast<double>(rounds);
    std::printf("machine screen redraw, remote call with ANSI, %ld rounds\n", rounds);
    std::printf("  bytes to the caller per redraw   %10.0f\n", bytes);
    std::printf("  send calls per redraw            %10.2f  (%ld in all)\n", sends, line.sends);
    std::printf("  bytes per send call              %10.1f\n", sends > 0 ? bytes / sends : 0.0);
    std::printf("  waits for room in all rounds     %10d\n", waiter.waits);
    std::printf("  line buffer                      %10zu bytes\n", door::kLineBufferBytes);
    return 0;
}
