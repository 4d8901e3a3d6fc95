#pragma once
// What the benchmarks that run the real program share: a data directory with a
// door configuration and a DOOR.SYS, the program started as a headless BBS door
// (standard input /dev/null, output thrown away) on a caller's line, and the
// caller's end of that line read until a text comes.

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace zentar::bench {

#ifdef ZENTAR_SLOTS_BIN
// The program the benchmark runs: this build's, or the one ZENTAR_BENCH_PROGRAM
// names (another build, to compare with).
inline const char* programUnderTest() {
    const char* other = std::getenv("ZENTAR_BENCH_PROGRAM");
    return other != nullptr ? other : ZENTAR_SLOTS_BIN;
}
#endif

// A fresh directory under $TMPDIR (or /tmp).
inline std::filesystem::path makeTempDirectory() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/zentar-bench-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    return pattern;
}

// Writes into `dir` the door configuration `config` (its drop files in `dropDir`,
// relative to `dir`; `turnsPerDay` turns a caller's day and `startingMoney` for a
// new caller) and there a DOOR.SYS for `caller` on COM1 at 38400 bps with ANSI.
inline void writeDoorFiles(const std::filesystem::path& dir,
                           const std::string& config = "zentar.cfg",
                           const std::string& dropDir = "./",
                           const std::string& caller = "Bench Caller",
                           const std::string& turnsPerDay = "50",
                           const std::string& startingMoney = "500") {
    std::ofstream(dir / config, std::ios::binary)
        << "GAP\r\n"
        << dropDir << "\r\nBench BBS\r\nSysop\r\n0\r\n\r\n"
        << turnsPerDay << "\r\n30\r\n\r\n120\r\nZENTAR\r\n"
        << startingMoney << "\r\n";
    std::filesystem::create_directories(dir / dropDir);
    std::ofstream door(dir / dropDir / "DOOR.SYS", std::ios::binary);
    for (const char* line : {"COM1:", "38400", "8", "1", "0", "Y", "N", "N", "N"})
        door << line << "\r\n";
    door << caller << "\r\n";
    for (const char* line :
         {"City", "555", "555", "X", "50", "12", "07/03/25", "2640", "44", "GR"}) {
        door << line << "\r\n";
    }
}

// A data directory with the door files above.
inline std::filesystem::path makeDataDirectory() {
    const std::filesystem::path dir = makeTempDirectory();
    writeDoorFiles(dir);
    return dir;
}

struct Call {
    int callerFd = -1;  // the caller's end
    int doorFd = -1;    // handed to the program as descriptor 3; -1: none
    std::string lineArgument;
};

// A call on a socket pair, the door's end given as descriptor 3.
inline Call socketCall() {
    int pair[2];
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
    return {pair[1], pair[0], "--line=fd:3"};
}

// Starts `program` with `args` in `dir` as a door on the call, with `environment`
// added to this one's; its process id, or -1. The door's end of the call is
// closed here.
inline pid_t spawnDoor(const std::string& program, const std::filesystem::path& dir, Call& call,
                       std::vector<std::string> args,
                       const std::vector<std::string>& environment = {}) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (call.doorFd >= 0) posix_spawn_file_actions_adddup2(&actions, call.doorFd, 3);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = environment;
    for (char** e = environ; *e != nullptr; ++e)
        env.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (call.doorFd >= 0) close(call.doorFd);
    call.doorFd = -1;
    return rc == 0 ? pid : -1;
}

// Starts `args` (the program first) in a new session on a pseudo-terminal of
// `columns` x `rows`, which becomes its controlling terminal (so that a resize
// sends it SIGWINCH); its process id, or -1, and the terminal's master side.
inline pid_t spawnOnTerminal(std::vector<std::string> args, int& master, int columns = 80,
                             int rows = 25) {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
    const winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(columns), 0,
                       0};
    ioctl(master, TIOCSWINSZ, &size);
    const std::string slave = ptsname(master);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, slave.c_str(), O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&actions, 0, 1);
    posix_spawn_file_actions_adddup2(&actions, 0, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return rc == 0 ? pid : -1;
}

// Reads the caller's end into `seen` until `text` stands in it after `from`, or
// `timeoutMs` pass, or the line ends: the position just past the text, or
// std::string::npos.
inline std::size_t readUntil(int callerFd, std::string& seen, std::string_view text,
                             std::size_t from = 0, int timeoutMs = 10'000) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (const std::size_t at = seen.find(text, from); at != std::string::npos)
            return at + text.size();
        if (std::chrono::steady_clock::now() >= giveUp) return std::string::npos;
        pollfd p{callerFd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buffer[4096];
        const ssize_t n = read(callerFd, buffer, sizeof buffer);
        if (n <= 0) return std::string::npos;
        seen.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace zentar::bench
