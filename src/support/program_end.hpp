#pragma once
// Ending a call: the one way a call ends. A failure below the door is not an
// ending: the platform and support layers report it as a platform::Status
// (platform/status.hpp), and a caller that cannot go on turns it into one of
// the two endings here.
//
// Who throws: endProgram and runTimeError, and nothing else. The door calls them
// for the endings of a call (a hang-up, a limit, the sysop's F9, a stop signal,
// a failed start-up); support's checked I/O (RecordFile, TextFile,
// readConfigLine) calls runTimeError, and dataFileError endProgram; the records
// and the game call them where a data file cannot be used, or the caller is
// already playing on another node.
//
// Who catches: door::runDoor, which shows a run-time error's line on the
// console, runs the door's exit routine exactly once and returns the code, which
// main returns. On the way there three places catch the ending to finish what the
// call owes and throw it on unchanged: game::runPlayLoop saves what was played at
// the machine, game::runGame leaves the time bank, and the door's event loop notes
// that the sysop's F9 ended a held send. Nothing else in the program catches it
// (tests do, to look at what an ending leaves), and nothing calls exit(): only a
// child that could not start its program leaves with _exit, before exec.
//
// ProgramEnd is not a std::exception on purpose: runDoor's handler for the
// program's own faults (a std::exception, shown as "Internal error: ...") must
// never take an ending for one.

#include <string>

namespace zentar::support {

// Thrown by endProgram and runTimeError; caught by runDoor (see above).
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
