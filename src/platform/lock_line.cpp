#include "platform/lock_line.hpp"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <iterator>

#include "platform/byte_locks.hpp"
#include "platform/clock.hpp"
#include "platform/dos_errors.hpp"
#include "platform/system_calls.hpp"

namespace zentar::platform {

namespace {

// Each lock's band of places: 2^28 bytes from 2^33 + lockOffset * 2^28, so the
// bands of all 32-bit offsets lie between 2^33 and 2^61, clear of every DOS
// offset and of the sharing bytes at 2^62. The places only climb while someone
// is waiting, and start again at 0 once nobody is, so 2^28 is never used up in
// practice.
constexpr off_t kPlaces = off_t{1} << 28;
constexpr off_t kBandsStart = off_t{1} << 33;

off_t bandOf(std::uint32_t lockOffset) {
    return kBandsStart + static_cast<off_t>(lockOffset) * kPlaces;
}

// A line that changed under this many joins in a row is waited in without a place.
constexpr int kJoinAttempts = 64;

int setPlace(int fd, short type, off_t at) {
    return setByteLock(fd, type, at, 1);
}

// The highest place another open holds in [0, below) of the band at `band`;
// kNoPlace when none is (or the kernel cannot say).
std::int64_t highestBelow(int fd, off_t band, off_t below) {
    if (below <= 0 || bytesHeldElsewhere(fd, band, below) != 1) return kNoPlace;
    // Some place in [low, high) is held and none in [high, below): halve the
    // range until it is one place wide.
    off_t low = 0, high = below;
    while (high - low > 1) {
        const off_t middle = low + (high - low) / 2;
        const int held = bytesHeldElsewhere(fd, band + middle, below - middle);
        if (held < 0) return kNoPlace;
        if (held == 1)
            low = middle;
        else
            high = middle;
    }
    return low;
}

constexpr int kWakeSignal = SIGURG;
// After the time limit the timer fires again this often, in case its first
// signal came before the wait began.
constexpr long kWakeAgainMs = 20;

// Set by the timer's signal: an interrupted wait without it was broken by
// another signal.
volatile std::sig_atomic_t timerFired = 0;

void onTimer(int /*signal*/) {
    timerFired = 1;
}

// The stop signals, which the program catches with SA_RESTART (wakeup.hpp): a
// lock wait would be restarted after one rather than broken. For the wait's
// length the handlers that are installed catch them without SA_RESTART, so that
// a stop ends the wait at once; put back as they were afterwards.
class StopSignalsBreakTheWait {
  public:
    StopSignalsBreakTheWait() {
        for (std::size_t i = 0; i < std::size(kStops); ++i) {
            struct sigaction now {};
            if (::sigaction(kStops[i], nullptr, &now) != 0) continue;
            const bool caught = (now.sa_flags & SA_SIGINFO) != 0 ||
                                (now.sa_handler != SIG_DFL && now.sa_handler != SIG_IGN);
            if (!caught || (now.sa_flags & SA_RESTART) == 0) continue;
            previous_[i] = now;
            now.sa_flags &= ~SA_RESTART;
            changed_[i] = ::sigaction(kStops[i], &now, nullptr) == 0;
        }
    }
    ~StopSignalsBreakTheWait() {
        for (std::size_t i = 0; i < std::size(kStops); ++i)
            if (changed_[i]) ::sigaction(kStops[i], &previous_[i], nullptr);
    }
    StopSignalsBreakTheWait(const StopSignalsBreakTheWait&) = delete;
    StopSignalsBreakTheWait& operator=(const StopSignalsBreakTheWait&) = delete;

