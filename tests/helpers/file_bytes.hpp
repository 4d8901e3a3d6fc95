#pragma once
// The whole bytes of a file, for tests that set up or inspect data files directly.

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

}  // namespace zentar::helpers
