/*
 * Runs a program with a pseudo-terminal as its console, and on request a second one as a caller's
 * line, and plays the people at both ends. The constructor starts the child and turns a failed
 * start into an exception. From then on readFrom() feeds the output to the screens, called by
 * pump() and by writeAll() while it waits for room. The waiting methods repeat pump() and a
 * condition, so the program's output keeps being taken meanwhile. reap() sets status_ once, and
 * after that the pid is neither signalled nor waited for.
 */
#include "helpers/pty_session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

#include "helpers/system_call_wait.hpp"

extern char** environ;

namespace zentar::helpers {

namespace {

// The monotonic clock keeps a deadline right when the system time is changed during a test.
std::int64_t nowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Leaves out each inherited variable that has a replacement, then appends the replacements. Whole
// names are compared: with LANG=C in `extra` an inherited LANG goes, but LANGUAGE stays.
std::vector<std::string> childEnvironment(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> all = {"TERM=xterm-256color"};
    all.insert(all.end(), extra.begin(), extra.end());
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const std::string& x : all)
            replaced = replaced || nameOf(x) == nameOf(entry);
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), all.begin(), all.end());
    return env;
}

}  // namespace

PtySession::PtySession(const PtyOptions& options) {
    if (options.arguments.empty()) throw std::runtime_error("PtySession: no program");
    console_ = std::make_unique<VtScreen>(options.columns, options.rows);

    if (options.callerLine) {
        char name[256] = {};
        if (::openpty(&lineMaster_, &lineSlave_, name, nullptr, nullptr) != 0) {
            throw std::runtime_error("PtySession: no pseudo-terminal for the line");
        }
        // In raw mode the kernel neither echoes the caller's bytes nor changes line ends. The mode
        // is read back after setting it, as the state that lineModeRestored() compares with.
        termios raw{};
        ::tcgetattr(lineSlave_, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(lineSlave_, TCSANOW, &raw);
        ::tcgetattr(lineSlave_, &initialLineMode_);
        ::fcntl(lineMaster_, F_SETFD, FD_CLOEXEC);
        ::fcntl(lineSlave_, F_SETFD, FD_CLOEXEC);
        ::fcntl(lineMaster_, F_SETFL, O_NONBLOCK);
        linePath_ = name;
        line_ = std::make_unique<VtScreen>(80, 25, options.lineEncoding);
    }

    // Everything the child needs is built before fork(): after it, only
    // async-signal-safe calls.
    std::vector<std::string> args = options.arguments;
    for (std::string& a : args) {
        // An argument "--port={line}" becomes "--port=/dev/pts/7", say; the 6 is the length of the
        // placeholder.
        if (const std::size_t at = a.find("{line}"); at != std::string::npos)
            a.replace(at, 6, linePath_);
    }
    const std::vector<int> inherited = options.inherited;
    // These pointers lead into the strings of `args`, which must not change or go away before the
    // exec. execve() finds the end of the list by the null pointer.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = childEnvironment(options.environment);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const int nullStdio = options.nullStandardIo ? ::open("/dev/null", O_RDWR | O_CLOEXEC) : -1;
    const char* dir = options.workingDirectory.empty() ? nullptr : options.workingDirectory.c_str();

    int failure[2];  // the child reports a failed chdir or exec here; exec closes it
    if (::pipe2(failure, O_CLOEXEC) != 0) {
        if (nullStdio >= 0) ::close(nullStdio);
        throw std::runtime_error("PtySession: pipe");
    }

    // The size is given when the terminal is made, so the program finds it right from its first
    // look.
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(options.columns);
    ws.ws_row = static_cast<unsigned short>(options.rows);
    int slave = -1;
    if (::openpty(&master_, &slave, nullptr, nullptr, &ws) != 0) {
        ::close(failure[0]);
        ::close(failure[1]);
        if (nullStdio >= 0) ::close(nullStdio);
        throw std::runtime_error("PtySession: no pseudo-terminal for the console");
    }
    ::tcgetattr(slave, &initialMode_);  // before the program can change it
    pid_ = ::fork();
    if (pid_ < 0) {
        ::close(failure[0]);
        ::close(failure[1]);
        ::close(slave);
        if (nullStdio >= 0) ::close(nullStdio);
        throw std::runtime_error("PtySession: fork failed");
    }
    // The child never leaves this block: it becomes the program or ends in _exit().
    if (pid_ == 0) {
        ::close(master_);
        ::login_tty(slave);  // new session, the console as controlling terminal and stdio
        // Standard error stays on the console, which also remains the controlling terminal, so the
        // program can still reach it through /dev/tty.
        if (nullStdio >= 0) {
            ::dup2(nullStdio, 0);
            ::dup2(nullStdio, 1);
        }
        // Ignored signals and the blocked mask survive an exec. Without this reset the program
        // would inherit whatever the test runner had set.
        for (int s = 1; s < NSIG; ++s)
            ::signal(s, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        // Handed-over descriptors are moved up out of the way first, so that
        // placing one at 3 + i cannot overwrite another not yet placed.
        int moved[16];
        // At most 16 descriptors are handed over. They end up at 3 to 18, well below the 100 from
        // which the moved copies are numbered.
        const std::size_t count = std::min<std::size_t>(inherited.size(), 16);
        for (std::size_t i = 0; i < count; ++i)
            moved[i] = ::fcntl(inherited[i], F_DUPFD, 100);
        ::syscall(SYS_close_range, 3u, ~0u, 4u /* CLOSE_RANGE_CLOEXEC */);
        // Everything from 3 up has just been marked close-on-exec, so these copies are what the
        // program gets beyond its standard streams: inherited[0] as 3, inherited[1] as 4.
        for (std::size_t i = 0; i < count; ++i)
            ::dup2(moved[i], static_cast<int>(3 + i));  // the copy is not close-on-exec
        int err = 0;
        if (dir != nullptr && ::chdir(dir) != 0) {
            err = errno;
        } else {
            ::execve(argv[0], argv.data(), envp.data());
            err = errno;
        }
        // Reached when chdir() or execve() failed. _exit() skips the exit handlers and stdio
        // buffers that the child copied from the test process.
        [[maybe_unused]] ssize_t n = ::write(failure[1], &err, sizeof err);
        ::_exit(127);
    }
    ::close(failure[1]);
    ::close(slave);
    if (nullStdio >= 0) ::close(nullStdio);
    int err = 0;
    ssize_t n;
    // Blocks until the child's start is decided: 0 bytes mean that exec closed the pipe, anything
    // more is the errno of the failure. The parent has to close its own writing end first, or the
    // end of the pipe would never come.
    do {
        n = ::read(failure[0], &err, sizeof err);
    } while (n < 0 && errno == EINTR);
    ::close(failure[0]);
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(master_, F_SETFL, O_NONBLOCK);
    if (n > 0) {
        // A constructor that throws gets no destructor call, so the child is collected here and
        // leaves no zombie.
        reap(true);
        closeFd(master_);
        throw std::runtime_error("PtySession: cannot start " + options.arguments[0] + ": " +
                                 std::strerror(err));
    }
    // A pidfd becomes readable when the child ends, which lets one poll() wait for output and for
    // the end together. Where the kernel has none, this is -1.
    pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
}

PtySession::~PtySession() {
    // Killing and then waiting makes sure that neither a process nor a zombie outlives the
    // session.
    if (!status_) {
        ::kill(pid_, SIGKILL);
        reap(true);
    }
    closeFd(pidfd_);
    closeFd(master_);
    closeFd(lineMaster_);
    closeFd(lineSlave_);
}

void PtySession::reap(bool block) {
    if (status_ || pid_ <= 0) return;
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    // With WNOHANG a 0 means that the child still runs, so status_ stays empty.
    if (r != pid_) return;
    ExitStatus s;
    if (WIFEXITED(status)) s.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) s.signal = WTERMSIG(status);
    status_ = s;
    // The pidfd of an ended child stays readable, so pump() would wake for it again and again if
    // it were kept.
    closeFd(pidfd_);
}

bool PtySession::readFrom(int fd, bool& ended, VtScreen& screen, std::string& bytes) {
    bool got = false;
    if (fd < 0 || ended) return false;
    char buf[4096];
    // The descriptor is non-blocking, so the loop empties it and leaves at EAGAIN.
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            bytes.append(buf, static_cast<std::size_t>(n));
            screen.feed(std::string_view(buf, static_cast<std::size_t>(n)));
            got = true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) break;
        ended = true;  // EIO: every slave descriptor is closed, nothing more will come
        break;
    }
    // The screen's answers go back into the same terminal, as a real one would send them. After
    // the end nobody is left to read them.
    const std::string replies = screen.takeReplies();
    if (!replies.empty() && !ended) writeAll(fd, replies);
    return got;
}