  private:
    static constexpr int kStops[] = {SIGHUP, SIGTERM, SIGINT};
    struct sigaction previous_[std::size(kStops)]{};
    bool changed_[std::size(kStops)] = {};
};

timespec millisecondsSpan(long milliseconds) {
    return {milliseconds / 1000, (milliseconds % 1000) * 1'000'000};
}

// F_OFD_SETLKW of `lock` for at most `timeoutMs`: 0 once taken, -1 with errno
// otherwise (EINTR when the time ran out or a signal broke the wait).
int blockingLock(int fd, struct flock& lock, int timeoutMs) {
    const StopSignalsBreakTheWait stops;
    struct sigaction wake {};
    struct sigaction previous {};
    wake.sa_handler = onTimer;
    sigemptyset(&wake.sa_mask);
    if (::sigaction(kWakeSignal, &wake, &previous) != 0) return -1;
    // The mask is inherited through exec: a program that started this one with the
    // signal blocked would otherwise keep the wait past its limit.
    sigset_t wakeOnly, previousMask;
    sigemptyset(&wakeOnly);
    sigaddset(&wakeOnly, kWakeSignal);
    ::pthread_sigmask(SIG_UNBLOCK, &wakeOnly, &previousMask);
    sigevent event{};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = kWakeSignal;
    event._sigev_un._tid = ::gettid();
    timer_t timer{};
    int result = -1;
    int error = EAGAIN;
    if (::timer_create(CLOCK_MONOTONIC, &event, &timer) == 0) {
        itimerspec when{};
        when.it_value = millisecondsSpan(timeoutMs);
        when.it_interval = millisecondsSpan(kWakeAgainMs);
        const std::int64_t deadline = steadyMilliseconds() + timeoutMs;
        timerFired = 0;
        if (::timer_settime(timer, 0, &when, nullptr) == 0) {
            for (;;) {
                result = systemCalls().fcntlLock(fd, F_OFD_SETLKW, &lock);
                error = errno;
                if (result == 0 || error != EINTR) break;
                // Another signal than the timer's: the caller looks at it now.
                if (!timerFired || steadyMilliseconds() >= deadline) break;
            }
        }
        ::timer_delete(timer);
    }
    ::sigaction(kWakeSignal, &previous, nullptr);
    ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    errno = error;
    return result;
}

}  // namespace

std::int64_t highestLockLinePlace(DosHandle handle, std::uint32_t lockOffset) {
    if (handle < 0) return kNoPlace;
    return highestBelow(handle, bandOf(lockOffset), kPlaces);
}

std::int64_t joinLockLine(DosHandle handle, std::uint32_t lockOffset) {
    if (handle < 0) return kNoPlace;
    if (lockTypeOf(handle) != F_WRLCK) return kNoPlace;
    const off_t band = bandOf(lockOffset);
    for (int attempt = 0; attempt < kJoinAttempts; ++attempt) {
        std::int64_t place = highestLockLinePlace(handle, lockOffset) + 1;
        if (place >= kPlaces) place = 0;
        if (setPlace(handle, F_WRLCK, band + place) == 0) return place;
        // Another waiter took the place between the look and the lock: look again.
        if (errno != EAGAIN && errno != EACCES) return kNoPlace;
    }
    return kNoPlace;
}

bool firstInLockLine(DosHandle handle, std::uint32_t lockOffset, std::int64_t place) {
    if (handle < 0 || place <= 0) return true;
    return bytesHeldElsewhere(handle, bandOf(lockOffset), place) != 1;
}

void leaveLockLine(DosHandle handle, std::uint32_t lockOffset, std::int64_t place) {
    if (handle < 0 || place == kNoPlace) return;
    setPlace(handle, F_UNLCK, bandOf(lockOffset) + place);
}

namespace {

// What a failed blockingLock means: a wait that ran out (or was broken) may be
// made again; the others are errors of the wait itself.
Status waitError() {
    switch (errno) {
        case EBADF:
            return Status::dosFailure(kDosInvalidHandle);
        case ENOLCK:
            return Status::dosFailure(kDosSharingBufferExceeded);
        case EINTR:
            return Status::dosFailure(kDosLockViolation, {}, Retry::mayHelp);
        default:
            return Status::dosFailure(kDosAccessDenied);
    }
}

}  // namespace

Status waitForRegionOf(DosHandle handle, std::uint32_t offset, std::uint32_t length,
                       int timeoutMs) {
    if (handle < 0) return Status::dosFailure(kDosInvalidHandle);
    const short type = lockTypeOf(handle);
    if (type == -1) return Status::dosFailure(kDosInvalidHandle);
    if (length == 0) return {};
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(offset);
    lock.l_len = static_cast<off_t>(length);
    if (blockingLock(handle, lock, timeoutMs) != 0) return waitError();
    return {};
}

Status waitForPlaceAhead(DosHandle handle, std::uint32_t lockOffset, std::int64_t place,
                         int timeoutMs) {
    if (handle < 0) return Status::dosFailure(kDosInvalidHandle);
    const off_t band = bandOf(lockOffset);
    const std::int64_t ahead = highestBelow(handle, band, place);
    if (ahead == kNoPlace) return {};
    // A shared lock on the place ahead is had once its holder lets it go, and
    // given back at once: it only marks the moment.
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = band + ahead;
    lock.l_len = 1;
    if (blockingLock(handle, lock, timeoutMs) != 0) return waitError();
    setPlace(handle, F_UNLCK, band + ahead);
    return {};
}

}  // namespace zentar::platform
