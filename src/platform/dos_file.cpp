#include "platform/dos_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "platform/byte_locks.hpp"
#include "platform/dos_errors.hpp"
#include "platform/dos_mode.hpp"
#include "platform/file_names.hpp"
#include "platform/system_calls.hpp"

namespace zentar::platform {

namespace {

// The reserved bytes that publish each open's sharing, far beyond any data a DOS
// offset can reach.
constexpr off_t kSlotBase = off_t{1} << 62;
enum Slot : off_t { kGate = 0, kReads = 1, kWrites = 2, kDeniesRead = 3, kDeniesWrite = 4 };
constexpr off_t kSlotCount = 5;
// The gate is held only for a few system calls; an opener that finds it taken
// this many times in a row reports a sharing conflict, which its caller retries.
constexpr int kGateAttempts = 1000;

int openErrorFromErrno(int error) {
    switch (error) {
        case ENOENT:
            return kDosFileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return kDosPathNotFound;
        case EMFILE:
        case ENFILE:
            return kDosTooManyOpenFiles;
        default:
            return kDosAccessDenied;
    }
}

int lockErrorFromErrno(int error) {
    switch (error) {
        case EBADF:
            return kDosInvalidHandle;
        case ENOLCK:
            return kDosSharingBufferExceeded;
        default:
            return kDosLockViolation;
    }
}

// A refused lock may be retried: its holder may let go.
Status lockFailure(int error) {
    const int dosError = lockErrorFromErrno(error);
    return Status::dosFailure(dosError, {},
                              dosError == kDosLockViolation ? Retry::mayHelp : Retry::no);
}

int ioErrorFromErrno(int error, bool writing) {
    if (error == EBADF) return kDosInvalidHandle;
    return writing ? kDosWriteFault : kDosReadFault;
}

// 1 when another open holds a byte of the slots [first, first + count), 0 when
// nobody does, -1 on error.
int slotsHeldElsewhere(int fd, off_t first, off_t count) {
    return bytesHeldElsewhere(fd, kSlotBase + first, count);
}

// Calls `each(first, count)` for every run of adjacent slots in `slots` (bit n
// for slot n), first to last: one lock call covers a run as one per slot would.
template <class Each>
bool forEachRun(unsigned slots, Each each) {
    for (off_t slot = 0; slot < kSlotCount; ++slot) {
        if ((slots & (1u << slot)) == 0) continue;
        off_t end = slot;
        while (end + 1 < kSlotCount && (slots & (1u << (end + 1))) != 0)
            ++end;
        if (!each(slot, end - slot + 1)) return false;
        slot = end;
    }
    return true;
}

// Publishes `mode`'s sharing on `fd` unless another open's conflicts with it.
// Each opener takes its own slots before it looks at the others', so of two
// racing openers at least one sees the other; the gate keeps racing openers from
// both giving way. A read-only descriptor cannot take the gate's write lock and
// goes without it: still never two conflicting opens, at worst a retried refusal.
// A plain read that denies nothing goes without it too: it conflicts only with
// an open that denies reading, where a race costs at most that refusal, while
// many nodes starting at once all read the configuration file this way and, each
// waiting its turn at the gate, could run out of attempts and refuse each other.
Status claimSharing(int fd, ShareMode mode, bool writable) {
    Status status;
    bool gate = false;
    const bool plainRead = !mode.writes && !mode.deniesRead && !mode.deniesWrite;
    if (writable && !plainRead) {
        for (int attempt = 0; attempt < kGateAttempts && !gate; ++attempt) {
            if (setByteLock(fd, F_WRLCK, kSlotBase + kGate, 1) == 0) {
                gate = true;
            } else if (errno == EAGAIN || errno == EACCES) {
                systemCalls().schedYield();
            } else {
                return Status::dosFailure(errno == ENOLCK ? kDosSharingBufferExceeded
                                                          : kDosAccessDenied);
            }
        }
        if (!gate) return Status::dosFailure(kDosAccessDenied, {}, Retry::mayHelp);
    }
    const struct {
        bool mine;
        Slot own;
        Slot against;
    } checks[] = {
        {mode.reads, kReads, kDeniesRead},
        {mode.writes, kWrites, kDeniesWrite},
        {mode.deniesRead, kDeniesRead, kReads},
        {mode.deniesWrite, kDeniesWrite, kWrites},
    };
    unsigned own = 0, against = 0;
    for (const auto& c : checks) {
        if (!c.mine) continue;
        own |= 1u << c.own;
        against |= 1u << c.against;
    }
    forEachRun(own, [&](off_t first, off_t count) {
        if (setByteLock(fd, F_RDLCK, kSlotBase + first, count) == 0) return true;
        status = Status::dosFailure(errno == ENOLCK ? kDosSharingBufferExceeded : kDosAccessDenied);
        return false;
    });
    if (status.ok()) {
        forEachRun(against, [&](off_t first, off_t count) {
            const int held = slotsHeldElsewhere(fd, first, count);
            if (held == 0) return true;
            status =
                Status::dosFailure(kDosAccessDenied, {}, held == 1 ? Retry::mayHelp : Retry::no);
            return false;
        });
    }
    if (!status.ok()) setByteLock(fd, F_UNLCK, kSlotBase + kReads, kSlotCount - 1);
    if (gate) setByteLock(fd, F_UNLCK, kSlotBase + kGate, 1);
    return status;
}

std::string linkProblem(const std::string& path) {
    return path + " is a symbolic link: the door opens none of its files through one";
}

// Opens the descriptor under a DOS open: read-write when the file allows it, a
// regular file only, the read-only attribute honoured for `wantsWrite`, a link
// in the last component refused unless `links` allows it (with a message).
Status openDescriptor(const std::string& path, bool wantsWrite, bool create, FollowLinks links,
                      int& fd, bool& writable) {
    const int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (create ? O_CREAT : 0) |
                      (links == FollowLinks::no ? O_NOFOLLOW : 0);
    auto& sys = systemCalls();
    writable = true;
    fd = retryOnInterrupt([&] { return sys.open(path.c_str(), flags | O_RDWR, 0666); });
    if (fd < 0 && !wantsWrite && (errno == EACCES || errno == EROFS || errno == ETXTBSY)) {
        writable = false;
        fd = retryOnInterrupt([&] { return sys.open(path.c_str(), flags | O_RDONLY, 0); });
    }
    if (fd < 0 && errno == ELOOP && links == FollowLinks::no)
        return Status::dosFailure(kDosAccessDenied, linkProblem(path));
    if (fd < 0) return Status::dosFailure(openErrorFromErrno(errno));
    struct stat info {};
    // A directory or a device is not a file to DOS; a file without any write
    // permission bit has the read-only attribute.
    const bool notAFile = sys.fstat(fd, &info) != 0 || !S_ISREG(info.st_mode);
    if (notAFile || (wantsWrite && (info.st_mode & 0222) == 0)) {
        sys.close(fd);
        fd = kNoHandle;
        return Status::dosFailure(kDosAccessDenied);
    }
    return {};
}

bool modeWrites(std::uint8_t mode) {
    return shareModeOf(mode).writes;
}

}  // namespace

DosFile::~DosFile() {
    close();
}

DosFile::DosFile(DosFile&& other) noexcept
    : fd_(std::exchange(other.fd_, kNoHandle)),
      mode_(other.mode_),
      readOnlyDescriptor_(other.readOnlyDescriptor_),
      path_(std::move(other.path_)) {}

DosFile& DosFile::operator=(DosFile&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, kNoHandle);
        mode_ = other.mode_;
        readOnlyDescriptor_ = other.readOnlyDescriptor_;
        path_ = std::move(other.path_);
    }
    return *this;
}

