#pragma once
// A file opened the way DOS opens one: with an access and a sharing mode that every
// other open of the same file respects, whether it is in this process or another
// node's, and with byte-range locks that exclude every other open.
//
// How it is done: the sharing of each open is published as shared open-file-
// description locks on a few reserved bytes far beyond any data (from 2^62 on),
// held for as long as the file is open; an opener checks for holders whose mode
// conflicts with its own under a short exclusive lock on a gate byte. The kernel
// drops all of them when the descriptor closes or the process dies, even by
// SIGKILL. Descriptors are always close-on-exec.
//
// Descriptors are opened read-write underneath whenever the file allows it, so that
// every open can take exclusive byte-range locks whatever its DOS access; the DOS
// access is enforced here (a read on a write-only open is refused, and so on). A
// file this process may not write (or on a read-only mount) is opened read-only
// underneath: its opens must be read-only, and its byte-range locks are shared ones
// (they keep writers out, not other readers). A file without any write permission
// bit is treated as having the DOS read-only attribute: opening it for writing is
// refused even for root.
//
// A name whose last component is a symbolic link is not opened unless the open
// asks for it (FollowLinks::yes): the door's data files live in a directory that
// others may be able to write, and a link planted there must never let the door
// read or write some other file. The refusal is error 5 with a message naming
// the file. Files the door only reads from the BBS (its configuration, the drop
// files) may be links.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/status.hpp"

namespace zentar::platform {

// A DOS file handle: here the descriptor itself, so that a handle alone is enough
// to lock and unlock. kNoHandle when nothing is open.
using DosHandle = int;
inline constexpr DosHandle kNoHandle = -1;

// Whether an open may go through a symbolic link in the name's last component.
enum class FollowLinks { no, yes };

class DosFile {
  public:
    DosFile() = default;
    ~DosFile();  // closes, quietly
    DosFile(DosFile&& other) noexcept;
    DosFile& operator=(DosFile&& other) noexcept;
    DosFile(const DosFile&) = delete;
    DosFile& operator=(const DosFile&) = delete;

    // The opens return ok or a failure with the DOS error number (2, 3, 4, 5, 12).
    // A failure may be retried (retryMayHelp) only when it is error 5 because
    // another open's sharing mode, or its access against ours, is in the way.
    // Its message is one line for the sysop when the number needs explaining (a
    // symbolic link, or a name that matches two directory entries differing only
    // in letter case), else empty.

    // Opens the existing file `name` in `mode` (access OR sharing), positioned at
    // byte 0. A file open already in this object is closed first.
    [[nodiscard]] Status open(std::string_view name, std::uint8_t mode);
    [[nodiscard]] Status open(std::string_view name, std::uint8_t mode, FollowLinks links);

    // Opens `name` in `mode`, creating it empty when it does not exist. An existing
    // file keeps its contents: it is never truncated before its sharing has been
    // checked (see create). Needs write permission even for read access.
    [[nodiscard]] Status openOrCreate(std::string_view name, std::uint8_t mode);

    // DOS create: as openOrCreate, then the file is emptied.
    [[nodiscard]] Status create(std::string_view name, std::uint8_t mode);

    bool isOpen() const { return fd_ != kNoHandle; }
    DosHandle handle() const { return fd_; }
    std::uint8_t mode() const { return mode_; }
    // The Linux path the name resolved to.
    const std::string& path() const { return path_; }

    // Each of these returns ok or a failure with a DOS error number and no
    // message: 6 when the file is not open, 5 when its access mode does not allow
    // the operation.

    // Reads up to `size` bytes at the current position; `count` is what was read
    // (less than `size` only at the end of the file).
    [[nodiscard]] Status read(void* buffer, std::size_t size, std::size_t& count);
    // Writes `size` bytes at the current position; `count` less than `size` means
    // the disk is full.
    [[nodiscard]] Status write(const void* data, std::size_t size, std::size_t& count);
    [[nodiscard]] Status seek(std::uint32_t position);
    [[nodiscard]] Status position(std::uint32_t& position);
    [[nodiscard]] Status size(std::uint32_t& size);
    // Cuts the file at the current position (a file that already ends there,
    // with no room reserved past its end, is left alone: nothing would change).
    Status truncate();
    // Makes sure the disk holds room for the first `size` bytes of the file without
    // changing its length or contents, so that writing them cannot run out of
    // space: ok, or 101 when the disk (or the quota) is full. Where the file system
    // cannot reserve room, ok and nothing is promised.
    [[nodiscard]] Status reserve(std::uint32_t size);
    // Waits until the file's bytes and length are on the disk (fdatasync), so that
    // a power cut cannot undo what was written: ok, 101 when the disk ran out of
    // room writing them back, or 29 (write fault) for another error. Where the
    // file system keeps nothing to sync, ok.
    [[nodiscard]] Status sync();
    // The same for the directory entry that names the file (fsync of the directory
    // it lies in), for a file that may have just been created.
    [[nodiscard]] Status syncEntry();
    // Byte-range lock and unlock, as lockRegionOf and unlockRegionOf, but without
    // asking the kernel for the descriptor's access: the open knows it.
    [[nodiscard]] Status lock(std::uint32_t offset, std::uint32_t length);
    Status unlock(std::uint32_t offset, std::uint32_t length);
    // Closes the file; its sharing and every lock it holds end with it.
    Status close();

  private:
    Status openPath(std::string_view name, std::uint8_t mode, bool create, bool truncate,
                    FollowLinks links);

    int fd_ = kNoHandle;
    std::uint8_t mode_ = 0;
    // The descriptor underneath is read-only (its byte-range locks are shared).
    bool readOnlyDescriptor_ = false;
    std::string path_;
};

// Locks `length` bytes from `offset` for the open file `handle`, without waiting:
// ok, or a failure with 33 when another open holds any of the bytes (which may
// be retried: the holder may let go), 6 for a bad handle. A length of 0 locks
// nothing and succeeds. A region the same open holds already is taken
// again without error.
[[nodiscard]] Status lockRegionOf(DosHandle handle, std::uint32_t offset, std::uint32_t length);
// Releases what this open holds of the range; a range not locked is no error.
Status unlockRegionOf(DosHandle handle, std::uint32_t offset, std::uint32_t length);

// Whether `name` could be opened in `mode` leaving the other opens' sharing aside:
// ok, or the error the open would give (2, 3; 5 for a directory, a device, a
// read-only file asked for writing, a file we may not read, or an ambiguous name,
// which comes with its message). Takes part in no sharing and disturbs no other
// open, so its failures are never retryMayHelp.
[[nodiscard]] Status probeOpen(std::string_view name, std::uint8_t mode,
                               FollowLinks links = FollowLinks::no);

// Opens `name` in `mode`, reads all of it into `bytes` and closes it: ok or the
// failure of the open, the read or the close.
[[nodiscard]] Status readWholeFile(std::string_view name, std::uint8_t mode, std::string& bytes,
                                   FollowLinks links = FollowLinks::no);

}  // namespace zentar::platform
