#pragma once
// The sysop's keyboard: the console terminal's bytes through the key decoder,
// as a queue of BIOS keys that can be looked at without being taken (readKey
// tests for a waiting key on every pass).
//
// A readKey wait looks like this:
//
//     keyboard.pump();
//     if (!keyboard.keyWaiting()) {
//         int timeout = ...next second of the limits...;
//         if (int esc = keyboard.msUntilDeadline(); esc >= 0) timeout = std::min(timeout, esc);
//         waiter.wait({keyboard.pollDescriptor(), lineFd, wakeup.descriptor()}, timeout);
//         keyboard.pump();
//     }

#include <functional>
#include <optional>
#include <string_view>

#include "platform/clock.hpp"
#include "platform/console_socket.hpp"
#include "platform/console_terminal.hpp"
#include "platform/key_decoder.hpp"

namespace zentar::platform {
class ConsoleKeyboard;
}

namespace zentar::test {
// The testing library's way to type on a keyboard that has no terminal
// (testing/typed_keys.hpp); the program itself never feeds the decoder.
void typeKeys(platform::ConsoleKeyboard& keyboard, std::string_view bytes);
}  // namespace zentar::test

namespace zentar::platform {

class ConsoleKeyboard {
  public:
    // Keys from `terminal`, in raw mode, or none when it is null (headless).
    // Both references must outlive the keyboard.
    ConsoleKeyboard(Clock& clock, ConsoleTerminal* terminal);

    // The descriptor to wait on for keys; -1 when headless, after the terminal
    // hung up, or while the decoded queue is full (the rest waits in the kernel).
    int pollDescriptor() const;

    // Reads what the terminal has sent, without waiting, and resolves an ESC
    // whose delay has run out. Call it after every wait.
    void pump();

    // A key waits (pumps first); the key stays waiting.
    bool keyWaiting();
    // A key read and decoded already waits: keyWaiting without the look at the
    // terminal.
    bool keyDecoded() const;
    std::optional<BiosKey> peekKey();
    // Takes the next key (pumps first); empty when none waits.
    std::optional<BiosKey> takeKey();
    // Takes the first waiting key that `wanted` picks (pumps first); the others
    // stay waiting in their order.
    std::optional<BiosKey> takeFirst(const std::function<bool(const BiosKey&)>& wanted);

    // Milliseconds until pending bytes (a lone ESC) resolve: wait no longer,
    // then pump. -1 when nothing is pending.
    int msUntilDeadline() const;

    // The terminal is gone (end of file or an error on reading it).
    bool hungUp() const;

    // Keys from an attached console instead of the terminal (a headless door's
    // sysop, far away); null takes them from the terminal again. The connection
    // must outlive its use here. When it closes, no more keys come from it and
    // its owner finds it closed().
    void setAttachedInput(ConsoleConnection* connection) { attached_ = connection; }

  private:
    friend void test::typeKeys(ConsoleKeyboard& keyboard, std::string_view bytes);

    Clock& clock_;
    ConsoleTerminal* terminal_;
    ConsoleConnection* attached_ = nullptr;
    KeyDecoder decoder_;
};

}  // namespace zentar::platform
