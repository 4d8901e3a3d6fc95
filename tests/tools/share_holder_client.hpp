#pragma once
// Test side of tests/tools/share_holder.cpp: starts the holder as a separate
// process and talks to it over two pipes. Header-only so that every layer's tests
// can include it.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace zentar::test_tools {

class ShareHolder {
  public:
    ShareHolder() {
        int toChild[2], fromChild[2];
        if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        pid_ = fork();
        if (pid_ == 0) {
            dup2(toChild[0], 0);
            dup2(fromChild[1], 1);
            execl(ZENTAR_TOOLS_DIR "/share_holder", "share_holder", static_cast<char*>(nullptr));
            _exit(127);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        in_ = fdopen(toChild[1], "w");
        out_ = fdopen(fromChild[0], "r");
    }
    ~ShareHolder() { stop(); }
    ShareHolder(const ShareHolder&) = delete;
    ShareHolder& operator=(const ShareHolder&) = delete;

    // Sends one command and returns the holder's answer ("ok", "err 5 conflict").
    std::string send(const std::string& command) {
        if (!in_) return "stopped";
        std::fputs((command + "\n").c_str(), in_);
        std::fflush(in_);
        char line[256] = {};
        if (!std::fgets(line, sizeof line, out_)) return "no answer";
        std::string answer = line;
        while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r'))
            answer.pop_back();
        return answer;
    }

    // Kills the holder without letting it close anything.
    void kill() {
        if (pid_ > 0) ::kill(pid_, SIGKILL);
        stop();
    }

  private:
    void stop() {
        if (in_) std::fclose(in_);
        if (out_) std::fclose(out_);
        in_ = out_ = nullptr;
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    pid_t pid_ = -1;
    FILE* in_ = nullptr;
    FILE* out_ = nullptr;
};

}  // namespace zentar::test_tools