Status DosFile::open(std::string_view name, std::uint8_t mode) {
    return openPath(name, mode, false, false, FollowLinks::no);
}

Status DosFile::open(std::string_view name, std::uint8_t mode, FollowLinks links) {
    return openPath(name, mode, false, false, links);
}

Status DosFile::openOrCreate(std::string_view name, std::uint8_t mode) {
    return openPath(name, mode, true, false, FollowLinks::no);
}

Status DosFile::create(std::string_view name, std::uint8_t mode) {
    return openPath(name, mode, true, true, FollowLinks::no);
}

Status DosFile::openPath(std::string_view name, std::uint8_t mode, bool create, bool truncate,
                         FollowLinks links) {
    close();
    if (!isValidDosMode(mode)) return Status::dosFailure(kDosInvalidAccessCode);
    ResolvedName resolved = resolveDosName(name);
    if (!resolved.status.ok() && !(create && resolved.status.dosError() == kDosFileNotFound))
        return resolved.status;
    int fd = kNoHandle;
    bool writable = false;
    Status status =
        openDescriptor(resolved.path, create || modeWrites(mode), create, links, fd, writable);
    if (!status.ok()) return status;
    // O_NONBLOCK kept the open from waiting on a FIFO; a file's reads and writes
    // block. It is the only status flag of the open that F_SETFL changes, so the
    // flags need not be asked for first.
    systemCalls().fcntlInt(fd, F_SETFL, 0);
    status = claimSharing(fd, shareModeOf(mode), writable);
    if (status.ok() && truncate &&
        retryOnInterrupt([&] { return systemCalls().ftruncate(fd, 0); }) != 0) {
        status = Status::dosFailure(kDosAccessDenied);
    }
    if (!status.ok()) {
        systemCalls().close(fd);
        return status;
    }
    fd_ = fd;
    mode_ = mode;
    readOnlyDescriptor_ = !writable;
    path_ = std::move(resolved.path);
    return status;
}

