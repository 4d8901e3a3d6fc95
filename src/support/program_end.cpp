/*
 * Ends a call by throwing a ProgramEnd, so the stack unwinds and destructors such as
 * LockedRegion's release what is held. An ordinary ending carries a reason, a run-time error its
 * number and what failed, which runTimeErrorLine turns into text.
 */
#include "support/program_end.hpp"

#include "platform/dos_errors.hpp"

namespace zentar::support {

void endProgram(int exitCode, std::string why) {
    throw ProgramEnd{exitCode, 0, {}, std::move(why)};
}

// The number doubles as the exit code. It must not be 0, which in ProgramEnd marks an ordinary
// ending.
void runTimeError(int dosError, std::string what) {
    throw ProgramEnd{dosError, dosError, std::move(what), {}};
}

namespace {

struct ErrorText {
    int dosError;
    const char* text;
};

// The words a run-time error's line gives its number; any other is "I/O error".
constexpr ErrorText kErrorTexts[] = {
    {platform::kDosFileNotFound, "file not found"},
    {platform::kDosPathNotFound, "path not found"},
    {platform::kDosTooManyOpenFiles, "too many open files"},
    {platform::kDosAccessDenied, "access denied"},
    {platform::kDosInvalidHandle, "invalid handle"},
    {platform::kDosWriteFault, "write fault"},
    {platform::kDosReadFault, "read fault"},
    {platform::kDosLockViolation, "lock violation"},
    {platform::kDiskReadError, "disk read error"},
    {platform::kDiskWriteError, "disk write error"},
};

const char* describe(int dosError) {
    for (const ErrorText& entry : kErrorTexts)
        if (entry.dosError == dosError) return entry.text;
    return "I/O error";
}

}  // namespace

std::string runTimeErrorLine(const ProgramEnd& end) {
    std::string line =
        "Runtime error " + std::to_string(end.runTimeError) + ": " + describe(end.runTimeError);
    // Error 2 with the name A.DAT gives "Runtime error 2: file not found (A.DAT)"; without a name
    // the brackets are left out.
    if (!end.what.empty()) line += " (" + end.what + ")";
    return line;
}

}  // namespace zentar::support
