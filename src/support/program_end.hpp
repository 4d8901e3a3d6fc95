#pragma once
// Ending the program. Every ending goes through endProgram (or runTimeError), which
// unwinds to door::runDoor; runDoor runs the door's exit routine exactly once and
// returns the code, which main returns. Nothing else calls exit().
//
// On the way, a few places catch the ending to finish what the call owes and
// throw it on unchanged: the play loop saves what was played at the machine, the
// game's start-up leaves the time bank, and the door's loop notes that the
// sysop's F9 ended a held send. Nothing else catches it.

#include <string>

namespace zentar::support {

// Thrown by endProgram and runTimeError; runDoor catches it (see above).
struct ProgramEnd {
    int exitCode = 0;
    // Non-zero for a run-time I/O error: the DOS error number, which runDoor shows
    // as one line on the console before the exit routine runs.
    int runTimeError = 0;
    std::string what;  // what failed (a file name), for that line
    // Why the call ended, in a few words for the sysop's log ("the caller hung
    // up"); empty where the ending gives none.
    std::string why;
};

// Ends the call with `exitCode`, for the reason `why`. Never returns.
[[noreturn]] void endProgram(int exitCode, std::string why = {});

// Ends the program as a run-time I/O error: the line on the console, then exit
// code = `dosError`. Never returns.
[[noreturn]] void runTimeError(int dosError, std::string what = {});

// The console line for a run-time I/O error, as runDoor shows it.
std::string runTimeErrorLine(const ProgramEnd& end);

}  // namespace zentar::support