Status DosFile::read(void* buffer, std::size_t size, std::size_t& count) {
    count = 0;
    if (!isOpen()) return Status::dosFailure(kDosInvalidHandle);
    if (!shareModeOf(mode_).reads) return Status::dosFailure(kDosAccessDenied);
    auto* out = static_cast<char*>(buffer);
    while (count < size) {
        const ssize_t got =
            retryOnInterrupt([&] { return systemCalls().read(fd_, out + count, size - count); });
        if (got < 0) return Status::dosFailure(ioErrorFromErrno(errno, false));
        if (got == 0) break;
        count += static_cast<std::size_t>(got);
    }
    return {};
}

Status DosFile::write(const void* data, std::size_t size, std::size_t& count) {
    count = 0;
    if (!isOpen()) return Status::dosFailure(kDosInvalidHandle);
    if (!shareModeOf(mode_).writes) return Status::dosFailure(kDosAccessDenied);
    const auto* in = static_cast<const char*>(data);
    while (count < size) {
        const ssize_t put =
            retryOnInterrupt([&] { return systemCalls().write(fd_, in + count, size - count); });
        if (put < 0) {
            // A full disk is a short write to DOS, not an error.
            if (errno == ENOSPC || errno == EDQUOT) return {};
            return Status::dosFailure(ioErrorFromErrno(errno, true));
        }
        if (put == 0) return {};
        count += static_cast<std::size_t>(put);
    }
    return {};
}

Status DosFile::seek(std::uint32_t position) {
    if (!isOpen()) return Status::dosFailure(kDosInvalidHandle);
    if (systemCalls().lseek(fd_, static_cast<off_t>(position), SEEK_SET) < 0)
        return Status::dosFailure(kDosInvalidFunction);
    return {};
}

Status DosFile::position(std::uint32_t& position) {
    position = 0;
    if (!isOpen()) return Status::dosFailure(kDosInvalidHandle);
    const off_t at = systemCalls().lseek(fd_, 0, SEEK_CUR);
    if (at < 0) return Status::dosFailure(kDosInvalidFunction);
    position = static_cast<std::uint32_t>(at);
    return {};
}

Status DosFile::size(std::uint32_t& size) {
    size = 0;
    if (!isOpen()) return Status::dosFailure(kDosInvalidHandle);
    struct stat info {};
    if (systemCalls().fstat(fd_, &info) != 0) return Status::dosFailure(kDosReadFault);
    size = info.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<std::uint32_t>(info.st_size);
    return {};
}

Status DosFile::reserve(std::uint32_t size) {
    if (!isOpen()) return Status::dosFailure(kDosInvalidHandle);
    if (!shareModeOf(mode_).writes) return Status::dosFailure(kDosAccessDenied);
    if (size == 0) return {};
    const int result = retryOnInterrupt([&] {
        return systemCalls().fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size));
    });
    if (result == 0) return {};
    if (errno == ENOSPC || errno == EDQUOT) return Status::dosFailure(kDiskWriteError);
    if (errno == EOPNOTSUPP || errno == ENOSYS) return {};
    return Status::dosFailure(ioErrorFromErrno(errno, true));
}

namespace {

// EINVAL and EROFS: the file system keeps nothing that could be synced. A disk
// that ran out of room while writing back is a full disk.
Status syncResult(int result) {
    if (result == 0 || errno == EINVAL || errno == EROFS) return {};
    if (errno == ENOSPC || errno == EDQUOT) return Status::dosFailure(kDiskWriteError);
    return Status::dosFailure(ioErrorFromErrno(errno, true));
}

}  // namespace

Status DosFile::sync() {
    if (!isOpen()) return Status::dosFailure(kDosInvalidHandle);
    return syncResult(retryOnInterrupt([&] { return systemCalls().fdatasync(fd_); }));
}

