#pragma once
// File sources for the drop-file and configuration tests: files held in memory, or
// the files of a real directory (the fixtures, a temporary directory). Both find a
// file whatever the letter case of its name, as the platform layer does.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "door/drop_files_source.hpp"
#include "helpers/file_bytes.hpp"
#include "platform/ascii.hpp"

namespace zentar::door::test_files {

using platform::upperAscii;

inline FileRead sliceOf(const std::string& bytes, std::uint64_t offset, std::size_t size) {
    if (offset >= bytes.size()) return FileRead::okBytes({});
    return FileRead::okBytes(bytes.substr(static_cast<std::size_t>(offset), size));
}

// Files in memory, keyed by their path. A path may instead be given a failure.
class MemoryFiles {
  public:
    void add(const std::string& path, std::string bytes) { files_[path] = std::move(bytes); }
    void fail(const std::string& path, FileRead::Status status) { failures_[path] = status; }
    const std::vector<std::string>& asked() const { return *asked_; }

    DropFileSource source() const {
        return {[this](const std::string& path, std::uint64_t offset, std::size_t size) {
            asked_->push_back(path);
            for (const auto& [name, status] : failures_) {
                if (sameFile(name, path)) return FileRead{status, {}, 5};
            }
            for (const auto& [name, bytes] : files_) {
                if (sameFile(name, path)) return sliceOf(bytes, offset, size);
            }
            return FileRead{FileRead::Status::notFound, {}, 2};
        }};
    }

  private:
    // Same directory, and the same last component in any letter case.
    static bool sameFile(const std::string& a, const std::string& b) {
        const auto dirA = a.substr(0, a.rfind('/') + 1);
        const auto dirB = b.substr(0, b.rfind('/') + 1);
        return dirA == dirB &&
               upperAscii(a.substr(dirA.size())) == upperAscii(b.substr(dirB.size()));
    }

    std::map<std::string, std::string> files_;
    std::map<std::string, FileRead::Status> failures_;
    std::shared_ptr<std::vector<std::string>> asked_ = std::make_shared<std::vector<std::string>>();
};

using helpers::readBytes;

// The files of real directories.
inline DropFileSource directoryFiles() {
    return {[](const std::string& path, std::uint64_t offset, std::size_t size) {
        namespace fs = std::filesystem;
        const fs::path wanted(path);
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(wanted.parent_path(), error)) {
            if (upperAscii(entry.path().filename().string()) !=
                upperAscii(wanted.filename().string())) {
                continue;
            }
            std::ifstream in(entry.path(), std::ios::binary);
            if (!in) return FileRead{FileRead::Status::cannotOpen, {}, 5};
            return sliceOf(readBytes(entry.path()), offset, size);
        }
        return FileRead{FileRead::Status::notFound, {}, 2};
    }};
}

inline std::string fixture(const std::string& relative) {
    return helpers::fixtureBytes(relative);
}

}  // namespace zentar::door::test_files
