// What the caller's line carries when a chat ends: the game's screen painted
// again (rows 1-23 with their colours), from the flush of "Chat mode ended"
// before the pause up to the flush before the next wait for a key. The screen
// is the machine screen with its status panel, as the play loop leaves it.
//
// The line is a descriptor line on a pseudo-terminal in raw mode whose other
// side a thread drains; each Line::send call is counted. Figures per repaint,
// with ANSI on and with it off. Goal: one send call.
//
//     bench_chat_repaint [rounds, default 100]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "counting_line.hpp"
#include "door/chat.hpp"
#include "door/door.hpp"
#include "drained_terminal.hpp"
#include "machine_redraw.hpp"
#include "platform/clock.hpp"
#include "platform/descriptor_line.hpp"
#include "testing/manual_clock.hpp"
#include "testing/manual_waiter.hpp"
#include "testing/typed_keys.hpp"

using namespace zentar;

namespace {

struct Figures {
    double bytes = 0;
    double sends = 0;
};

Figures measure(bool ansi, long rounds) {
    bench::DrainedTerminal terminal;
    platform::DescriptorLine descriptorLine(terminal.slave(), terminal.slave(), false);
    bench::CountingLine line(descriptorLine);
    test::ManualClock clock(platform::Date{2024, 5, 17, 5}, {12, 0, 0, 0});
    test::ManualWaiter waiter(clock);
    door::Door d(clock, waiter);
    d.attachLine(line);
    d.call.baudRate = 38400;
    d.call.ansiEnabled = ansi;
    d.call.userName = "Ann Lee";
    door::startCall(d);
    bench::redrawMachine(d.out, bench::samplePlayer());

    long sendsBefore = 0;
    long bytesBefore = 0;
    clock.onPause = [&](int) {  // the pause after "Chat mode ended": the repaint follows
        // The real pause lasts a second, in which the caller's terminal takes what
        // was sent before; a short real sleep lets the drain catch up the same way.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        sendsBefore = line.sends;
        bytesBefore = line.taken;
    };
    Figures total;
    for (long i = 0; i < rounds; ++i) {
        test::typeKeys(d.keyboard,
                       "hello\x1b");  // the ESC ends the chat once its delay has run out
        door::chatMode(d);
        door::flushOutput(d.out);  // as before the next wait for a key
        total.bytes += static_cast<double>(line.taken - bytesBefore);
        total.sends += static_cast<double>(line.sends - sendsBefore);
    }
    total.bytes /= static_cast<double>(rounds);
    total.sends /= static_cast<double>(rounds);
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    const long rounds = argc > 1 ? std::atol(argv[1]) : 100;
    std::printf("repaint after a chat over the machine screen, %ld rounds\n", rounds);
    for (const bool ansi : {true, false}) {
        const Figures f = measure(ansi, rounds);
        std::printf("  ANSI %-3s  bytes to the caller %6.0f   send calls %5.2f  (goal: 1)\n",
                    ansi ? "on" : "off", f.bytes, f.sends);
    }
    std::printf("  line buffer %zu bytes\n", door::kLineBufferBytes);
    return 0;
}
