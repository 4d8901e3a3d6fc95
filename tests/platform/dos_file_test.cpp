/*
 * Runs DosFile and the free functions beside it against real files in a temporary directory, and
 * checks the DOS error number, the retry hint and the bytes left on disk. A mode byte carries the
 * access in its low bits (0 read, 1 write, 2 both) and the sharing in its high digit (1 deny all,
 * 2 deny write, 4 deny none). Rival opens come from a second DosFile or from a ShareHolder,
 * another process driven by text commands. Faults and call counts come from SystemCalls
 * subclasses, which stay in force while a ScopedSystemCalls lives.
 */
#include "platform/dos_file.hpp"
#include "helpers/file_bytes.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "helpers/failing_reads.hpp"
#include "helpers/temp_dir.hpp"
#include "platform/dos_errors.hpp"
#include "platform/dos_mode.hpp"
#include "platform/system_calls.hpp"
#include "tools/share_holder_client.hpp"

namespace zentar::platform {
namespace {

using helpers::readBytes;
using helpers::writeBytes;

using zentar::helpers::TempDir;
using zentar::test_tools::ShareHolder;

TEST(DosFile, OpenErrorsAreDosNumbers) {
    TempDir dir;
    writeBytes(dir / "FILE.DAT", "data");
    mkdir((dir / "ADIR").c_str(), 0755);
    writeBytes(dir / "RO.DAT", "read only");
    chmod((dir / "RO.DAT").c_str(), 0444);
    // An error of 0 means the open must succeed. A missing last component is "file not found",
    // while a missing directory, or a file used as one, is "path not found".
    struct Case {
        std::string name;
        std::uint8_t mode;
        int error;
    } cases[] = {
        {dir / "FILE.DAT", 0x42, 0},
        {dir / "MISSING.DAT", 0x40, kDosFileNotFound},
        {dir / "NODIR/FILE.DAT", 0x40, kDosPathNotFound},
        {dir / "FILE.DAT/X", 0x40, kDosPathNotFound},  // through a file
        {dir / "ADIR", 0x40, kDosAccessDenied},        // a directory is not a file
        {dir / "ADIR", 0x42, kDosAccessDenied},
        {"/dev/null", 0x40, kDosAccessDenied},     // nor is a device
        {dir / "RO.DAT", 0x40, 0},                 // read-only attribute: reading is fine
        {dir / "RO.DAT", 0x41, kDosAccessDenied},  // writing is refused, even for root
        {dir / "RO.DAT", 0x42, kDosAccessDenied},
        {dir / "FILE.DAT", 0x03, kDosInvalidAccessCode},
        {"", 0x40, kDosPathNotFound},
    };
    for (const auto& c : cases) {
        DosFile file;
        const Status status = file.open(c.name, c.mode);
        EXPECT_EQ(status.dosError(), c.error) << c.name << " mode " << int(c.mode);
        // Access denied is also what a sharing conflict reports, so the number alone cannot tell a
        // caller whether to wait. These failures are lasting ones and must not ask for a retry.
        EXPECT_FALSE(status.retryMayHelp()) << c.name;
        EXPECT_EQ(file.isOpen(), c.error == 0) << c.name;
    }
    DosFile file;
    // Create would empty an existing file, so the read-only attribute has to be checked before the
    // cut; the old contents prove that order.
    EXPECT_EQ(file.create(dir / "RO.DAT", 0x02).dosError(), kDosAccessDenied);
    EXPECT_EQ(readBytes(dir / "RO.DAT"), "read only");
    EXPECT_EQ(file.create(dir / "NODIR/NEW.DAT", 0x02).dosError(), kDosPathNotFound);
}

TEST(DosFile, ReadWriteSeekSizeTruncate) {
    TempDir dir;
    DosFile file;
    ASSERT_TRUE(file.create(dir / "new.dat", 0x42).ok());
    EXPECT_TRUE(std::filesystem::exists(dir / "NEW.DAT"));  // created in upper case
    std::size_t count = 0;
    EXPECT_TRUE(file.write("hello world", 11, count).ok());
    EXPECT_EQ(count, 11u);
    std::uint32_t size = 0;
    EXPECT_TRUE(file.size(size).ok());
    EXPECT_EQ(size, 11u);
    EXPECT_TRUE(file.seek(6).ok());
    char buffer[32] = {};
    // Asking for 32 bytes at offset 6 of an 11-byte file gives the 5 that are left. A short read
    // at the end of the file is a success, and count tells how much of the buffer is valid.
    EXPECT_TRUE(file.read(buffer, sizeof buffer, count).ok());
    EXPECT_EQ(std::string(buffer, count), "world");
    EXPECT_TRUE(file.seek(5).ok());
    // The cut takes no length: it falls at the current position, so the seek to 5 just before it
    // is what leaves "hello".
    EXPECT_TRUE(file.truncate().ok());
    EXPECT_TRUE(file.close().ok());
    EXPECT_EQ(readBytes(dir / "NEW.DAT"), "hello");
    EXPECT_EQ(file.read(buffer, 1, count).dosError(), kDosInvalidHandle);
}

// Counts the cuts the file layer asks the kernel for.
class CountingCuts : public SystemCalls {
  public:
    // Counts and then makes the real call, so the test can check the resulting size as well as the
    // number of cuts.
    int ftruncate(int fd, off_t length) override {
        ++cuts;
        return SystemCalls::ftruncate(fd, length);
    }
    int cuts = 0;
};

// A cut where the file already ends changes nothing and is not made; every other
// cut is, room reserved past the end included (the cut frees it).
TEST(DosFile, ACutThatChangesNothingIsNotMade) {
    TempDir dir;
    struct Case {
        const char* what;
        std::uint32_t cutAt;
        // KEEP_SIZE reserves blocks without moving the end of the file. The size still reads 11,
        // so a size equal to the cut position is not enough to prove that a cut would do nothing.
        off_t reservedTo;  // fallocate KEEP_SIZE up to here, 0 for none
        int cuts;
        std::uint32_t sizeAfter;
    } cases[] = {
        {"at the end", 11, 0, 0, 11},
        {"inside", 5, 0, 1, 5},
        {"at the start", 0, 0, 1, 0},
        {"at the end, room reserved past it", 11, 1 << 20, 1, 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(dir / "CUT.DAT", "hello world");
        DosFile file;
        ASSERT_TRUE(file.open(dir / "CUT.DAT", 0x42).ok());
        if (c.reservedTo != 0 &&
            ::fallocate(file.handle(), FALLOC_FL_KEEP_SIZE, 0, c.reservedTo) != 0)
            GTEST_SKIP() << "no room can be reserved on this file system";
        ASSERT_TRUE(file.seek(c.cutAt).ok());
        CountingCuts calls;
        {
            // Installed around the truncate alone, so the count holds no cut made by the open
            // before it or the close after it.
            ScopedSystemCalls install(calls);
            EXPECT_TRUE(file.truncate().ok());
        }
        EXPECT_EQ(calls.cuts, c.cuts);
        struct stat info {};
        ASSERT_EQ(::fstat(file.handle(), &info), 0);
        EXPECT_EQ(info.st_size, static_cast<off_t>(c.sizeAfter));
        if (c.reservedTo != 0) {
            // st_blocks counts units of 512 bytes. The reservation reaches 1048576 bytes, or 2048
            // such units, so a smaller figure shows that the cut gave blocks back.
            EXPECT_LT(info.st_blocks * 512, c.reservedTo);  // the reserved room is freed
        }
        EXPECT_TRUE(file.close().ok());
    }
}

// Both opens deny nothing (0x40 and 0x41), so they coexist, and each refusal below comes from the
// access the open asked for, not from sharing. The refused write and cut must leave "abc"
// untouched.
TEST(DosFile, AccessModeIsEnforcedOverTheReadWriteDescriptor) {
    TempDir dir;
    writeBytes(dir / "F.DAT", "abc");
    DosFile reader, writer;
    ASSERT_TRUE(reader.open(dir / "F.DAT", 0x40).ok());
    ASSERT_TRUE(writer.open(dir / "F.DAT", 0x41).ok());
    char buffer[4];
    std::size_t count = 0;
    EXPECT_EQ(reader.write("x", 1, count).dosError(), kDosAccessDenied);
    EXPECT_EQ(reader.truncate().dosError(), kDosAccessDenied);
    EXPECT_EQ(writer.read(buffer, 1, count).dosError(), kDosAccessDenied);
    EXPECT_EQ(readBytes(dir / "F.DAT"), "abc");
    // Every descriptor is close-on-exec.
    EXPECT_TRUE(fcntl(reader.handle(), F_GETFD) & FD_CLOEXEC);
}

TEST(DosFile, CreateOfAnExistingFileIsCheckedBeforeItEmptiesIt) {
    TempDir dir;
    writeBytes(dir / "BULL.BBS", "published bulletin");
    DosFile holder, creator;
    ASSERT_TRUE(holder.open(dir / "BULL.BBS", 0x10).ok());
    // The lower-case name resolves to the held file, whose mode 0x10 denies everything. The
    // refusal must come before any byte is lost, and it asks for a retry because the holder may
    // close; the same call succeeds once it has.
    const Status status = creator.create(dir / "bull.bbs", 0x11);
    EXPECT_EQ(status.dosError(), kDosAccessDenied);
    EXPECT_TRUE(status.retryMayHelp());
    EXPECT_EQ(readBytes(dir / "BULL.BBS"), "published bulletin");
    holder.close();
    EXPECT_TRUE(creator.create(dir / "bull.bbs", 0x11).ok());
    EXPECT_EQ(readBytes(dir / "BULL.BBS"), "");
}

TEST(DosFile, TwoOpensInOneProcessSeeEachOther) {
    TempDir dir;
    writeBytes(dir / "F.DAT", "abc");
    struct Case {
        std::uint8_t first;
        std::uint8_t second;
        bool conflict;
    } cases[] = {
        {0x40, 0x40, false}, {0x10, 0x40, true}, {0x40, 0x10, true},
        {0x20, 0x40, false}, {0x20, 0x42, true}, {0x02, 0x42, false},
    };
    for (const auto& c : cases) {
        // Both files close at the end of each turn, and the next case relies on it: a deny-all
        // left over from {0x10, 0x40} would refuse the first open of {0x40, 0x10}.
        DosFile a, b;
        ASSERT_TRUE(a.open(dir / "F.DAT", c.first).ok());
        const Status status = b.open(dir / "F.DAT", c.second);
        EXPECT_EQ(!status.ok(), c.conflict) << int(c.first) << " then " << int(c.second);
        EXPECT_EQ(status.retryMayHelp(), c.conflict);
    }
    // A refused open leaves nothing behind: the first open's peers still get in.
    DosFile a, refused, later;
    ASSERT_TRUE(a.open(dir / "F.DAT", 0x40).ok());
    // Deny-all clashes with the reader already in. Had this attempt left its deny-all mark behind,
    // the open by `later`, which only denies writing and so suits a reader, would be refused too.
    EXPECT_FALSE(refused.open(dir / "F.DAT", 0x10).ok());
    EXPECT_TRUE(later.open(dir / "F.DAT", 0x20).ok());
}

TEST(DosFile, SharingHoldsBetweenProcesses) {
    TempDir dir;
    writeBytes(dir / "PLAYERS.DAT", "records");
    ShareHolder other;
    // The commands give a slot number, then the mode in hex and the path for an open, or the
    // offset and length for a lock. Slots let one process hold several opens at a time.
    ASSERT_EQ(other.send("open 0 20 " + dir / "players.dat"), "ok");  // read, deny write
    DosFile file;
    Status status = file.open(dir / "PLAYERS.DAT", 0x41);
    EXPECT_TRUE(status.retryMayHelp());
    EXPECT_TRUE(file.open(dir / "PLAYERS.DAT", 0x40).ok());  // readers coexist
    // Our reader keeps the other node from writing, too.
    EXPECT_EQ(other.send("open 1 42 " + dir / "PLAYERS.DAT"), "err 5 conflict");
    file.close();
    EXPECT_EQ(other.send("open 1 40 " + dir / "PLAYERS.DAT"), "ok");
    // The kernel drops a killed node's sharing and locks.
    ASSERT_EQ(other.send("lock 1 0 288"), "ok");
    other.kill();
    // Deny-all with read and write access can only succeed when no other open is left, so this
    // shows that both of the killed process's slots are gone. The lock after it covers the same
    // 288 bytes that process had locked.
    EXPECT_TRUE(file.open(dir / "PLAYERS.DAT", 0x12).ok());
    EXPECT_TRUE(file.lock(0, 288).ok());
}

// Every node's start-up reads the configuration file, line after line, at the
// same moment as the others': plain reads of one file never refuse each other,
// however many processes race for it.
TEST(DosFile, ManyProcessesReadingOneFileAtOnceAreNeverRefused) {
    TempDir dir;
    writeBytes(dir / "zentar.cfg", "GAP\r\n./\r\n");
    constexpr int kProcesses = 24;
    constexpr int kReads = 2000;
    std::vector<pid_t> readers;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = fork();
        if (pid == 0) {
            int refused = 0;
            std::string bytes;
            for (int i = 0; i < kReads; ++i)
                refused += readWholeFile(dir / "zentar.cfg", kAccessRead, bytes).ok() ? 0 : 1;
            // An exit status keeps only 8 bits, so 256 refusals would come back as 0 and pass;
            // hence the limit of 255. _exit also skips the destructors copied from the parent, so
            // a child does not run TempDir's while the others still read.
            _exit(refused > 255 ? 255 : refused);
        }
        ASSERT_GT(pid, 0);
        readers.push_back(pid);
    }
    // The sum may fall short of the true number because each child's share is capped, but it is
    // zero only if no child was refused.
    int refused = 0;
    for (const pid_t pid : readers) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        refused += WEXITSTATUS(status);
    }
    EXPECT_EQ(refused, 0) << "reads refused out of " << kProcesses * kReads;
}

TEST(DosFile, LocksExcludeOtherOpensEvenReadOnlyOnes) {
    TempDir dir;
    writeBytes(dir / "CYCLE.DAT", std::string(268, 'c'));
    ShareHolder other;
    ASSERT_EQ(other.send("open 0 42 " + dir / "CYCLE.DAT"), "ok");
    DosFile reader;
    ASSERT_TRUE(reader.open(dir / "CYCLE.DAT", 0x40).ok());  // DOS read-only
    // A range is an offset and a length: this one covers bytes 0 to 267. Byte 100 is therefore
    // refused to the other process, while its lock from 268 to 277 goes through and in turn
    // refuses byte 270 to the reader.
    EXPECT_TRUE(reader.lock(0, 268).ok());
    EXPECT_EQ(other.send("lock 0 100 1"), "err 33");
    EXPECT_EQ(other.send("lock 0 268 10"), "ok");  // outside the locked bytes
    EXPECT_EQ(reader.lock(270, 1).dosError(), kDosLockViolation);
    EXPECT_TRUE(reader.unlock(0, 268).ok());
    EXPECT_EQ(other.send("lock 0 100 1"), "ok");
    // Two opens in one process exclude each other as well.
    DosFile second;
    ASSERT_TRUE(second.open(dir / "CYCLE.DAT", 0x42).ok());
    const Status held = second.lock(100, 1);
    EXPECT_EQ(held.dosError(), kDosLockViolation);
    EXPECT_TRUE(held.retryMayHelp()) << "its holder may let it go";
    // To fcntl a length of 0 means "to the end of the file and beyond". Passed on as it is, that
    // would run into the other process's locks, so success here shows that an empty range is
    // handled apart.
    EXPECT_TRUE(second.lock(0, 0).ok());  // an empty range locks nothing
    // A bad handle must not look like a busy range: waiting cannot cure it, so it has its own
    // number and no retry hint.
    const Status badHandle = lockRegionOf(kNoHandle, 0, 1);
    EXPECT_EQ(badHandle.dosError(), kDosInvalidHandle);
    EXPECT_FALSE(badHandle.retryMayHelp());
}

TEST(DosFile, NamesMatchWithoutLetterCaseAndAmbiguityIsExplained) {
    TempDir dir;
    writeBytes(dir / "machine.dat", "m");
    DosFile file;
    EXPECT_TRUE(file.open(dir.path().string() + "\\MACHINE.DAT", 0x40).ok());
    // The path reported is the name as found on disk, not as it was asked for.
    EXPECT_EQ(file.path(), dir / "machine.dat");
    file.close();
    // Needs a file system that tells letter case apart. Now two entries match, and the open is
    // refused even though one of them is spelled exactly as asked; waiting would not settle it, so
    // there is no retry hint.
    writeBytes(dir / "MACHINE.DAT", "M");
    const Status status = file.open(dir / "MACHINE.DAT", 0x40);
    EXPECT_EQ(status.dosError(), kDosAccessDenied);
    EXPECT_FALSE(status.retryMayHelp());
    EXPECT_FALSE(status.message().empty());
}

TEST(DosFile, ProbeOpenIgnoresSharingAndDisturbsNobody) {
    TempDir dir;
    writeBytes(dir / "F.DAT", "abc");
    ShareHolder other;
    ASSERT_EQ(other.send("open 0 10 " + dir / "F.DAT"), "ok");  // deny all
    // A normal open with 0x12 would clash with the deny-all holder. The probe reports only whether
    // the file could be opened, and the holder's own lock afterwards shows that nothing was left
    // in its way.
    EXPECT_TRUE(probeOpen(dir / "F.DAT", 0x12).ok());
    EXPECT_EQ(probeOpen(dir / "NONE.DAT", 0x02).dosError(), kDosFileNotFound);
    EXPECT_EQ(other.send("lock 0 0 3"), "ok");
}

TEST(DosFile, ReadWholeFile) {
    TempDir dir;
    const std::string big(40'000, 'z');
    writeBytes(dir / "BIG.TXT", big);
    std::string bytes;
    // Looked up without regard to letter case, like any other open; 0x00 is compatibility sharing
    // with read access.
    EXPECT_TRUE(readWholeFile(dir / "big.txt", 0x00, bytes).ok());
    EXPECT_EQ(bytes, big);
    EXPECT_EQ(readWholeFile(dir / "NONE.TXT", 0x00, bytes).dosError(), kDosFileNotFound);
}

TEST(DosFile, NoOpenGoesThroughALinkUnlessAskedTo) {
    TempDir dir;
    writeBytes(dir / "TARGET", "precious");
    ASSERT_EQ(symlink((dir / "TARGET").c_str(), (dir / "PLAYERS.DAT").c_str()), 0);
    // A dangling link. Following it would report a missing file on open, or make NOWHERE on
    // create; refusing the link itself does neither.
    ASSERT_EQ(symlink((dir / "NOWHERE").c_str(), (dir / "CYCLE.DAT").c_str()), 0);
    using Open = std::function<Status(DosFile&, const std::string&)>;
    const struct {
        const char* what;
        Open open;
    } opens[] = {
        {"open for reading", [](DosFile& f, const std::string& n) { return f.open(n, 0x40); }},
        {"open for writing", [](DosFile& f, const std::string& n) { return f.open(n, 0x42); }},
        {"open or create",
         [](DosFile& f, const std::string& n) { return f.openOrCreate(n, 0x42); }},
        {"create", [](DosFile& f, const std::string& n) { return f.create(n, 0x02); }},
        {"probe", [](DosFile&, const std::string& n) { return probeOpen(n, 0x40); }},
    };
    for (const auto& o : opens) {
        // The second name is asked for in lower case, so the link is met only after the name has
        // been resolved, and the message must show the entry as it stands on disk, CYCLE.DAT.
        for (const char* name : {"PLAYERS.DAT", "cycle.dat"}) {
            DosFile file;
            const Status status = o.open(file, dir / name);
            EXPECT_EQ(status.dosError(), kDosAccessDenied) << o.what << " " << name;
            EXPECT_FALSE(status.retryMayHelp()) << o.what << " " << name;
            EXPECT_NE(status.message().find("symbolic link"), std::string::npos)
                << status.message();
            EXPECT_NE(status.message().find(std::string(name) == "cycle.dat" ? "CYCLE.DAT" : name),
                      std::string::npos)
                << status.message();
            EXPECT_FALSE(file.isOpen());
        }
    }
    EXPECT_EQ(readBytes(dir / "TARGET"), "precious");
    EXPECT_FALSE(std::filesystem::exists(dir / "NOWHERE")) << "a dangling link made its target";
    std::string bytes;
    EXPECT_EQ(readWholeFile(dir / "PLAYERS.DAT", 0x00, bytes).dosError(), kDosAccessDenied);
    // The files the door only reads from the BBS may be links.
    EXPECT_TRUE(readWholeFile(dir / "PLAYERS.DAT", 0x00, bytes, FollowLinks::yes).ok());
    EXPECT_EQ(bytes, "precious");
    DosFile file;
    EXPECT_TRUE(file.open(dir / "PLAYERS.DAT", 0x40, FollowLinks::yes).ok());
    // A link to a directory on the way is no link in the last component.
    mkdir((dir / "REAL").c_str(), 0755);
    writeBytes(dir / "REAL/MACHINE.DAT", "m");
    ASSERT_EQ(symlink((dir / "REAL").c_str(), (dir / "DATA").c_str()), 0);
    // Only the last component is held to the rule, so DATA may lead to REAL. The same object still
    // had PLAYERS.DAT open, so open also accepts an object already in use.
    EXPECT_TRUE(file.open(dir / "DATA/MACHINE.DAT", 0x42).ok());
}

// Counts the calls that ask the kernel for a descriptor's access mode.
class CountingStatusCalls : public SystemCalls {
  public:
    int fcntlInt(int fd, int command, int argument) override {
        // Only F_GETFL is counted; other commands pass through without a mark.
        if (command == F_GETFL) ++statusQueries;
        return SystemCalls::fcntlInt(fd, command, argument);
    }
    int statusQueries = 0;
};

TEST(DosFile, AnOpenFileLocksWithoutAskingForItsAccess) {
    TempDir dir;
    writeBytes(dir / "PLAYERS.DAT", std::string(2880, 'p'));
    DosFile file;
    CountingStatusCalls calls;
    // Installed before the open, so a status query made while opening would be counted as well.
    ScopedSystemCalls install(calls);
    // Nor does the open ask for the flags it set: the O_NONBLOCK it opened with
    // is gone all the same.
    ASSERT_TRUE(file.open(dir / "PLAYERS.DAT", 0x42).ok());
    // Calls the system directly and so bypasses the counter: the test's own query does not spoil
    // the zero expected below.
    EXPECT_EQ(::fcntl(file.handle(), F_GETFL) & O_NONBLOCK, 0);
    for (std::uint32_t i = 0; i < 10; ++i) {
        ASSERT_TRUE(file.lock(i * 288, 288).ok());
        ASSERT_TRUE(file.unlock(i * 288, 288).ok());
    }
    EXPECT_EQ(calls.statusQueries, 0);
    // The lock is a real one all the same.
    ShareHolder other;
    ASSERT_EQ(other.send("open 0 42 " + dir / "PLAYERS.DAT"), "ok");
    // Holds bytes 288 to 575, the second of ten 288-byte records. Byte 300 lies inside and is
    // refused to the other process; bytes 0 to 287 end just before it and are free.
    ASSERT_TRUE(file.lock(288, 288).ok());
    EXPECT_EQ(other.send("lock 0 300 1"), "err 33");
    EXPECT_EQ(other.send("lock 0 0 288"), "ok");
}

// Makes the first read and the first lock call fail with EINTR.
class InterruptingCalls : public SystemCalls {
  public:
    ssize_t read(int fd, void* buffer, size_t size) override {
        // The comma expression sets errno and then returns -1, as the real call does on failure.
        // The counter rises on the failed call too, so a repeated read shows as at least 2.
        if (reads++ == 0) return errno = EINTR, -1;
        return SystemCalls::read(fd, buffer, size);
    }
    int fcntlLock(int fd, int command, struct flock* lock) override {
        if (locks++ == 0) return errno = EINTR, -1;
        return SystemCalls::fcntlLock(fd, command, lock);
    }
    int reads = 0;
    int locks = 0;
};

TEST(DosFile, InterruptedCallsAreRepeated) {
    TempDir dir;
    writeBytes(dir / "F.DAT", "abc");
    InterruptingCalls calls;
    ScopedSystemCalls install(calls);
    DosFile file;
    ASSERT_TRUE(file.open(dir / "F.DAT", 0x42).ok());
    char buffer[8];
    std::size_t count = 0;
    EXPECT_TRUE(file.read(buffer, sizeof buffer, count).ok());
    EXPECT_EQ(std::string(buffer, count), "abc");
    EXPECT_GE(calls.reads, 2);
    // The test never calls lock() itself, so the lock calls counted here are ones DosFile makes on
    // its own account.
    EXPECT_GE(calls.locks, 2);
}

// A disk that fails a read (EIO) is a read fault, never the end of the file: the
// bytes read before it are counted and the read is not tried again.
TEST(DosFile, AFailingReadIsAReadFault) {
    TempDir dir;
    writeBytes(dir / "F.DAT", "abcdef");
    DosFile file;
    ASSERT_TRUE(file.open(dir / "F.DAT", 0x40).ok());
    // Lets two bytes through before the reads fail. Installed after the open, so only the read
    // under test meets the fault.
    helpers::FailingReads failing(2);
    ScopedSystemCalls install(failing);
    char buffer[8];
    std::size_t count = 0;
    EXPECT_EQ(file.read(buffer, sizeof buffer, count).dosError(), kDosReadFault);
    // The count is valid even when the read fails, so a caller can still use the part that
    // arrived.
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(std::string(buffer, count), "ab");
    EXPECT_EQ(failing.failed, 1);
}

// A lock call that finds the range taken (EAGAIN) is a lock violation, not retried.
class BusyLocks : public SystemCalls {
  public:
    int fcntlLock(int fd, int command, struct flock* lock) override {
        // Refuses only the taking of a lock that starts at byte 0. Unlocks and locks at other
        // offsets reach the kernel, so DosFile's remaining lock work goes on as usual.
        if (command == F_OFD_SETLK && lock->l_start == 0 && lock->l_type != F_UNLCK) {
            ++refusals;
            return errno = EAGAIN, -1;
        }
        return SystemCalls::fcntlLock(fd, command, lock);
    }
    int refusals = 0;
};

TEST(DosFile, BusyLockIsReportedAtOnce) {
    TempDir dir;
    writeBytes(dir / "F.DAT", "abc");
    DosFile file;
    ASSERT_TRUE(file.open(dir / "F.DAT", 0x42).ok());
    BusyLocks calls;
    ScopedSystemCalls install(calls);
    EXPECT_EQ(file.lock(0, 3).dosError(), kDosLockViolation);
    // One refusal means one attempt: EAGAIN goes straight back to the caller, unlike EINTR, which
    // is repeated.
    EXPECT_EQ(calls.refusals, 1);
}

}  // namespace
}  // namespace zentar::platform
