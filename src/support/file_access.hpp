#pragma once
// The state every shared-file operation works with: the clock its retries wait on,
// the program's default open mode, whether DOS file sharing is in force, and where
// a message for the local console goes. The program keeps one; a test builds a
// fresh one with a manual clock.

#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/clock.hpp"

namespace zentar::support {

// Read and write, compatibility sharing: the mode record files open in until a
// shared open sets another.
inline constexpr std::uint8_t kInitialOpenMode = 0x02;

// Opens and locks are tried this many times, with a pause after every failed
// attempt (the last one included), so an operation gives up after about a minute.
inline constexpr int kShareAttempts = 60;
inline constexpr int kShareRetryPauseMs = 1000;

// Writes `line` and a line end to standard error: the local console until the
// door's console exists, and its copy when the door runs headless. Control
// characters in the line are shown as '?' (withoutControlCharacters).
void writeLineToStandardError(std::string_view line);

// Writes `text` as it stands to standard output, or to standard error.
void writeToStandardOutput(std::string_view text);
void writeToStandardError(std::string_view text);

struct FileAccess {
    platform::Clock& clock;
    // The mode record files are opened in, and that fileExists tests with. The
    // shared opens set it to their own access OR sharing and leave it so. (DOS
    // file sharing is always in force: the file layer emulates it on every file.)
    std::uint8_t defaultOpenMode = kInitialOpenMode;
    // Receives one line (without a line end) for the local console.
    std::function<void(std::string_view)> localMessage = writeLineToStandardError;

    // Passes `line` to localMessage (to standard error when it is empty).
    void message(std::string_view line) const;
};

// A data file that cannot be used ends the call: its one line on the local console
// (never to the caller), then endProgram(0). Never returns.
[[noreturn]] void dataFileError(const FileAccess& files, std::string_view line);

}  // namespace zentar::support
