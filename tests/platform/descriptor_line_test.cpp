#include "platform/descriptor_line.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

namespace zentar::platform {
namespace {

// A pipe as the caller's line: the door writes into `line`, the test reads `peer`.
struct PipeLine {
    PipeLine() {
        int in[2];
        int out[2];
        EXPECT_EQ(::pipe2(in, O_NONBLOCK | O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(out, O_NONBLOCK | O_CLOEXEC), 0);
        ::close(in[1]);
        input = in[0];
        output = out[1];
        peer = out[0];
    }
    ~PipeLine() {
        if (peer >= 0) ::close(peer);
    }
    // Fills the pipe until the line takes no more; the count taken.
    std::size_t fill(DescriptorLine& line) {
        const std::string chunk(65536, 'x');
        std::size_t total = 0;
        while (const std::size_t n = line.send(chunk))
            total += n;
        return total;
    }
    int input = -1;
    int output = -1;
    int peer = -1;
};

TEST(DescriptorLine, WaitWritableTellsWhenAFullLineHasRoomAgain) {
    PipeLine pipe;
    DescriptorLine line(pipe.input, pipe.output, true);
    EXPECT_TRUE(line.waitWritable(0)) << "an empty pipe has room";
    const std::size_t filled = pipe.fill(line);
    ASSERT_GT(filled, 0u);
    EXPECT_FALSE(line.waitWritable(20)) << "full: the wait times out";
    std::string drained(filled, '\0');
    EXPECT_EQ(::read(pipe.peer, drained.data(), drained.size()), static_cast<ssize_t>(filled));
    EXPECT_TRUE(line.waitWritable(20));
    EXPECT_EQ(line.send("more"), 4u);
}

TEST(DescriptorLine, WaitWritableIsFalseAtOnceWhenThePeerHasGone) {
    PipeLine pipe;
    DescriptorLine line(pipe.input, pipe.output, true);
    ::close(pipe.peer);
    pipe.peer = -1;
    EXPECT_FALSE(line.waitWritable(10'000)) << "a closed reader is an error, not a wait";
    EXPECT_EQ(line.send("lost"), 0u);
    EXPECT_FALSE(line.waitWritable(10'000)) << "and once the line is gone, at once";
}

}  // namespace
}  // namespace zentar::platform
