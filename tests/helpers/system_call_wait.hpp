#pragma once
// Waiting for another thread or process to reach a blocking system call, so that a
// test acts on a wait that has begun rather than on one it hopes has begun by now.
// The kernel shows what a task is blocked in at /proc/PID/task/TID/syscall (the
// call's number and its arguments, or "running"); reading it needs the right to
// trace the task, which a test has over its own threads and children.

#include <poll.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace zentar::helpers {

struct SystemCallNow {
    long number = 0;
    long arguments[3] = {0, 0, 0};  // the first three (a poll's timeout is its third)
};

// What thread `tid` of process `pid` is in now; empty while it runs or when it
// cannot be read (the task is gone).
std::optional<SystemCallNow> currentSystemCall(pid_t pid, pid_t tid);

// Waits until thread `tid` of `pid` is in system call `number` (with `second` as
// its second argument, where one is given: F_OFD_SETLKW for a blocked fcntl), up to
// `timeoutMs` milliseconds; false if it never was.
bool waitForSystemCall(pid_t pid, pid_t tid, long number, std::optional<long> second,
                       int timeoutMs);

// The same for a whole single-threaded process, a child the test started.
inline bool waitForSystemCall(pid_t pid, long number, std::optional<long> second, int timeoutMs) {
    return waitForSystemCall(pid, pid, number, second, timeoutMs);
}

// The descriptors single-threaded process `pid` waits on now in poll(), as
// the kernel will wake it for them (a negative descriptor or no events: none);
// empty while it is not in poll, or when its memory cannot be read.
std::optional<std::vector<pollfd>> polledDescriptors(pid_t pid);
// The descriptors `pid` has open on `path`, as /proc/PID/fd names them.
std::vector<int> descriptorsOn(pid_t pid, const std::string& path);
// Whether `pid` is now in a poll that watches no descriptor it has open on
// `path`: nothing that happens to that file can wake it.
bool pollsWithout(pid_t pid, const std::string& path);

// Whether `pid` is now in a poll that waits to send nothing (no descriptor
// watched for POLLOUT): a door waiting for input, all it drew handed to the
// kernel.
bool waitsWithNothingToSend(pid_t pid);

// Whether single-threaded process `pid` is now in the door's pause between two
// tries of a file another node holds: a poll of at most the pause. The door's key
// waits are polls too, most of them longer, but one that ends at the next second
// can be as short: look for the pause once the door has left its key wait (the
// key that leads to the file has been acted on).
bool inFileRetryPause(pid_t pid);
// Whether it is waiting in the kernel for a byte-range lock (F_OFD_SETLKW).
bool inLockWait(pid_t pid);

}  // namespace zentar::helpers
