#pragma once
// The signals that end a call, turned into something the wait loop can see.
//
// SIGHUP (the terminal or the line hung up), SIGTERM and SIGINT would kill the
// door before its exit routine ran; here each only records which signal came
// and makes a descriptor readable, so that the wait in readKey returns and the
// program ends through its normal path. SIGWINCH (the console was resized) is
// recorded the same way without asking for an end; SIGCHLD (a child ended or
// stopped) only wakes the wait, which looks at its child. SIGPIPE is ignored: a write
// to a line or pipe whose peer has gone fails with EPIPE instead.
//
// Signal dispositions belong to the process, so at most one SignalWakeup is
// installed at a time; destroying it puts the previous dispositions back, and
// reset() forgets what was received, so every test starts clean.

namespace zentar::platform {

class SignalWakeup {
  public:
    // Installs the handlers and opens the wake-up pipe. installed() is false
    // when another SignalWakeup is active or no pipe could be made.
    SignalWakeup();
    ~SignalWakeup();
    SignalWakeup(const SignalWakeup&) = delete;
    SignalWakeup& operator=(const SignalWakeup&) = delete;

    bool installed() const { return installed_; }

    // Readable after any of the signals arrived, until drain(); -1 when not
    // installed. Put it in every wait.
    int descriptor() const;

    // The first of SIGHUP, SIGTERM, SIGINT received since the last reset(); 0
    // when none. Stays set once set: the call is ending.
    int stopSignal() const;

    // A SIGWINCH came since the last call.
    bool takeResized();

    // Empties the wake-up descriptor (the recorded signals stay).
    void drain();

    // Forgets the received signals and empties the descriptor.
    void reset();

  private:
    bool installed_ = false;
};

}  // namespace zentar::platform
