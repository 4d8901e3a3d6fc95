// CPU time of the caller's line under --telnet for a caller who says that what
// follows is compressed and sends a megabyte of a deflate bomb (about 160 MB
// once inflated): through the door's telnet filter, read as the receive ring
// reads the line (1024 bytes at a time), and through libtelnet fed the same
// bytes directly, as the door fed it before, which inflates them.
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

#include "cpu_usage.hpp"
#include "helpers/deflate_bomb.hpp"
#include "platform/line.hpp"
#include "platform/line_filter.hpp"
#include "platform/telnet_filter.hpp"

using namespace zentar;

namespace {

const std::string kCompressionStart = "\xff\xfa\x56\xff\xf0";

struct Counted {
    std::size_t dataBytes = 0;
};

void countData(telnet_t*, telnet_event_t* event, void* user) {
    if (event->type == TELNET_EV_DATA) static_cast<Counted*>(user)->dataBytes += event->data.size;
}

}  // namespace

int main(int argc, char** argv) {
    const long megabytes = argc > 1 ? std::atol(argv[1]) : 1;
    const std::string sent =
        kCompressionStart + helpers::deflateBomb(static_cast<std::size_t>(megabytes) << 20);

    auto wire = std::make_unique<platform::MemoryLine>();
    platform::MemoryLine& caller = *wire;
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
    return 0;
}
