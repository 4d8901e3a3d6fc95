#pragma once
// Starting another program from the door, the way a job-control shell starts a
// foreground job: the sysop's command processor, on the console terminal or on
// a pseudo-terminal of its own. The child gets none of the door's signal
// handling (every disposition back to the default, nothing blocked) and none of
// its descriptors beyond standard input, output and error, so it can neither
// take the door's locks nor hang up the caller's line.

#include <sys/types.h>

#include <optional>
#include <string>

#include "platform/terminal_size.hpp"

namespace zentar::platform {

// The command processor the sysop asked for: COMSPEC when set and not empty,
// otherwise SHELL, otherwise /bin/sh.
std::string commandProcessor();

// Runs `program` with no arguments on the terminal at `terminalFd` (its standard
// input, output and error) and waits for it to end. When the door is the
// terminal's foreground process group, the child runs in a process group of its
// own made the foreground one for the duration, so that the terminal's signal
// keys (Ctrl-C, Ctrl-\, Ctrl-Z) reach it and not the door; the door's group is
// the foreground again afterwards; a job stopped meanwhile (Ctrl-Z) is continued,
// since the door has nothing else to give the terminal to. False when no child
// could be started, or the
// program could not be run (the child then ends at once).
bool runOnTerminal(const std::string& program, int terminalFd);

// `program` run on a pseudo-terminal of its own, as the leader of a new session
// whose controlling terminal that is.
class PseudoTerminalChild {
  public:
    // Starts it on a pseudo-terminal of `size`; started() is false when that
    // could not be done.
    PseudoTerminalChild(const std::string& program, TerminalSize size);
    // Hangs the terminal up (the child's session gets SIGHUP) and reaps the child.
    ~PseudoTerminalChild();
    PseudoTerminalChild(const PseudoTerminalChild&) = delete;
    PseudoTerminalChild& operator=(const PseudoTerminalChild&) = delete;

    bool started() const { return pid_ > 0; }

    // Copies bytes both ways between the pseudo-terminal and `peerFd` (the
    // terminal the sysop uses, far away) until the child ends, or the peer hangs
    // up, in which case the pseudo-terminal is hung up and the child waited for.
    // True when the peer is still there afterwards.
    bool relayUntilExit(int peerFd);

  private:
    void hangUpAndReap();

    pid_t pid_ = -1;
    int master_ = -1;
    int exitFd_ = -1;  // pidfd: readable once the child has ended
};

// The process's working directory; empty when it cannot be read.
std::string currentDirectory();
// Makes `path` the working directory; false when it cannot be entered.
bool changeDirectory(const std::string& path);

}  // namespace zentar::platform
