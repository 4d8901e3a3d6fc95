#pragma once
// Starting another program from the door, the way a job-control shell starts a
// foreground job: the sysop's command processor, on the console terminal or on
// a pseudo-terminal of its own. The door never blocks on it: it waits on the
// child's pidfd in its event loop, and ended() reaps it. The child gets none of the door's signal
// handling (every disposition back to the default, nothing blocked) and none of
// its descriptors beyond standard input, output and error, so it can neither
// take the door's locks nor hang up the caller's line.

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/terminal_size.hpp"
#include "platform/wait.hpp"

namespace zentar::platform {

// The command processor the sysop asked for: COMSPEC when set and not empty,
// otherwise SHELL, otherwise /bin/sh.
std::string commandProcessor();

// A child process the door has started, watched without blocking: its pidfd
// is readable once it has ended, and ended() reaps it. Destroying one that still
// runs kills it (SIGKILL to its process group) and reaps it.
class ChildProcess {
  public:
    ChildProcess() = default;
    virtual ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    // Readable once the child has ended; -1 when not started (or the kernel has
    // no pidfd: then look at ended() now and then).
    int exitDescriptor() const { return exitFd_; }
    // Looks at the child without waiting. True once it has ended (or was never
    // started); it is reaped then.
    bool ended();
    // The child ran its program (false when it could not be run, or never
    // started). REQUIRES: ended().
    bool ranProgram() const;
    // The hang-up of the child's terminal, as a job of it sees one: SIGHUP, then
    // SIGCONT so that a stopped job gets it, to the child's process group.
    virtual void hangUp();
    // SIGKILL to the child's process group.
    void kill();

  protected:
    // Takes `pid` (a child just forked) and opens its pidfd; `group` is the
    // process group its signals go to (the child's own, or only the child).
    void adopt(pid_t pid, bool ownGroup);
    // What ended() does with a child that stopped (Ctrl-Z); nothing by default.
    virtual void stopped() {}
    // Runs once, when ended() has reaped the child.
    virtual void onEnded() {}
    pid_t pid() const { return pid_; }

  private:
    void signal(int number);

    pid_t pid_ = -1;
    bool ownGroup_ = false;
    int exitFd_ = -1;
    std::optional<int> status_;  // once reaped
};

// `program` run with no arguments on the terminal at `terminalFd` (its standard
// input, output and error), the way a job-control shell starts a foreground job:
// when the door is the terminal's foreground process group, the child runs in a
// process group of its own made the foreground one, so that the terminal's signal
// keys (Ctrl-C, Ctrl-\, Ctrl-Z) reach it and not the door; once it has ended
// (ended(), or the destructor) the door's group is the foreground again. A job
// stopped meanwhile (Ctrl-Z) is given the terminal again and continued, since
// the door has nothing else to give the terminal to.
class TerminalJob final : public ChildProcess {
  public:
    TerminalJob(const std::string& program, int terminalFd);
    ~TerminalJob() override;

  private:
    void stopped() override;
    void onEnded() override;

    int terminalFd_;
    bool jobControl_ = false;
};

// `program` run on a pseudo-terminal of its own, as the leader of a new session
// whose controlling terminal that is, and the relay of that terminal to a peer
// (the terminal the sysop uses, far away): what the child writes goes to the
// peer, what the peer sends goes to the child. Nothing blocks: the door waits on
// watches() and calls relay() after every wait.
class PseudoTerminalChild final : public ChildProcess {
  public:
    // Starts it on a pseudo-terminal of `size`; started() is false when that
    // could not be done.
    PseudoTerminalChild(const std::string& program, TerminalSize size);
    // Hangs the terminal up and ends the child (see ChildProcess).
    ~PseudoTerminalChild() override;

    enum class Relay {
        running,     // go on waiting
        childEnded,  // the child ended and what it wrote last was passed on
        peerGone,    // the peer hung up (or a write to it failed)
    };
    // What to wait on for the next relay with `peerFd`: the pseudo-terminal, the
    // peer and the child's pidfd, each for what it can take now.
    std::array<WaitWatch, kMoreWatches> watches(int peerFd) const;
    // After a wait on watches(): moves what is ready, as far as the other side
    // takes it without waiting (the rest goes at the next call). A child that has
    // ended is given `kLastOutputMs` of steady time (`nowMs`) to hand over what
    // it wrote last.
    Relay relay(int peerFd, const std::array<WatchReady, kMoreWatches>& ready, std::int64_t nowMs);
    // How long the next wait may last: -1 (no limit) until the child has ended.
    int waitLimitMs(std::int64_t nowMs) const;
    // Closes the pseudo-terminal (the session's hang-up) and signals the group.
    void hangUp() override;

    static constexpr int kLastOutputMs = 200;

  private:
    int master_ = -1;
    std::string toPeer_;   // read from the terminal, not yet taken by the peer
    std::string toChild_;  // from the peer, not yet taken by the terminal
    bool terminalOpen_ = true;
    std::int64_t endedAtMs_ = -1;
};

// The process's working directory; empty when it cannot be read.
std::string currentDirectory();
// Makes `path` the working directory; false when it cannot be entered.
bool changeDirectory(const std::string& path);

}  // namespace zentar::platform