Status DosFile::syncEntry() {
    if (!isOpen()) return Status::dosFailure(kDosInvalidHandle);
    const std::size_t slash = path_.rfind('/');
    const std::string directory =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : path_.substr(0, slash));
    const int fd = retryOnInterrupt([&] {
        return systemCalls().open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    });
    if (fd < 0) return Status::dosFailure(ioErrorFromErrno(errno, true));
    Status status = syncResult(retryOnInterrupt([&] { return systemCalls().fsync(fd); }));
    systemCalls().close(fd);
    return status;
}

namespace {

// True when the file ends at `at` and holds no room reserved past its end, so
// that cutting it there would change nothing. Such a cut is far from free: ext4
// still walks the file's extents to free what lies past the end, and the inode it
// then marks changed is written back by the next fdatasync.
bool endsAt(int fd, std::uint32_t at) {
    struct stat info {};
    if (systemCalls().fstat(fd, &info) != 0 || info.st_size != static_cast<off_t>(at)) return false;
    const off_t block = info.st_blksize > 0 ? info.st_blksize : 4096;
    const off_t allocated = (info.st_size + block - 1) / block * block;
    return info.st_blocks * 512 <= allocated;
}

}  // namespace

Status DosFile::truncate() {
    if (!isOpen()) return Status::dosFailure(kDosInvalidHandle);
    if (!shareModeOf(mode_).writes) return Status::dosFailure(kDosAccessDenied);
    std::uint32_t at = 0;
    if (Status status = position(at); !status.ok()) return status;
    if (endsAt(fd_, at)) return {};
    if (retryOnInterrupt([&] { return systemCalls().ftruncate(fd_, static_cast<off_t>(at)); }) != 0)
        return Status::dosFailure(errno == EBADF ? kDosInvalidHandle : kDosAccessDenied);
    return {};
}

Status DosFile::lock(std::uint32_t offset, std::uint32_t length) {
    if (!isOpen()) return Status::dosFailure(kDosInvalidHandle);
    if (length == 0) return {};
    const short type = readOnlyDescriptor_ ? F_RDLCK : F_WRLCK;
    if (setByteLock(fd_, type, static_cast<off_t>(offset), static_cast<off_t>(length)) != 0)
        return lockFailure(errno);
    return {};
}

Status DosFile::unlock(std::uint32_t offset, std::uint32_t length) {
    if (!isOpen()) return Status::dosFailure(kDosInvalidHandle);
    return unlockRegionOf(fd_, offset, length);
}

Status DosFile::close() {
    if (!isOpen()) return {};
    const int fd = std::exchange(fd_, kNoHandle);
    path_.clear();
    // Never retried: Linux has released the descriptor even when close fails.
    if (systemCalls().close(fd) == 0 || errno == EINTR) return {};
    return Status::dosFailure(kDosWriteFault);
}

Status lockRegionOf(DosHandle handle, std::uint32_t offset, std::uint32_t length) {
    if (handle < 0) return Status::dosFailure(kDosInvalidHandle);
    const short type = lockTypeOf(handle);
    if (type == -1) return Status::dosFailure(kDosInvalidHandle);
    if (length == 0) return {};
    if (setByteLock(handle, type, static_cast<off_t>(offset), static_cast<off_t>(length)) != 0)
        return lockFailure(errno);
    return {};
}

Status unlockRegionOf(DosHandle handle, std::uint32_t offset, std::uint32_t length) {
    if (handle < 0) return Status::dosFailure(kDosInvalidHandle);
    if (length == 0) return {};
    if (setByteLock(handle, F_UNLCK, static_cast<off_t>(offset), static_cast<off_t>(length)) != 0)
        return lockFailure(errno);
    return {};
}

Status probeOpen(std::string_view name, std::uint8_t mode, FollowLinks links) {
    if (!isValidDosMode(mode)) return Status::dosFailure(kDosInvalidAccessCode);
    ResolvedName resolved = resolveDosName(name);
    if (!resolved.status.ok()) return resolved.status;
    int fd = kNoHandle;
    bool writable = false;
    Status status = openDescriptor(resolved.path, modeWrites(mode), false, links, fd, writable);
    if (status.ok()) systemCalls().close(fd);
    return status;
}

Status readWholeFile(std::string_view name, std::uint8_t mode, std::string& bytes,
                     FollowLinks links) {
    bytes.clear();
    DosFile file;
    if (Status status = file.open(name, mode, links); !status.ok()) return status;
    char block[16384];
    for (;;) {
        std::size_t got = 0;
        if (Status status = file.read(block, sizeof block, got); !status.ok()) return status;
        bytes.append(block, got);
        if (got < sizeof block) break;
    }
    return file.close();
}

}  // namespace zentar::platform
