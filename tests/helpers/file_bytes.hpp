#pragma once
// The whole bytes of a file, for tests that set up or inspect data files directly,
// and of the hand-made files under tests/fixtures.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace zentar::helpers {

// The file's bytes; empty when it cannot be read.
inline std::string readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Replaces the file's bytes with `bytes`, creating it when missing.
inline void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

#ifdef ZENTAR_FIXTURES_DIR
// The bytes of `relative` (such as "standings/first.BBS") under tests/fixtures; a
// fixture that is not there fails the test.
inline std::string fixtureBytes(const std::string& relative) {
    const std::filesystem::path path = std::filesystem::path(ZENTAR_FIXTURES_DIR) / relative;
    EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;
    return readBytes(path);
}
#endif

}  // namespace zentar::helpers
