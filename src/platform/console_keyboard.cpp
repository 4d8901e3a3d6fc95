/*
 * Moves bytes from an attached connection, or else from the terminal, into the key decoder, and
 * answers questions about keys from the decoder's queue. pump() does the reading; the calls that
 * look at or take a key run it first, except keyDecoded().
 */
#include "platform/console_keyboard.hpp"

#include <algorithm>

namespace zentar::platform {

ConsoleKeyboard::ConsoleKeyboard(Clock& clock, ConsoleTerminal* terminal)
    : clock_(clock), terminal_(terminal) {}

int ConsoleKeyboard::pollDescriptor() const {
    // An attached console replaces the terminal entirely, whatever state the terminal is in.
    if (attached_ != nullptr) {
        if (decoder_.keysWaiting() >= KeyDecoder::kQueueLimit) return -1;
        return attached_->descriptor();
    }
    if (terminal_ == nullptr || !terminal_->inRawMode() || terminal_->hungUp()) return -1;
    if (decoder_.keysWaiting() >= KeyDecoder::kQueueLimit) return -1;
    return terminal_->inputDescriptor();
}

void ConsoleKeyboard::pump() {
    const std::int64_t now = clock_.steadyMilliseconds();
    // A full queue or a missing source skips the read, but pending bytes must still expire below.
    if (pollDescriptor() >= 0) {
        char buf[256];
        const std::size_t n = attached_ != nullptr ? attached_->readAvailable(buf, sizeof buf)
                                                   : terminal_->readAvailable(buf, sizeof buf);
        if (n > 0) {
            decoder_.feed(std::string_view(buf, n), now);
            // New bytes may complete a pending sequence, so expiry is left to a pump that reads
            // nothing.
            return;
        }
    }
    decoder_.expire(now);
}

bool ConsoleKeyboard::keyWaiting() {
    pump();
    return decoder_.keyWaiting();
}

bool ConsoleKeyboard::keyDecoded() const {
    return decoder_.keyWaiting();
}

std::optional<BiosKey> ConsoleKeyboard::peekKey() {
    pump();
    return decoder_.peekKey();
}

std::optional<BiosKey> ConsoleKeyboard::takeKey() {
    pump();
    return decoder_.takeKey();
}

std::optional<BiosKey> ConsoleKeyboard::takeFirst(
    const std::function<bool(const BiosKey&)>& wanted) {
    pump();
    return decoder_.takeFirst(wanted);
}

int ConsoleKeyboard::msUntilDeadline() const {
    const std::optional<std::int64_t> deadline = decoder_.deadline();
    if (!deadline) return -1;
    // A deadline already past gives 0, because a negative result would mean that nothing is
    // pending.
    return static_cast<int>(std::max<std::int64_t>(0, *deadline - clock_.steadyMilliseconds()));
}

bool ConsoleKeyboard::hungUp() const {
    return terminal_ != nullptr && terminal_->hungUp();
}

}  // namespace zentar::platform
