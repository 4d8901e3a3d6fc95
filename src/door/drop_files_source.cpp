/*
 * Builds the path handed to DropFileSource::read; only the directory part is rewritten, and `name`
 * is appended exactly as given.
 */
#include "door/drop_files_source.hpp"

namespace zentar::door {

std::string dropFileName(std::string_view dropFilePath, std::string_view name) {
    std::string path;
    path.reserve(dropFilePath.size() + name.size());
    for (const char c : dropFilePath) {
        const char d = c == '\\' ? '/' : c;
        if (d == '/' && !path.empty() && path.back() == '/') continue;
        path += d;
    }
    path += name;
    return path;
}

}  // namespace zentar::door
