#pragma once
// How a failure is reported, and where a call ends.
//
// Below the door (platform/ and support/), an operation that can fail returns a
// Status: ok, or a failure that carries the DOS error number where there is one
// (dos_errors.hpp; a lock refused by another open is 33, an open refused 2, 3, 4, 5
// or 12), one line for the sysop where the number alone would not explain it, and
// whether trying again may help (another open's sharing or lock is in the way, and
// may go). These layers throw no exceptions for what they report this way; a caller
// decides what a failure means. The shared opens of support/ answer in the program's
// own vocabulary instead: a Boolean, after they have retried and shown their own
// message.
//
// A call ends in one way only: support::endProgram or support::runTimeError throws
// support::ProgramEnd (support/program_end.hpp), which door::runDoor catches and
// turns into the exit code. Below the door only the checked I/O of RecordFile and
// TextFile (a run-time I/O error) and support::dataFileError (a data file that
// cannot be used) end a call; everything else returns a Status.

#include <string>
#include <utility>

namespace zentar::platform {

// Whether a failed operation may succeed if it is simply tried again.
enum class Retry { no, mayHelp };

class Status {
  public:
    // Success.
    Status() = default;

    // A failure with the DOS error number `dosError` (not 0).
    static Status dosError(int dosError, std::string message = {}, Retry retry = Retry::no) {
        return Status(dosError, std::move(message), retry);
    }
    // The same, but 0 is success: for a number worked out elsewhere.
    static Status fromDosNumber(int dosError) {
        return dosError == 0 ? Status() : Status(dosError, {}, Retry::no);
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
    Status(int dosError, std::string message, Retry retry)
        : failed_(true), dosError_(dosError), retry_(retry), message_(std::move(message)) {}

    bool failed_ = false;
    int dosError_ = 0;
    Retry retry_ = Retry::no;
    std::string message_;
};

}  // namespace zentar::platform
