// CPU time of the caller's line under --telnet for a caller who says that what
// follows is compressed and sends a megabyte of a deflate bomb (about 160 MB
// once inflated): through the door's telnet filter, read as the receive ring
// reads the line (1024 bytes at a time), and through libtelnet fed the same
// bytes directly, as the door fed it before, which inflates them. Then the whole
// door: the real program at its menu on a socket line with --telnet, the CPU it
// spends (its user and system time, from /proc) from the compression's start
// until it has taken all of the megabyte and shows the instructions for the
// key after it.
//
//   bench_telnet_compression [MEGABYTES]

// libtelnet.h needs size_t declared before it.
#include <stddef.h>

#include <libtelnet.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

// libtelnet.h needs size_t declared before it.
#include <stddef.h>

#include <libtelnet.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "cpu_usage.hpp"
#include "door_process.hpp"
#include "helpers/deflate_bomb.hpp"
#include "platform/line.hpp"
#include "platform/line_filter.hpp"
#include "platform/telnet_filter.hpp"
#include "testing/memory_line.hpp"

using namespace zentar;

namespace {

const std::string kCompressionStart = "\xff\xfa\x56\xff\xf0";

struct Counted {
    std::size_t dataBytes = 0;
};

void countData(telnet_t*, telnet_event_t* event, void* user) {
    if (event->type == TELNET_EV_DATA) static_cast<Counted*>(user)->dataBytes += event->data.size;
}

// User + system CPU seconds of process `pid` so far, or -1.
double processCpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');  // the command may hold blanks
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14 || i == 15) ticks += std::stod(field);  // utime, stime
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The door's CPU for `sent`, taken at its menu; -1 when the run did not come to
// the instructions.
double doorCpuSeconds(const std::string& sent) {
    const std::filesystem::path dir = bench::makeDataDirectory();
    bench::Call call = bench::socketCall();
    const pid_t pid = bench::spawnDoor(bench::programUnderTest(), dir, call,
                                       {"zentar.cfg", "--telnet", call.lineArgument});
    double spent = -1;
    std::string seen;
    if (pid > 0 && bench::readUntil(call.callerFd, seen, "Make a selection") != std::string::npos) {
        const double before = processCpuSeconds(pid);
        const std::size_t from = seen.size();
        std::thread writer([&] {
            const std::string all = sent + "i";
            for (std::size_t at = 0; at < all.size();) {
                const ssize_t n = write(call.callerFd, all.data() + at, all.size() - at);
                if (n <= 0) return;
                at += static_cast<std::size_t>(n);
            }
        });
        const bool shown = bench::readUntil(call.callerFd, seen, "The instructions for this game",
                                            from, 60'000) != std::string::npos;
        writer.join();
        if (shown) spent = processCpuSeconds(pid) - before;
    }
    close(call.callerFd);
    if (pid > 0) waitpid(pid, nullptr, 0);
    std::filesystem::remove_all(dir);
    return spent;
}

}  // namespace

int main(int argc, char** argv) {
    const long megabytes = argc > 1 ? std::atol(argv[1]) : 1;
    const std::string sent =
        kCompressionStart + helpers::deflateBomb(static_cast<std::size_t>(megabytes) << 20);

    auto wire = std::make_unique<test::MemoryLine>();
    test::MemoryLine& caller = *wire;
    caller.type(sent);
    platform::FilteredLine line(std::move(wire), std::make_unique<platform::TelnetFilter>());
    std::size_t read = 0;
    char buffer[1024];
    const double start = bench::cpuSeconds(RUSAGE_THREAD);
    while (caller.unread() > 0)
        read += line.receive(buffer, sizeof buffer);
    const double filtered = bench::cpuSeconds(RUSAGE_THREAD) - start;
    std::printf("the door's telnet filter: %ld MB in, %zu data bytes out, %.3f s CPU\n", megabytes,
                read, filtered);

    Counted counted;
    telnet_t* telnet = telnet_init(nullptr, countData, TELNET_FLAG_PROXY, &counted);
    const double before = bench::cpuSeconds(RUSAGE_THREAD);
    for (std::size_t at = 0; at < sent.size(); at += sizeof buffer)
        telnet_recv(telnet, sent.data() + at, std::min(sizeof buffer, sent.size() - at));
    const double inflated = bench::cpuSeconds(RUSAGE_THREAD) - before;
    telnet_free(telnet);
    std::printf("libtelnet fed directly:   %ld MB in, %zu data bytes out, %.3f s CPU\n", megabytes,
                counted.dataBytes, inflated);

    const double door = doorCpuSeconds(sent);
    if (door < 0) {
        std::printf("the whole door:           did not come to the instructions\n");
        return 1;
    }
    std::printf("the whole door:           %ld MB in, %.3f s CPU (goal < 0.1 s)\n", megabytes,
                door);
    return 0;
}
