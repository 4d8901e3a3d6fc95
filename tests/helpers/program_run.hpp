#pragma once
// Runs a program to its end without a terminal, the way a shell script or a
// package check runs it: standard input from /dev/null, standard output and
// standard error each collected whole.

#include <string>
#include <vector>

namespace zentar::helpers {

struct ProgramRun {
    int exitCode = -1;  // -1 when a signal ended it
    std::string standardOutput;
    std::string standardError;
};

// Runs `arguments` (the program's path first) in `workingDirectory` (empty: the
// test's own) and waits for it. Throws std::runtime_error when it cannot start.
ProgramRun runProgram(const std::vector<std::string>& arguments,
                      const std::string& workingDirectory = {});

}  // namespace zentar::helpers
