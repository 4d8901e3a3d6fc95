#pragma once
// How a layer reports a failure, and where a call ends.
//
// Below the door (platform/ and support/), an operation that can fail returns a
// Status: ok, or a failure that carries the DOS error number where there is one
// (dos_errors.hpp: an open refused is 2, 3, 4, 5 or 12, a lock another open holds
// 33), one line for the sysop where the number alone would not explain it (a
// symbolic link, two names that differ only in letter case, a socket that cannot
// be used), and whether trying again may help (another open's sharing or lock,
// or another door, is in the way and may go). What an operation gives besides
// its Status (the caller's line, a descriptor, the bytes read) comes in an
// out-parameter. The shared opens, locks and copy of support/ retry as the
// program's rules say and put on the console what needs saying there; their
// failure is then the DOS error of the last attempt, not to be retried again. A
// step whose failure has nothing more to tell than that it failed (a terminal
// that would not go raw, a directory that could not be entered) answers with a
// bool.
//
// A failure is never an exception here. Only a program fault throws: a broken
// precondition (a std::logic_error) or memory running out (std::bad_alloc), which
// door::runDoor shows as "Internal error: ..." before it ends the call.
//
// A call ends in one way only: support::endProgram or support::runTimeError
// throws support::ProgramEnd (support/program_end.hpp), which runDoor catches and
// turns into the exit code. Below the door only support's checked I/O
// (RecordFile, TextFile and readConfigLine: a run-time I/O error) and
// support::dataFileError (a data file that cannot be used) end a call;
// everything else returns a Status and leaves the decision to its caller.

#include <string>
#include <utility>

namespace zentar::platform {

// Whether a failed operation may succeed if it is simply tried again.
enum class Retry { no, mayHelp };

class Status {
  public:
    // Success.
    Status() = default;

    // A failure with the DOS error number `number` (not 0).
    static Status dosFailure(int number, std::string message = {}, Retry retry = Retry::no) {
        return Status(number, std::move(message), retry);
    }
    // A failure that has no DOS error number (a socket, a line, a terminal):
    // `message` says what failed.
    static Status failure(std::string message, Retry retry = Retry::no) {
        return Status(0, std::move(message), retry);
    }

    bool ok() const { return !failed_; }
    // The DOS error number; 0 when ok or when the failure has none.
    int dosError() const { return dosError_; }
    // One line saying what failed; empty when ok, and often for a failure whose
    // DOS number says it all.
    const std::string& message() const { return message_; }
    // The failure is another open's or another node's, and may go away.
    bool retryMayHelp() const { return retry_ == Retry::mayHelp; }

    friend bool operator==(const Status&, const Status&) = default;

  private:
    Status(int number, std::string message, Retry retry)
        : failed_(true), dosError_(number), retry_(retry), message_(std::move(message)) {}

    bool failed_ = false;
    int dosError_ = 0;
    Retry retry_ = Retry::no;
    std::string message_;
};

}  // namespace zentar::platform