// Waits up to `timeoutMs` for the first news, then takes whatever else is ready without waiting.
// True means that output came or the child's end was seen; pump(0) just collects what is already
// there.
bool PtySession::pump(int timeoutMs) {
    const std::int64_t deadline = nowMs() + std::max(timeoutMs, 0);
    bool got = false;
    for (;;) {
        // poll() skips negative descriptors. A side that has ended must be passed as -1, since its
        // hang-up would be reported at once every time and the loop would spin.
        pollfd fds[3] = {{consoleEnded_ ? -1 : master_, POLLIN, 0},
                         {lineEnded_ ? -1 : lineMaster_, POLLIN, 0},
                         {pidfd_, POLLIN, 0}};
        const int left = static_cast<int>(std::max<std::int64_t>(0, deadline - nowMs()));
        const int ready = ::poll(fds, 3, got ? 0 : left);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return got;
        if (fds[0].revents) got |= readFrom(master_, consoleEnded_, *console_, consoleBytes_);
        if (fds[1].revents) got |= readFrom(lineMaster_, lineEnded_, *line_, lineBytes_);
        if (fds[2].revents) {
            reap(false);
            if (status_) got = true;  // the end is news too: a waiting condition may hold now
        }
        // Nothing is left to watch, so waiting out the rest of the time could bring no news.
        if (fds[0].fd < 0 && fds[1].fd < 0 && pidfd_ < 0) return got;
    }
}

