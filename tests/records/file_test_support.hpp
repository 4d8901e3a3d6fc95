#pragma once
// What the data-file tests share: a temporary directory with a manual clock and a
// FileAccess whose console lines are kept, the hand-written hex fixtures, a way
// to run a call that must end the program with one console line, and a way to
// start several node programs at once.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "helpers/file_bytes.hpp"
#include "helpers/program_ending.hpp"
#include "helpers/temp_dir.hpp"
#include "platform/clock.hpp"
#include "support/file_access.hpp"
#include "support/program_end.hpp"
#include "testing/manual_clock.hpp"
#include "tools/share_holder_client.hpp"

namespace zentar::test_tools {

// A fixture of tests/fixtures: "size N", then "OFFSET: HEX HEX ..." lines (decimal
// offset); "#" starts a comment; bytes not listed are 0.
inline std::string readHexFixture(const std::string& relativePath) {
    std::ifstream in(std::string(ZENTAR_FIXTURES_DIR) + "/" + relativePath);
    EXPECT_TRUE(in.good()) << relativePath;
    std::string bytes;
    std::string line;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        std::istringstream fields(line);
        std::string head;
        if (!(fields >> head)) continue;
        if (head == "size") {
            std::size_t size = 0;
            fields >> size;
            bytes.assign(size, '\0');
            continue;
        }
        std::size_t at = std::stoul(head.substr(0, head.find(':')));
        std::string hex;
        while (fields >> hex) {
            EXPECT_LT(at, bytes.size()) << relativePath << ": byte past the size";
            if (at < bytes.size()) bytes[at] = static_cast<char>(std::stoul(hex, nullptr, 16));
            ++at;
        }
    }
    return bytes;
}

struct DataFileTest : ::testing::Test {
    helpers::TempDir dir;
    // 14 February 2026, a Saturday.
    test::ManualClock clock{platform::Date{2026, 2, 14, 6}, platform::TimeOfDay{10, 0, 0, 0}};
    std::vector<std::string> messages;
    support::FileAccess files{clock, support::kInitialOpenMode,
                              [this](std::string_view line) { messages.emplace_back(line); }};

    // Runs `call`, which must end the program with exit code 0 after one console
    // line; returns that line.
    std::string endingMessage(const std::function<void()>& call) {
        messages.clear();
        helpers::expectEnd(call);
        EXPECT_EQ(messages.size(), 1u);
        return messages.empty() ? std::string() : messages.back();
    }
};

// Starts one process per argument list (the program in tests/tools), lets them all
// go at once by creating `startFile`, which each waits for, and returns what each
// wrote on standard output, once all have ended. `exitCodes` gets their codes.
inline std::vector<std::string> runNodesTogether(const std::string& program,
                                                 const std::vector<std::vector<std::string>>& args,
                                                 const std::string& startFile,
                                                 std::vector<int>* exitCodes = nullptr) {
    std::vector<FILE*> outputs;
    for (const std::vector<std::string>& list : args) {
        std::string command = std::string(ZENTAR_TOOLS_DIR) + "/" + program;
        for (const std::string& a : list)
            command += " '" + a + "'";
        outputs.push_back(popen(command.c_str(), "r"));
    }
    helpers::writeBytes(startFile, "go");
    std::vector<std::string> results;
    for (FILE* out : outputs) {
        std::string text;
        char buffer[4096];
        while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, out))
            text.append(buffer, got);
        const int status = pclose(out);
        if (exitCodes) exitCodes->push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        results.push_back(text);
    }
    return results;
}

}  // namespace zentar::test_tools
