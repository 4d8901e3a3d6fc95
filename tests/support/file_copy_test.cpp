/*
 * Runs copyFile on real files in a temporary directory and checks the bytes, console lines, pauses
 * and exit codes it leaves behind. Three replacements for the system-call layer, put in place just
 * around a copy, count its calls, make the disk refuse room, or refuse its locks. ShareHolder
 * plays the other node: it holds a file before the copy, or tries to open one during or after it.
 * The fixture supplies the manual clock on which waiting shows up as recorded pauses, and the list
 * that collects messages. Tests that loop over cases share one fixture, so state that would carry
 * over is cleared between them.
 */
#include "support/file_copy.hpp"
#include "helpers/file_bytes.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "helpers/program_ending.hpp"
#include "helpers/temp_dir.hpp"
#include "platform/system_calls.hpp"
#include "support/program_end.hpp"
#include "testing/manual_clock.hpp"
#include "tools/share_holder_client.hpp"

namespace zentar::support {
namespace {

using helpers::readBytes;
using helpers::writeBytes;

using zentar::helpers::TempDir;
using zentar::test_tools::ShareHolder;

// Each byte depends on its index alone, so a shorter pattern is a prefix of a longer one. The i /
// 251 term keeps the bytes from repeating every 256: byte 0 is 0, byte 256 is 1792 + 1, which is 1
// in eight bits. A block copied to the wrong offset therefore shows.
std::string pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 7 + i / 251);
    return bytes;
}

// Counts the reads and the writes the copy makes, and runs a test's action at
// the first write, in the middle of the copy.
class WatchingCalls : public platform::SystemCalls {
  public:
    ssize_t read(int fd, void* buffer, size_t size) override {
        reads.push_back(size);
        return SystemCalls::read(fd, buffer, size);
    }
    ssize_t write(int fd, const void* buffer, size_t size) override {
        writes.push_back(size);
        // The size is recorded first, so the count is 1 only at the first write. The action runs
        // before the bytes are passed on, while the copy has its files open. An empty
        // std::function throws when called, hence the test for one.
        if (writes.size() == 1 && duringCopy) duringCopy();
        return SystemCalls::write(fd, buffer, size);
    }
    int fcntlInt(int fd, int command, int argument) override {
        if (command == F_GETFL) ++statusQueries;
        return SystemCalls::fcntlInt(fd, command, argument);
    }
    // These hold the sizes asked for, not the sizes the system returned.
    std::vector<size_t> reads, writes;
    std::function<void()> duringCopy;
    int statusQueries = 0;  // the files' opens and locks know their access
};

struct FileCopy : ::testing::Test {
    TempDir dir;
    test::ManualClock clock;
    std::vector<std::string> messages;
    // Comes after clock and messages because members are built in the order they are declared, and
    // this one is built from the clock and reports into messages.
    FileAccess files{clock, kInitialOpenMode,
                     [this](std::string_view line) { messages.emplace_back(line); }};
};

TEST_F(FileCopy, CopiesExactlyInOneWrite) {
    // An empty source must cause no write at all, so with 300 old bytes the destination has to be
    // emptied by other means than writing.
    struct Case {
        std::size_t sourceSize;
        std::size_t oldDestinationSize;
        std::vector<size_t> writes;
    } cases[] = {
        {0, 0, {}},
        {0, 300, {}},  // an empty source empties the destination
        {2500, 0, {2500}},
        {1000, 0, {1000}},
        {10, 5000, {10}},  // a longer old destination is replaced entirely
        {3'000'000, 20, {3'000'000}},
    };
    for (const auto& c : cases) {
        const std::string source = pattern(c.sourceSize);
        writeBytes(dir / "SCORES.TMP", source);
        writeBytes(dir / "SCORES.BBS", std::string(c.oldDestinationSize, 'o'));
        WatchingCalls calls;
        {
            platform::ScopedSystemCalls install(calls);
            // The names are in lower case while the files on disk are in upper case. Reading
            // SCORES.BBS back shows that the existing file was replaced, not a second one made
            // beside it.
            copyFile(files, dir / "scores.tmp", dir / "scores.bbs").ok();
        }
        EXPECT_EQ(readBytes(dir / "SCORES.BBS"), source) << c.sourceSize;
        EXPECT_EQ(readBytes(dir / "SCORES.TMP"), source);
        EXPECT_EQ(calls.writes, c.writes) << c.sourceSize;
        EXPECT_EQ(calls.statusQueries, 0);
    }
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(files.defaultOpenMode, 0x11);
}