bool PtySession::waitUntil(const std::function<bool()>& condition, int timeoutMs) {
    // With the whole timeout as the interval, the condition is looked at again when pump() has
    // news, which is enough for screens and status_.
    return waitUntilWatching(condition, timeoutMs, timeoutMs);
}

// For conditions that can change without any output, such as the state of the process: they are
// checked again at least every `everyMs`.
bool PtySession::waitUntilWatching(const std::function<bool()>& condition, int timeoutMs,
                                   int everyMs) {
    const std::int64_t deadline = nowMs() + timeoutMs;
    for (;;) {
        if (condition()) return true;
        const std::int64_t left = deadline - nowMs();
        if (left <= 0) return false;
        // Without a pidfd the child's end is seen by a short poll instead.
        const std::int64_t most = pidfd_ < 0 && !status_ ? std::min(everyMs, 20) : everyMs;
        const int slice = static_cast<int>(std::min<std::int64_t>(left, most));
        if (!pump(slice)) {
            reap(false);
            const bool consoleOpen = master_ >= 0 && !consoleEnded_;
            const bool lineOpen = lineMaster_ >= 0 && !lineEnded_;
            // With both terminals ended and the child collected nothing more can change. The
            // condition is asked once more because reap() may just have made it true; the next
            // round then returns that.
            if (!consoleOpen && !lineOpen && status_ && !condition()) return false;
        }
    }
}

bool PtySession::waitUntilIdle(int timeoutMs) {
    if (!waitUntilWatching([&] { return waitsWithNothingToSend(pid_); }, timeoutMs, 1))
        return false;
    // Takes the output written before the program went idle, so that the screens are up to date
    // for the test.
    pump(0);
    return true;
}

bool PtySession::waitForText(std::string_view text, int timeoutMs) {
    return waitUntil([&] { return console_->findRow(text) != 0; }, timeoutMs);
}

bool PtySession::waitForLineText(std::string_view text, int timeoutMs) {
    return waitUntil([&] { return line_ && line_->findRow(text) != 0; }, timeoutMs);
}

void PtySession::writeAll(int fd, std::string_view bytes) {
    // The five seconds cover the whole text, however many partial writes it takes.
    const std::int64_t deadline = nowMs() + 5000;
    while (!bytes.empty() && fd >= 0) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) throw std::runtime_error("PtySession: write failed");
        if (nowMs() > deadline) throw std::runtime_error("PtySession: the program takes no input");
        // The program may be blocked writing to us: read while we wait.
        pollfd fds[3] = {{fd, POLLOUT, 0},
                         {consoleEnded_ ? -1 : master_, POLLIN, 0},
                         {lineEnded_ || !line_ ? -1 : lineMaster_, POLLIN, 0}};
        ::poll(fds, 3, 100);
        // The side being written to is not read here, so a reply sent from inside readFrom() does
        // not start a second read of the same descriptor.
        if (fds[1].revents && fd != master_)
            readFrom(master_, consoleEnded_, *console_, consoleBytes_);
        if (fds[2].revents && fd != lineMaster_) {
            readFrom(lineMaster_, lineEnded_, *line_, lineBytes_);
        }
    }
}

void PtySession::sendKeys(std::string_view bytes) {
    if (master_ < 0) throw std::runtime_error("PtySession: the console is closed");
    writeAll(master_, bytes);
}

