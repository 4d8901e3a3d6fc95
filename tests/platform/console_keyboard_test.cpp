/*
 * Tests the console keyboard over a real pseudo-terminal, and once with no terminal at all. Bytes
 * written to the master side arrive at the slave, which the keyboard reads and decodes into keys.
 * Escape timing runs on a manual clock, so the deadlines are stepped through exactly and no test
 * sleeps for them.
 */
#include "platform/console_keyboard.hpp"
#include "testing/manual_clock.hpp"
#include "testing/typed_keys.hpp"

#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

namespace zentar::platform {
namespace {

using test::ManualClock;

class ConsoleKeyboardTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
        terminal_.emplace(slave_, slave_);
        // Without raw mode the line discipline would hold typed bytes back until a line end.
        ASSERT_TRUE(terminal_->enterRawMode());
    }
    void TearDown() override {
        // The terminal object uses the slave descriptor, so it goes before that is closed.
        terminal_.reset();
        // The hang-up test closes the master itself and leaves -1 here.
        if (master_ >= 0) close(master_);
        close(slave_);
    }
    // Types on the terminal and waits until the bytes can be read.
    void typeOnTerminal(const std::string& bytes) {
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        pollfd p{slave_, POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, 5000), 1);
    }

    int master_ = -1;
    int slave_ = -1;
    std::optional<ConsoleTerminal> terminal_;
    ManualClock clock_;
};

TEST_F(ConsoleKeyboardTest, KeysFromTheTerminalWaitUntilTaken) {
    ConsoleKeyboard keyboard(clock_, &*terminal_);
    EXPECT_EQ(keyboard.pollDescriptor(), slave_);
    EXPECT_FALSE(keyboard.keyWaiting());
    // ESC[17~ is the sequence for F6, so seven bytes give two keys.
    typeOnTerminal("x\x1b[17~");
    EXPECT_TRUE(keyboard.keyWaiting());
    EXPECT_EQ(keyboard.peekKey(), characterKey('x'));
    EXPECT_EQ(keyboard.takeKey(), characterKey('x'));
    EXPECT_EQ(keyboard.takeKey(), extendedKey(extended_code::kF6));
    EXPECT_FALSE(keyboard.takeKey());
}

TEST_F(ConsoleKeyboardTest, ALoneEscapeWaitsForItsDeadlineOnTheClock) {
    ConsoleKeyboard keyboard(clock_, &*terminal_);
    typeOnTerminal("\x1b");
    EXPECT_FALSE(keyboard.keyWaiting());
    // A lone ESC could still begin a sequence, so it is no key until 25 ms have passed: 10 leaves
    // 15, and 15 more release it as character 27.
    EXPECT_EQ(keyboard.msUntilDeadline(), 25);
    clock_.advance(10);
    EXPECT_FALSE(keyboard.keyWaiting());
    EXPECT_EQ(keyboard.msUntilDeadline(), 15);
    clock_.advance(15);
    EXPECT_EQ(keyboard.takeKey(), characterKey(27));
    EXPECT_EQ(keyboard.msUntilDeadline(), -1);
}

TEST_F(ConsoleKeyboardTest, HangUpTakesTheTerminalOutOfTheWait) {
    ConsoleKeyboard keyboard(clock_, &*terminal_);
    close(master_);
    master_ = -1;
    EXPECT_FALSE(keyboard.keyWaiting());
    EXPECT_TRUE(keyboard.hungUp());
    EXPECT_EQ(keyboard.pollDescriptor(), -1);  // a hung-up terminal would wake every wait
}

TEST_F(ConsoleKeyboardTest, AFullQueueLeavesTheRestInTheKernel) {
    ConsoleKeyboard keyboard(clock_, &*terminal_);
    typeOnTerminal(std::string(KeyDecoder::kQueueLimit, 'a'));
    // The descriptor turns to -1 once the queue is full, which ends the loop.
    while (keyboard.pollDescriptor() >= 0)
        keyboard.pump();
    typeOnTerminal("b");
    keyboard.pump();  // not read while full
    std::size_t as = 0;
    // Taking keys makes room, so the waiting "b" can be read; it differs from 'a' and stops the
    // count.
    while (keyboard.peekKey() == characterKey('a')) {
        keyboard.takeKey();
        ++as;
    }
    EXPECT_EQ(as, KeyDecoder::kQueueLimit);
    EXPECT_EQ(keyboard.takeKey(), characterKey('b'));
}

TEST(ConsoleKeyboard, HeadlessTakesTypedBytes) {
    ManualClock clock;
    ConsoleKeyboard keyboard(clock, nullptr);
    EXPECT_EQ(keyboard.pollDescriptor(), -1);
    EXPECT_FALSE(keyboard.hungUp());
    test::typeKeys(keyboard, "\x1b");
    // 30 ms is past the 25 ms deadline, so the first ESC stands alone and the second begins the
    // Home sequence.
    clock.advance(30);
    test::typeKeys(keyboard, "\x1b[H");
    EXPECT_EQ(keyboard.takeKey(), characterKey(27));
    EXPECT_EQ(keyboard.takeKey(), extendedKey(extended_code::kHome));
}

}  // namespace
}  // namespace zentar::platform