// Bytes the caller says the source holds are copied without reading the source
// back only while the source still has their size; otherwise the source is read.
TEST_F(FileCopy, KnownBytesStandInForTheSourceOnlyAtItsSize) {
    // Sizes decide: 18 bytes on disk against 7 known, or 3 against 24, cost one read and the
    // disk's bytes win. At 14 against 14 there is no read, so the known bytes go out without being
    // compared with the source.
    struct Case {
        std::string source;
        std::string known;
        std::string copied;
        std::size_t reads;
    } cases[] = {
        {"new bulletin\r\n", "new bulletin\r\n", "new bulletin\r\n", 0},
        {"longer than told\r\n", "short\r\n", "longer than told\r\n", 1},
        {"cut", "cut short by a full disk", "cut", 1},
        {"", "", "", 0},
    };
    for (const auto& c : cases) {
        writeBytes(dir / "SCORES.TMP", c.source);
        writeBytes(dir / "SCORES.BBS", std::string(40, 'o'));
        WatchingCalls calls;
        {
            platform::ScopedSystemCalls install(calls);
            copyFile(files, dir / "SCORES.TMP", dir / "SCORES.BBS", c.known).ok();
        }
        EXPECT_EQ(readBytes(dir / "SCORES.BBS"), c.copied) << c.source;
        EXPECT_EQ(calls.reads.size(), c.reads) << c.source;
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(FileCopy, NoOtherProcessCanOpenEitherFileDuringTheCopy) {
    writeBytes(dir / "SCORES.TMA", pattern(2500));
    writeBytes(dir / "SCORES.ANS", "old");
    ShareHolder other;
    std::vector<std::string> answers;
    WatchingCalls calls;
    calls.duringCopy = [&] {
        for (const char* mode : {"40", "42", "10"}) {
            answers.push_back(other.send(std::string("open 0 ") + mode + " " + dir / "SCORES.TMA"));
            answers.push_back(other.send(std::string("open 1 ") + mode + " " + dir / "SCORES.ANS"));
        }
    };
    {
        platform::ScopedSystemCalls install(calls);
        copyFile(files, dir / "SCORES.TMA", dir / "SCORES.ANS").ok();
    }
    // Three modes on two files give six refusals. Had the action not run, the list would be empty
    // and this would fail too.
    EXPECT_EQ(answers, std::vector<std::string>(6, "err 5 conflict"));
    EXPECT_EQ(readBytes(dir / "SCORES.ANS"), pattern(2500));
    EXPECT_EQ(other.send("open 0 40 " + dir / "SCORES.ANS"), "ok");  // and after it, it can
}

TEST_F(FileCopy, MissingSourceLeavesEverythingAsItWas) {
    writeBytes(dir / "SCORES.BBS", "published");
    copyFile(files, dir / "SCORES.TMP", dir / "SCORES.BBS").ok();
    EXPECT_EQ(messages, std::vector<std::string>{"unable to locate source"});
    EXPECT_EQ(readBytes(dir / "SCORES.BBS"), "published");
    // A missing source is reported at once. One that is held gives the same message, but only
    // after 60 pauses, as the next test shows.
    EXPECT_TRUE(clock.pauses().empty());
}

TEST_F(FileCopy, SourceHeldByAnotherNodeIsWaitedForThenGivenUp) {
    writeBytes(dir / "SCORES.TMP", "new");
    writeBytes(dir / "SCORES.BBS", "published");
    ShareHolder other;
    ASSERT_EQ(other.send("open 0 40 " + dir / "SCORES.TMP"), "ok");
    copyFile(files, dir / "SCORES.TMP", dir / "SCORES.BBS").ok();
    EXPECT_EQ(messages, std::vector<std::string>{"unable to locate source"});
    EXPECT_EQ(clock.pauses().size(), 60u);
    EXPECT_EQ(readBytes(dir / "SCORES.BBS"), "published");
}

TEST_F(FileCopy, DestinationThatCannotBeCreated) {
    writeBytes(dir / "SCORES.TMP", "new");
    copyFile(files, dir / "SCORES.TMP", dir / "NODIR/SCORES.BBS").ok();
    EXPECT_EQ(messages, std::vector<std::string>{"unable to locate destination"});
    // The source was closed again: another node may hold it alone now.
    ShareHolder other;
    EXPECT_EQ(other.send("open 0 10 " + dir / "SCORES.TMP"), "ok");

    messages.clear();
    writeBytes(dir / "SCORES.BBS", "published");
    ASSERT_EQ(other.send("open 1 40 " + dir / "SCORES.BBS"), "ok");  // a reader of the bulletin
    // Handle 0 still holds the source alone from the check above. Unless it is closed first, the
    // next copy would fail on the source and never reach the destination.
    ASSERT_EQ(other.send("close 0"), "ok");
    copyFile(files, dir / "SCORES.TMP", dir / "SCORES.BBS").ok();
    EXPECT_EQ(messages, std::vector<std::string>{"unable to locate destination"});
    EXPECT_EQ(readBytes(dir / "SCORES.BBS"), "published");  // not emptied
}

// The disk is full: the reservation of room (or, where none can be made, a write)
// fails with `error`.
class FullDisk : public platform::SystemCalls {
  public:
    FullDisk(bool reservations, int error) : reservations_(reservations), error_(error) {}
    int fallocate(int, int, off_t, off_t) override {
        // The comma operator sets errno and then yields -1, the way a failing system call reports.
        // EOPNOTSUPP is what a file system without reservations answers.
        if (!reservations_) return errno = EOPNOTSUPP, -1;
        return errno = error_, -1;
    }
    ssize_t write(int fd, const void* buffer, size_t size) override {
        // Writes still work here, so a copy that ignored the refused reservation would be seen in
        // the destination, grown from 4000 to 5000 bytes.
        if (reservations_) return SystemCalls::write(fd, buffer, size);
        // Half of what is asked goes to the disk, then it is full.
        if (!wrote_) {
            wrote_ = true;
            // A short write is a success, so the caller has to come back for the rest and meets
            // the error then. The flag is not reset, so one object serves one copy.
            return SystemCalls::write(fd, buffer, size / 2);
        }
        return errno = error_, -1;
    }

  private:
    bool reservations_;
    int error_;
    bool wrote_ = false;
};

TEST_F(FileCopy, FullDiskLeavesTheDestinationWholeOrMendable) {
    struct Case {
        bool reservations;  // the file system reserves room
        int error;
        // A used-up quota ends the program like a full disk, with 101; another write error gives
        // 29.
        int exitCode;
    } cases[] = {
        {true, ENOSPC, 101},
        {true, EDQUOT, 101},
        {false, ENOSPC, 101},
        {false, EIO, 29},
    };
    for (const auto& c : cases) {
        const std::string old = pattern(5000).substr(0, 4000);
        writeBytes(dir / "SCORES.TMP", pattern(5000));
        writeBytes(dir / "SCORES.BBS", old);
        FullDisk calls(c.reservations, c.error);
        int exitCode = -1;
        {
            platform::ScopedSystemCalls install(calls);
            exitCode = helpers::exitCodeOf(
                [&] { copyFile(files, dir / "SCORES.TMP", dir / "SCORES.BBS").ok(); });
        }
        EXPECT_EQ(exitCode, c.exitCode) << c.error;
        // Without reservations the first write takes 5000 / 2 = 2500 bytes and the second fails.
        // The file keeps its 4000 bytes, the last 1500 of them not yet reached.
        const std::string after = readBytes(dir / "SCORES.BBS");
        if (c.reservations) {
            EXPECT_EQ(after, old);  // nothing was touched
        } else {
            // Never emptied first: what was not written yet is still the old bytes.
            ASSERT_EQ(after.size(), old.size());
            EXPECT_EQ(after.substr(0, 2500), pattern(5000).substr(0, 2500));
            EXPECT_EQ(after.substr(2500), old.substr(2500));
        }
        EXPECT_EQ(readBytes(dir / "SCORES.TMP"), pattern(5000));
        // Once there is room again, copying again gives the whole copy.
        copyFile(files, dir / "SCORES.TMP", dir / "SCORES.BBS").ok();
        EXPECT_EQ(readBytes(dir / "SCORES.BBS"), pattern(5000));
    }
}

// Every block lock fails; unlocks and the sharing bytes work as usual.
class RefusedBlockLocks : public platform::SystemCalls {
  public:
    explicit RefusedBlockLocks(int refuseFrom) : refuseFrom_(refuseFrom) {}
    int fcntlLock(int fd, int command, struct flock* lock) override {
        // The counter comes last in the condition, so only attempts to take a block lock raise it;
        // unlocks and locks at 2^40 or beyond pass through uncounted. Comparing with >= refuses
        // the retries as well: from 2, the source's lock succeeds and every later attempt fails.
        // EAGAIN is the answer for a lock held elsewhere, so the copy waits and tries again.
        if (command == F_OFD_SETLK && lock->l_type != F_UNLCK && lock->l_start < (off_t{1} << 40) &&
            ++blockLocks >= refuseFrom_)
            return errno = EAGAIN, -1;
        return SystemCalls::fcntlLock(fd, command, lock);
    }
    int blockLocks = 0;

  private:
    int refuseFrom_;
};

TEST_F(FileCopy, BlockThatCannotBeLockedEndsTheProgram) {
    struct Case {
        int refuseFrom;  // the first block lock refused: 1 the source's, 2 the destination's
        const char* message;
    } cases[] = {{1, "read error:  source file"}, {2, "error reading destination file"}};
    for (const auto& c : cases) {
        writeBytes(dir / "SCORES.TMP", pattern(1500));
        messages.clear();
        // Pauses add up on the shared clock; without this the second case would count 120 instead
        // of 60.
        clock.clearPauses();
        RefusedBlockLocks calls(c.refuseFrom);
        int exitCode = -1;
        {
            platform::ScopedSystemCalls install(calls);
            exitCode = helpers::exitCodeOf(
                [&] { copyFile(files, dir / "SCORES.TMP", dir / "SCORES.BBS").ok(); });
        }
        // Giving up on a lock ends the program with exit code 0, unlike the failed writes above,
        // so the message is what tells the two cases apart.
        EXPECT_EQ(exitCode, 0) << c.message;
        EXPECT_EQ(messages, std::vector<std::string>{c.message});
        EXPECT_EQ(clock.pauses().size(), 60u);
        EXPECT_EQ(readBytes(dir / "SCORES.TMP"), pattern(1500));  // the source is kept
        ShareHolder other;                                        // and nothing is left held
        EXPECT_EQ(other.send("open 0 10 " + dir / "SCORES.TMP"), "ok");
        EXPECT_EQ(other.send("open 1 10 " + dir / "SCORES.BBS"), "ok");
    }
}

}  // namespace
}  // namespace zentar::support