namespace {

// The bytes `pid` has read so far from any descriptor (rchar in /proc/PID/io).
std::optional<std::uint64_t> bytesReadBy(pid_t pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    std::uint64_t value = 0;
    // A line reads "rchar: 1234", so the key keeps its colon.
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return std::nullopt;
}

// The bytes waiting in the input queue of the terminal whose master is `master`.
std::optional<int> inputQueued(int master) {
    const char* path = ::ptsname(master);
    if (path == nullptr) return std::nullopt;
    // The slave is opened because the same question to the master would count the program's output
    // instead. O_NOCTTY keeps the terminal from becoming the test's own controlling terminal.
    const int slave = ::open(path, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave < 0) return std::nullopt;
    int queued = 0;
    const int rc = ::ioctl(slave, FIONREAD, &queued);
    ::close(slave);
    if (rc != 0) return std::nullopt;
    return queued;
}

}  // namespace

bool PtySession::sendKeysAndWaitRead(std::string_view bytes, int timeoutMs) {
    // Taken before sending, or a quick read by the program could already be in the count and be
    // waited for in vain.
    const std::optional<std::uint64_t> before = bytesReadBy(pid_);
    if (!before) return false;
    sendKeys(bytes);
    return waitUntilWatching(
        [&] {
            const std::optional<std::uint64_t> now = bytesReadBy(pid_);
            const std::optional<int> queued = inputQueued(master_);
            // Both parts are needed: rchar also grows by reads from other files, and an empty
            // queue alone does not show a read. From 1000, three keys need at least 1003 and
            // nothing queued.
            return now && *now >= *before + bytes.size() && queued && *queued == 0;
        },
        timeoutMs, 1);
}

void PtySession::sendToLine(std::string_view bytes) {
    if (lineMaster_ < 0) throw std::runtime_error("PtySession: no caller line");
    writeAll(lineMaster_, bytes);
}

std::optional<termios> PtySession::consoleMode() const {
    termios mode{};
    // On Linux the master reports the mode of the slave side, so no slave descriptor is needed.
    if (master_ < 0 || ::tcgetattr(master_, &mode) != 0) return std::nullopt;
    return mode;
}

bool PtySession::consoleModeRestored() const {
    const std::optional<termios> now = consoleMode();
    if (!now) return false;
    const termios& was = initialMode_;
    // Being equal to the start is not enough: the last test also demands line editing, echo and
    // signal keys, the mode a shell user expects back.
    return now->c_iflag == was.c_iflag && now->c_oflag == was.c_oflag &&
           now->c_cflag == was.c_cflag && now->c_lflag == was.c_lflag &&
           std::equal(std::begin(was.c_cc), std::end(was.c_cc), std::begin(now->c_cc)) &&
           (now->c_lflag & (ICANON | ECHO | ISIG)) == (ICANON | ECHO | ISIG);
}

bool PtySession::lineModeRestored() const {
    termios now{};
    if (lineSlave_ < 0 || ::tcgetattr(lineSlave_, &now) != 0) return false;
    const termios& was = initialLineMode_;
    return now.c_iflag == was.c_iflag && now.c_oflag == was.c_oflag && now.c_cflag == was.c_cflag &&
           now.c_lflag == was.c_lflag && ::cfgetospeed(&now) == ::cfgetospeed(&was) &&
           std::equal(std::begin(was.c_cc), std::end(was.c_cc), std::begin(now.c_cc));
}

void PtySession::resizeConsole(int columns, int rows) {
    pump();  // what was drawn at the old size is read at the old size
    // TIOCSWINSZ makes the kernel send SIGWINCH, so the screen already has its new size when the
    // redrawing is read.
    console_->resize(columns, rows);
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(columns);
    ws.ws_row = static_cast<unsigned short>(rows);
    if (::ioctl(master_, TIOCSWINSZ, &ws) != 0) throw std::runtime_error("PtySession: TIOCSWINSZ");
}

void PtySession::sendSignal(int signal) {
    // Once the child is collected its pid may belong to another process.
    if (!status_) ::kill(pid_, signal);
}

void PtySession::hangUp() {
    // What is still unread would be lost with the master. Closing it hangs up the terminal, and
    // the child, as session leader, gets SIGHUP.
    pump(0);
    closeFd(master_);
}

void PtySession::hangUpLine() {
    pump(0);
    closeFd(lineMaster_);
}

// Takes over `fd`, which the session closes in the end. The old line's slave goes too, so
// lineModeRestored() is false from here on.
void PtySession::attachLine(int fd) {
    closeFd(lineMaster_);
    closeFd(lineSlave_);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    lineMaster_ = fd;
    lineEnded_ = false;
    if (!line_) line_ = std::make_unique<VtScreen>(80, 25, VtEncoding::cp437);
}

std::optional<ExitStatus> PtySession::waitForExit(int timeoutMs) {
    if (!waitUntil([&] { return status_.has_value(); }, timeoutMs)) return std::nullopt;
    // The last output can still sit in the terminals after the exit, so it is read until nothing
    // more comes.
    while (pump(0)) {
    }
    return status_;
}

}  // namespace zentar::helpers
