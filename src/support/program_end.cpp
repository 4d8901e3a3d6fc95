#include "support/program_end.hpp"

namespace zentar::support {

void endProgram(int exitCode) {
    throw ProgramEnd{exitCode, 0, {}};
}

void runTimeError(int dosError, std::string what) {
    throw ProgramEnd{dosError, dosError, std::move(what)};
}

namespace {
const char* describe(int dosError) {
    switch (dosError) {
        case 2:
            return "file not found";
        case 3:
            return "path not found";
        case 4:
            return "too many open files";
        case 5:
            return "access denied";
        case 6:
            return "invalid handle";
        case 29:
            return "write fault";
        case 30:
            return "read fault";
        case 33:
            return "lock violation";
        case 100:
            return "disk read error";
        case 101:
            return "disk write error";
        default:
            return "I/O error";
    }
}
}  // namespace

std::string runTimeErrorLine(const ProgramEnd& end) {
    std::string line =
        "Runtime error " + std::to_string(end.runTimeError) + ": " + describe(end.runTimeError);
    if (!end.what.empty()) line += " (" + end.what + ")";
    return line;
}

}  // namespace zentar::support
