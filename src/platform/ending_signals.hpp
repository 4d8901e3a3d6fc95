#pragma once
// The signals after which a terminal the program changed must be given back
// before the process goes: every signal whose default action ends the process
// and that a handler can catch, except those the program handles itself (the
// stop signals SIGHUP, SIGTERM and SIGINT end the call through the wait loop,
// wakeup.hpp; SIGPIPE is ignored). That is the crashes (SIGSEGV, SIGABRT, SIGBUS,
// SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGXCPU, SIGXFSZ), SIGQUIT, and those a BBS or
// the sysop may send: SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO,
// SIGPWR, SIGSTKFLT and the real-time signals.
//
// Whoever restores a terminal from a handler of these leaves alone a signal that
// is ignored when it installs the handler: the process would not end by it.

#include <string>

namespace zentar::platform {

bool isEndingSignal(int signal);

// The signal's name as the sysop knows it ("SIGHUP"); "signal N" for one that
// has none.
std::string signalName(int signal);

}  // namespace zentar::platform
