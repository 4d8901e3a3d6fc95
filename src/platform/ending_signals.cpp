/*
 * Classifies a signal number through a fixed switch, leaving the real-time range to a comparison.
 */
#include "platform/ending_signals.hpp"

#include <csignal>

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
            // glibc obtains SIGRTMIN and SIGRTMAX at run time, so they cannot be case labels; 0
            // and SIGKILL lie below the range and give false.
            return signal >= SIGRTMIN && signal <= SIGRTMAX;
    }
}

}  // namespace zentar::platform
