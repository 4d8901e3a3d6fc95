#pragma once
// Test side of tests/tools/standings_node.cpp: starts one node as a separate
// process in a given directory and talks to it over two pipes. Header-only.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace zentar::test_tools {

class StandingsNode {
  public:
    // Starts `standings_node` with `args` in `directory`.
    StandingsNode(const std::string& directory, const std::vector<std::string>& args) {
        int toChild[2], fromChild[2];
        if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        // Everything the child needs is built before the fork.
        std::string program = ZENTAR_TOOLS_DIR "/standings_node";
        std::vector<std::string> copies = args;
        std::vector<char*> argv{program.data()};
        for (auto& a : copies)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            dup2(toChild[0], 0);
            dup2(fromChild[1], 1);
            if (chdir(directory.c_str()) != 0) _exit(126);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        in_ = fdopen(toChild[1], "w");
        out_ = fdopen(fromChild[0], "r");
    }
    ~StandingsNode() {
        closeInput();
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_) std::fclose(out_);
    }
    StandingsNode(const StandingsNode&) = delete;
    StandingsNode& operator=(const StandingsNode&) = delete;

    void sendLine(const std::string& line) {
        if (!in_) return;
        std::fputs((line + "\n").c_str(), in_);
        std::fflush(in_);
    }
    // Ends the node's standard input (the signal an "update" node waits for).
    void closeInput() {
        if (in_) std::fclose(in_);
        in_ = nullptr;
    }

    // The node's next line of output, "" at its end.
    std::string readLine() {
        char line[512] = {};
        if (!out_ || !std::fgets(line, sizeof line, out_)) return "";
        std::string text = line;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        return text;
    }

    // The node's process.
    pid_t pid() const { return pid_; }

    // True once the node has ended (its exit code is kept for wait()).
    bool finished() {
        if (pid_ <= 0) return true;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
        pid_ = -1;
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
    }

    // Waits for the end of the node; its exit code (128 + signal when killed).
    int wait() {
        if (pid_ > 0) {
            int status = 0;
            waitpid(pid_, &status, 0);
            pid_ = -1;
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return exitCode_;
    }

  private:
    pid_t pid_ = -1;
    int exitCode_ = -1;
    FILE* in_ = nullptr;
    FILE* out_ = nullptr;
};

}  // namespace zentar::test_tools
