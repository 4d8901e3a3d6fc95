#pragma once
// Ending the program. Every ending goes through endProgram (or runTimeError), which
// unwinds to main; main runs the door's exit routine exactly once and returns the
// code. Nothing else calls exit().

#include <string>

namespace zentar::support {

// Thrown by endProgram and runTimeError; only main catches it.
struct ProgramEnd {
    int exitCode = 0;
    // Non-zero for a run-time I/O error: the DOS error number, which main shows as
    // one line on the console before the exit routine runs.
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

// The console line for a run-time I/O error, as main shows it.
std::string runTimeErrorLine(const ProgramEnd& end);

}  // namespace zentar::support
