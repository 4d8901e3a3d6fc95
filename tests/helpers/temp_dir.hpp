#pragma once
// A fresh, empty directory for one test (a data directory, a drop-file
// directory), removed with everything in it when the object goes.

#include <filesystem>
#include <string>
#include <string_view>

namespace zentar::helpers {

class TempDir {
  public:
    // Creates the directory under $TMPDIR (or /tmp). Throws std::runtime_error
    // when it cannot.
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path file(std::string_view name) const { return path_ / name; }
    // The path of `name` inside the directory, as the string a DOS-style name or a
    // command line is built from.
    std::string operator/(std::string_view name) const { return file(name).string(); }

    // Writes `bytes` to `name` (a relative path; missing folders are made).
    void write(std::string_view name, std::string_view bytes) const;
    // The bytes of `name`; throws std::runtime_error when it cannot be read.
    std::string read(std::string_view name) const;
    bool exists(std::string_view name) const;

  private:
    std::filesystem::path path_;
};

}  // namespace zentar::helpers
