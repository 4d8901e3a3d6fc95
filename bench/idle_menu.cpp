// CPU used by the real game idling in its main menu: zentar-slots runs a local
// game in a pseudo-terminal of its own, in a fresh data directory; once the menu
// is up nothing is typed for 30 seconds, and the CPU time the game used meanwhile
// is read from the kernel's scheduler statistics of the process. Target: under
// 0.1 % of one core. Afterwards ESC ends the game, and its whole-run rusage is
// printed too.
//
//   bench_idle_menu [path-to-zentar-slots [seconds]]
//
// Without a path the program next to this benchmark's folder is used
// (build/<preset>/zentar-slots).

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

constexpr const char* kConfig =
    "GAP\r\n./\r\nBench BBS\r\nSysop\r\n0\r\n\r\n50\r\n30\r\nTIME\r\n120\r\nZENTAR\r\n500\r\n";

[[noreturn]] void fail(const std::string& what) {
    std::perror(what.c_str());
    std::exit(1);
}

// Nanoseconds the process has run on a CPU (first field of schedstat).
std::uint64_t cpuNanoseconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
    std::uint64_t ns = 0;
    in >> ns;
    return ns;
}

// Reads what the game writes, for up to `ms`, so it never blocks on a full
// terminal; true when `text` has been seen in everything read so far.
bool drain(int master, std::string& seen, int ms, const std::string& text = {}) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (!text.empty() && seen.find(text) != std::string::npos) return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              end - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) return text.empty();
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) > 0) {
            char buffer[4096];
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0) return false;
            seen.append(buffer, static_cast<std::size_t>(n));
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    const std::string program = argc > 1 && *argv[1] != 0
                                    ? argv[1]
                                    : (self.parent_path().parent_path() / "zentar-slots").string();
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 30;

    char pattern[] = "/tmp/zentar-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) fail("mkdtemp");
    const std::filesystem::path dir = pattern;
    std::ofstream(dir / "zentar.cfg", std::ios::binary) << kConfig;

    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) fail("posix_openpt");
    const std::string slaveName = ::ptsname(master);
    winsize size{25, 80, 0, 0};
    ::ioctl(master, TIOCSWINSZ, &size);

    const pid_t pid = ::fork();
    if (pid < 0) fail("fork");
    if (pid == 0) {
        ::setsid();
        const int slave = ::open(slaveName.c_str(), O_RDWR);
        if (slave < 0) _exit(127);
        ::ioctl(slave, TIOCSCTTY, 0);
        ::dup2(slave, 0);
        ::dup2(slave, 1);
        ::dup2(slave, 2);
        if (slave > 2) ::close(slave);
        ::close(master);
        if (::chdir(dir.c_str()) != 0) _exit(127);
        ::execl(program.c_str(), program.c_str(), "zentar.cfg", "LOCAL",
                static_cast<char*>(nullptr));
        _exit(127);
    }

    std::string seen;
    if (!drain(master, seen, 10'000, "enter your name")) {
        std::fprintf(stderr, "no logon prompt from %s\n", program.c_str());
        ::kill(pid, SIGKILL);
        return 1;
    }
    (void)!::write(master, "Bench Caller\r", 13);
    if (!drain(master, seen, 10'000, "turns left today")) {
        std::fprintf(stderr, "no main menu\n");
        ::kill(pid, SIGKILL);
        return 1;
    }
    drain(master, seen, 500);  // let the menu's drawing finish

    const std::uint64_t before = cpuNanoseconds(pid);
    const auto start = std::chrono::steady_clock::now();
    drain(master, seen, seconds * 1000);
    const std::uint64_t after = cpuNanoseconds(pid);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    (void)!::write(master, "\x1b", 1);
    int status = 0;
    rusage usage{};
    for (int i = 0; i < 100; ++i) {
        drain(master, seen, 100);
        if (::wait4(pid, &status, WNOHANG, &usage) == pid) break;
        if (i == 99) {
            ::kill(pid, SIGKILL);
            ::wait4(pid, &status, 0, &usage);
        }
    }
    ::close(master);
    std::filesystem::remove_all(dir);

    const double idleCpuMs = static_cast<double>(after - before) / 1e6;
    const double share = idleCpuMs / (wall * 1000.0) * 100.0;
    const double totalMs = usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3 +
                           usage.ru_stime.tv_sec * 1e3 + usage.ru_stime.tv_usec / 1e3;
    std::printf(
        "idle main menu: %.3f ms of CPU in %.1f s = %.4f %% of one core (target < 0.1 %%)\n",
        idleCpuMs, wall, share);
    std::printf("whole run (start-up, %d s idle, exit): %.1f ms user+system, exit code %d\n",
                seconds, totalMs, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return share < 0.1 ? 0 : 2;
}
