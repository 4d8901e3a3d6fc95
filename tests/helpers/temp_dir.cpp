/*
 * Makes a uniquely named directory, reads and writes files below it by relative name, and deletes
 * the whole tree when the object is destroyed.
 */
#include "helpers/temp_dir.hpp"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace zentar::helpers {

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/zentar-test-XXXXXX";
    // mkdtemp() overwrites the six X's in place, so afterwards `pattern` holds the real path. An
    // empty TMPDIR counts as unset.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("TempDir: cannot create " + pattern);
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    // The overload with an error code does not throw on a failed removal; an exception leaving a
    // destructor would end the test program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void TempDir::write(std::string_view name, std::string_view bytes) const {
    const std::filesystem::path target = file(name);
    std::filesystem::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // One check covers both steps, since a failed open leaves the stream in a failed state too.
    if (!out) throw std::runtime_error("TempDir: cannot write " + target.string());
}

std::string TempDir::read(std::string_view name) const {
    std::ifstream in(file(name), std::ios::binary);
    if (!in) throw std::runtime_error("TempDir: cannot read " + file(name).string());
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

bool TempDir::exists(std::string_view name) const {
    return std::filesystem::exists(file(name));
}

}  // namespace zentar::helpers
