// Reads console keys the way the door does (raw terminal, key decoder, one
// blocking wait with the signal wake-up) and prints each as "[13]" or
// "[0,40h]". Ends with 0 on 'q', and with 10 when a stop signal arrives; both
// give the terminal back. For the end-to-end tests of the keyboard.

#include <cstdio>
#include <string>

#include "platform/clock.hpp"
#include "platform/console_keyboard.hpp"
#include "platform/console_terminal.hpp"
#include "platform/wait.hpp"
#include "platform/wakeup.hpp"

using namespace zentar::platform;

int main() {
    SystemClock clock;
    ConsoleTerminal terminal;
    if (!terminal.enterRawMode()) return 2;
    SignalWakeup wakeup;
    ConsoleKeyboard keyboard(clock, &terminal);
    PollWaiter waiter(clock);
    terminal.write("\x1b[?25lready\r\n", kGiveBackWriteMs);
    for (;;) {
        if (wakeup.stopSignal() != 0) {
            terminal.write("stop " + std::to_string(wakeup.stopSignal()) + "\r\n",
                           kGiveBackWriteMs);
            terminal.restore(kGiveBackWriteMs);
            return 10;
        }
        if (const auto key = keyboard.takeKey()) {
            char text[16];
            if (key->isExtended()) {
                std::snprintf(text, sizeof text, "[0,%02Xh]", key->extendedCode);
            } else {
                std::snprintf(text, sizeof text, "[%u]", key->character);
            }
            terminal.write(text, kGiveBackWriteMs);
            if (key->character == 'q') break;
            continue;
        }
        const WaitResult r = waiter.wait({keyboard.pollDescriptor(), -1, wakeup.descriptor()},
                                         keyboard.msUntilDeadline());
        if (r.wakeup) wakeup.drain();
    }
    terminal.write("\r\nbye\r\n", kGiveBackWriteMs);
    terminal.restore(kGiveBackWriteMs);
    return 0;
}
