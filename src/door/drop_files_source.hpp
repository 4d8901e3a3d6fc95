#pragma once
// How the drop-file readers and the configuration step reach files. The readers
// never open a file themselves: they ask a DropFileSource, which the start-up backs
// with the platform file layer (names matched without regard to letter case, DOS
// error numbers) and a test backs with a map or a temporary directory.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace zentar::door {

// The outcome of one read through the seam.
struct FileRead {
    enum class Status {
        ok,          // `bytes` holds what was read
        notFound,    // no file of that name (DOS errors 2 and 3)
        cannotOpen,  // the file is there but could not be opened (access denied, ...)
        readFailed,  // opened, but a read or the close failed (disk error)
    };
    Status status = Status::ok;
    // At most the size asked for; fewer bytes when the file ends before that.
    std::string bytes;
    int dosError = 0;  // the DOS error number behind a failure, 0 when ok

    static FileRead okBytes(std::string bytes) { return {Status::ok, std::move(bytes), 0}; }
};

// Files as the readers see them.
struct DropFileSource {
    // Opens the file `path` for reading, reads up to `size` bytes from `offset`, and
    // closes it. A size of 0 only opens and closes it (an existence test). `path` is
    // a Linux path as dropFileName builds it; the source finds the file whatever the
    // letter case of its last component.
    std::function<FileRead(const std::string& path, std::uint64_t offset, std::size_t size)> read;
};

// The most a text drop file or the configuration file is read of: far more than
// any real one holds, little enough that a device or a runaway file named as one
// cannot take the memory. Bytes past it count as the end of the file.
inline constexpr std::size_t kMaxTextFileBytes = 64 * 1024 * 1024;

// The Linux path of drop file `name` in `dropFilePath`, the directory as the
// configuration file gives it (ending in a backslash): every backslash becomes a
// slash and a run of slashes becomes one, so "C:\BBS\" and "/bbs/node1/\" both
// name a directory Linux can open. An empty result never occurs: "\" is the root.
std::string dropFileName(std::string_view dropFilePath, std::string_view name);

}  // namespace zentar::door
