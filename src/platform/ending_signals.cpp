/*
 * Classifies signal numbers by a fixed list plus the real-time range, and separately turns a
 * number into text; neither function keeps state.
 */
#include "platform/ending_signals.hpp"

#include <csignal>
#include <cstring>

namespace zentar::platform {

bool isEndingSignal(int signal) {
    switch (signal) {
        case SIGSEGV:
        case SIGABRT:
        case SIGBUS:
        case SIGFPE:
        case SIGILL:
        case SIGQUIT:
        case SIGSYS:
        case SIGTRAP:
        case SIGXCPU:
        case SIGXFSZ:
        case SIGUSR1:
        case SIGUSR2:
        case SIGALRM:
        case SIGVTALRM:
        case SIGPROF:
        case SIGIO:
        case SIGPWR:
#ifdef SIGSTKFLT
        case SIGSTKFLT:
#endif
            return true;
        default:
            // glibc works out SIGRTMIN and SIGRTMAX at run time, so they cannot be case labels.
            return signal >= SIGRTMIN && signal <= SIGRTMAX;
    }
}

std::string signalName(int signal) {
    // The abbreviation lacks its prefix ("HUP") and is null for unnamed numbers, real-time signals
    // included.
    if (const char* name = ::sigabbrev_np(signal)) return std::string("SIG") + name;
    return "signal " + std::to_string(signal);
}

}  // namespace zentar::platform
