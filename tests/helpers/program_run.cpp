/*
 * Starts a child with fork and execv and gathers its output through two pipes, one for each
 * stream. Both pipes are read in one poll loop, because a program that fills a pipe nobody reads
 * would block in its write. The child is reaped after the loop, and its wait status becomes the
 * exit code.
 */
#include "helpers/program_run.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <stdexcept>

namespace zentar::helpers {

ProgramRun runProgram(const std::vector<std::string>& arguments,
                      const std::string& workingDirectory) {
    int out[2];
    int err[2];
    // Close-on-exec keeps the original pipe ends out of the program; the copies that dup2 makes on
    // 1 and 2 do not carry the flag.
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    if (::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        if (!workingDirectory.empty() && ::chdir(workingDirectory.c_str()) != 0) ::_exit(126);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    ProgramRun run;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.standardOutput, &run.standardError};
    int open = 2;
    while (open > 0) {
        // The 30 seconds start again with each round, so they limit a silence, not the whole run.
        const int ready = ::poll(fds, 2, 30'000);
        if (ready == 0) {
            ::kill(pid, SIGKILL);  // a program that hangs is a failed run, not a hung test
            break;
        }
        if (ready < 0 && errno != EINTR) break;
        if (ready < 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                ::close(fds[i].fd);
                // poll skips a negative descriptor, so a finished stream cannot wake the loop
                // again.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (pollfd& p : fds) {
        if (p.fd >= 0) ::close(p.fd);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace zentar::helpers
