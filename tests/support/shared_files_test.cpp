#include "support/shared_files.hpp"
#include "helpers/file_bytes.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "helpers/program_ending.hpp"
#include "helpers/system_call_wait.hpp"
#include "helpers/temp_dir.hpp"
#include "platform/dos_errors.hpp"
#include "platform/lock_line.hpp"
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

// A manual clock that also runs a test's action on every pause, so that another
// process can be told to let go after a given number of retries.
class PausingClock : public platform::Clock {
  public:
    platform::Date today() override { return inner.today(); }
    platform::TimeOfDay timeOfDay() override { return inner.timeOfDay(); }
    std::int64_t steadyMilliseconds() override { return inner.steadyMilliseconds(); }
    // The inner clock records the pause first, so onPause receives a count that starts at 1 and
    // includes the current pause. It runs before the caller's next attempt: a release at pause 3
    // is seen by attempt 4.
    void pause(int milliseconds) override {
        inner.pause(milliseconds);
        if (onPause) onPause(static_cast<int>(inner.pauses().size()));
    }
    const std::vector<int>& pauses() const { return inner.pauses(); }

    test::ManualClock inner;
    // May stay empty, as in tests that only count pauses; pause() checks it before calling.
    std::function<void(int)> onPause;
};

struct SharedFiles : ::testing::Test {
    TempDir dir;
    PausingClock clock;
    std::vector<std::string> messages;
    FileAccess files{clock, kInitialOpenMode,
                     [this](std::string_view line) { messages.emplace_back(line); }};
};

TEST_F(SharedFiles, WriteOpenGivesUpAfterSixtyAttemptsAgainstDenyWrite) {
    writeBytes(dir / "PLAYERS.DAT", std::string(288, 'p'));
    ShareHolder other;
    ASSERT_EQ(other.send("open 0 20 " + dir / "PLAYERS.DAT"), "ok");
    RecordFile file;
    const platform::Status refused =
        openRecordFileShared(files, file, dir / "PLAYERS.DAT", 288, 2, 0x40);
    EXPECT_EQ(refused.dosError(), platform::kDosAccessDenied);
    EXPECT_FALSE(refused.retryMayHelp()) << "the open has done the retrying";
    EXPECT_EQ(clock.pauses(), std::vector<int>(60, 1000));
    EXPECT_EQ(files.defaultOpenMode, 0x42);
    EXPECT_TRUE(messages.empty());
    // A reader that denies nothing is let in at once.
    EXPECT_TRUE(openRecordFileShared(files, file, dir / "PLAYERS.DAT", 288, 0, 0x40).ok());
    EXPECT_EQ(clock.pauses().size(), 60u);
}

TEST_F(SharedFiles, OpenSucceedsOnTheAttemptAfterTheOtherNodeCloses) {
    writeBytes(dir / "CYCLE.DAT", std::string(268, 'c'));
    ShareHolder other;
    ASSERT_EQ(other.send("open 0 10 " + dir / "CYCLE.DAT"), "ok");
    clock.onPause = [&](int n) {
        if (n == 3) {
            EXPECT_EQ(other.send("close 0"), "ok");
        }
    };
    RecordFile file;
    EXPECT_TRUE(openRecordFileShared(files, file, dir / "CYCLE.DAT", 268, 1, 0x40).ok());
    EXPECT_EQ(clock.pauses().size(), 3u);
}

TEST_F(SharedFiles, TwoDenyNoneReadersCoexist) {
    writeBytes(dir / "SCORES.ANS", "bulletin\r\n");
    ShareHolder other;
    ASSERT_EQ(other.send("open 0 40 " + dir / "SCORES.ANS"), "ok");
    TextFile a, b;
    EXPECT_TRUE(openTextShared(files, a, dir / "scores.ans", 0, 0x40).ok());
    EXPECT_TRUE(openTextShared(files, b, dir / "scores.ans", 0, 0x40).ok());
    EXPECT_EQ(a.readLine(), "bulletin");
    EXPECT_EQ(b.readLine(), "bulletin");
    EXPECT_TRUE(clock.pauses().empty());
}

TEST_F(SharedFiles, OtherFailuresAreNotRetried) {
    mkdir((dir / "ADIR").c_str(), 0755);
    writeBytes(dir / "RO.DAT", "x");
    chmod((dir / "RO.DAT").c_str(), 0444);
    RecordFile record;
    TextFile text;
    const struct {
        const char* what;
        platform::Status status;
        int dosError;
    } cases[] = {
        {"missing record file",
         openRecordFileShared(files, record, dir / "MISSING.DAT", 288, 2, 0x40),
         platform::kDosFileNotFound},
        {"missing text file", openTextShared(files, text, dir / "MISSING.BBS", 0, 0x40),
         platform::kDosFileNotFound},
        {"open in no directory",
         openRecordFileShared(files, record, dir / "NODIR/X.DAT", 288, 2, 0x40),
         platform::kDosPathNotFound},
        {"create in no directory",
         createRecordFileShared(files, record, dir / "NODIR/X.DAT", 288, 2, 0x40),
         platform::kDosPathNotFound},
        {"text create in no directory", createTextShared(files, text, dir / "NODIR/X.BBS", 1, 0x40),
         platform::kDosPathNotFound},
        {"a directory", openRecordFileShared(files, record, dir / "ADIR", 1, 0, 0x40),
         platform::kDosAccessDenied},
        {"read-only for writing", openRecordFileShared(files, record, dir / "RO.DAT", 1, 2, 0x40),
         platform::kDosAccessDenied},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.status.dosError(), c.dosError) << c.what;
        EXPECT_FALSE(c.status.retryMayHelp()) << c.what;
    }
    EXPECT_TRUE(clock.pauses().empty());
    EXPECT_TRUE(messages.empty());
    // A name that is two files is explained once, not retried.
    writeBytes(dir / "machine.dat", "a");
    writeBytes(dir / "MACHINE.DAT", "b");
    const platform::Status ambiguous = openTextShared(files, text, dir / "MACHINE.DAT", 0, 0x40);
    EXPECT_EQ(ambiguous.dosError(), platform::kDosAccessDenied);
    EXPECT_TRUE(ambiguous.message().empty()) << "said on the console already";
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("machine.dat"), std::string::npos);
    EXPECT_TRUE(clock.pauses().empty());
}

TEST_F(SharedFiles, LockIsObtainedOnTheFirstAttemptAfterTheOtherNodeUnlocks) {
    writeBytes(dir / "PLAYERS.DAT", std::string(3 * 288, 'p'));
    ShareHolder other;
    ASSERT_EQ(other.send("open 0 42 " + dir / "PLAYERS.DAT"), "ok");
    ASSERT_EQ(other.send("lock 0 288 288"), "ok");
    clock.onPause = [&](int n) {
        if (n == 4) {
            EXPECT_EQ(other.send("unlock 0 288 288"), "ok");
        }
    };
    RecordFile file;
    ASSERT_TRUE(openRecordFileShared(files, file, dir / "PLAYERS.DAT", 288, 2, 0x40).ok());
    EXPECT_TRUE(lockRegion(files, file.handle(), 0, 288).ok());  // another record
    EXPECT_TRUE(clock.pauses().empty());
    EXPECT_TRUE(lockRegion(files, file.handle(), 288, 288).ok());
    EXPECT_EQ(clock.pauses(), std::vector<int>(4, 1000));
    EXPECT_EQ(other.send("lock 0 300 1"), "err 33");
    unlockRegion(files, file.handle(), 288, 288);
    EXPECT_EQ(other.send("lock 0 300 1"), "ok");
}

TEST_F(SharedFiles, LockGivesUpWithTheLastErrorAfterSixtyAttempts) {
    writeBytes(dir / "DOORS.TMP", std::string(256, 't'));
    ShareHolder other;
    ASSERT_EQ(other.send("open 0 42 " + dir / "DOORS.TMP"), "ok");
    ASSERT_EQ(other.send("lock 0 0 256"), "ok");
    RecordFile file;
    ASSERT_TRUE(openRecordFileShared(files, file, dir / "DOORS.TMP", 256, 2, 0x40).ok());
    EXPECT_EQ(lockRegion(files, file.handle(), 0, 256).dosError(), 33);
    EXPECT_EQ(clock.pauses(), std::vector<int>(60, 1000));
}

// The program's own short-held locks are waited for in millisecond steps: taken
// the millisecond after the holder lets go, or given up after the wait.
TEST_F(SharedFiles, ShortHeldLocksAreWaitedForInMillisecondSteps) {
    struct Case {
        int releasedAfter;  // pauses before the holder unlocks; 0: never
        int waitMs;
        std::uint16_t result;
        std::size_t pauses;
    } cases[] = {{3, 60'000, 0, 3}, {250, 60'000, 0, 250}, {0, 500, 33, 500}, {0, 1, 33, 1}};
    writeBytes(dir / "SLOTS.LCK", "");
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.releasedAfter << " " << c.waitMs);
        ShareHolder other;
        ASSERT_EQ(other.send("open 0 42 " + dir / "SLOTS.LCK"), "ok");
        ASSERT_EQ(other.send("lock 0 0 1"), "ok");
        PausingClock pausing;
        FileAccess access{pausing, kInitialOpenMode, [](std::string_view) {}};
        pausing.onPause = [&](int n) {
            if (n == c.releasedAfter) {
                EXPECT_EQ(other.send("unlock 0 0 1"), "ok");
            }
        };
        RecordFile file;
        ASSERT_TRUE(openRecordFileShared(access, file, dir / "SLOTS.LCK", 1, 2, 0x40).ok());
        EXPECT_EQ(lockShortHeld(access, file.handle(), 0, 1, c.waitMs).dosError(), c.result);
        EXPECT_EQ(pausing.pauses(), std::vector<int>(c.pauses, kShortLockPauseMs));
        if (c.result == 0) {
            EXPECT_EQ(other.send("lock 0 0 1"), "err 33");  // ours now
        }
    }
}

// A node that lets a short-held lock go and asks for it again at once queues
// behind the node already waiting, which then has it at its next attempt.
TEST_F(SharedFiles, AShortHeldLockGoesToTheWaiterBeforeTheNodeThatLetItGo) {
    writeBytes(dir / "SLOTS.LCK", "COPY 1 2 END\r\n");
    RecordFile holder, waiter, onlooker;
    for (RecordFile* file : {&holder, &waiter, &onlooker})
        ASSERT_TRUE(openRecordFileShared(files, *file, dir / "SLOTS.LCK", 1, 2, 0x40).ok());
    ASSERT_TRUE(lockShortHeld(files, holder.handle(), 0, 1, 60'000).ok());  // free: at once
    EXPECT_TRUE(clock.pauses().empty());
    PausingClock pausing;
    FileAccess access{pausing, kInitialOpenMode, [](std::string_view) {}};
    std::vector<int> askedAgain;
    pausing.onPause = [&](int n) {
        if (n == 2) {
            unlockRegion(files, holder.handle(), 0, 1);
            askedAgain.push_back(lockShortHeld(files, holder.handle(), 0, 1, 0).dosError());
        }
    };
    EXPECT_TRUE(lockShortHeld(access, waiter.handle(), 0, 1, 60'000).ok());
    EXPECT_EQ(askedAgain, std::vector<int>{33});
    EXPECT_EQ(pausing.pauses().size(), 2u);
    EXPECT_EQ(lockShortHeld(files, holder.handle(), 0, 1, 0).dosError(),
              33);  // the waiter holds it
    // Both have left the line, and the file is as it was.
    EXPECT_EQ(platform::highestLockLinePlace(onlooker.handle(), 0), platform::kNoPlace);
    EXPECT_EQ(readBytes(dir / "SLOTS.LCK"), "COPY 1 2 END\r\n");
}

// The machine's clock with every pause recorded, so that a test can tell a wait
// in the kernel (pauses of 0 between its slices) from a retry (pauses of 1000).
// Each pause also moves the clock's steady time on by `skewPerPauseMs`, so that a
// test can let the minute of the retries pass in a moment.
class RecordingSystemClock : public platform::Clock {
  public:
    platform::Date today() override { return real.today(); }
    platform::TimeOfDay timeOfDay() override { return real.timeOfDay(); }
    std::int64_t steadyMilliseconds() override { return real.steadyMilliseconds() + skew; }
    void pause(int milliseconds) override {
        {
            std::lock_guard<std::mutex> hold(guard);
            recorded.push_back(milliseconds);
            skew += skewPerPauseMs;
        }
        real.pause(milliseconds);
    }
    bool isRealTime() const override { return true; }
    std::vector<int> pauses() {
        std::lock_guard<std::mutex> hold(guard);
        return recorded;
    }

    std::int64_t skewPerPauseMs = 0;

  private:
    platform::SystemClock real;
    std::mutex guard;
    std::vector<int> recorded;
    std::int64_t skew = 0;
};

// Each way the program locks a shared file's data or a whole text file, and the
// create of a text file another node holds locked.
struct KernelWaitCase {
    // The files a case opens, kept open (and the range held) until it is over.
    struct Opened {
        RecordFile record;
        TextFile text;
    };
    const char* name;
    const char* file;
    const char* held;  // the other node's range: "OFFSET LENGTH"
    // Waits for the range with `files`; true when it was had.
    std::function<bool(FileAccess&, const std::string&, Opened&)> lock;
    // What the other node asks for afterwards, which must find the range ours.
    const char* probe;
};

std::vector<KernelWaitCase> kernelWaitCases() {
    using Opened = KernelWaitCase::Opened;
    const auto record = [](auto how) {
        return [how](FileAccess& files, const std::string& path, Opened& opened) {
            return openRecordFileShared(files, opened.record, path, 288, 2, 0x40).ok() &&
                   how(files, opened.record).ok();
        };
    };
    return {
        {"record, by handle", "PLAYERS.DAT", "288 288",
         record([](FileAccess& f, RecordFile& r) { return lockRegion(f, r.handle(), 288, 288); }),
         "lock 0 300 1"},
        {"record", "PLAYERS.DAT", "288 288",
         record([](FileAccess& f, RecordFile& r) { return lockRegion(f, r, 288, 288); }),
         "lock 0 300 1"},
        {"record, promptly", "CYCLE.DAT", "0 268",
         record([](FileAccess& f, RecordFile& r) { return lockRegionPromptly(f, r, 0, 268); }),
         "lock 0 0 1"},
        {"whole text file", "ZENTAR.ANS", "0 999999999",
         [](FileAccess& files, const std::string& path, Opened& opened) {
             return openTextShared(files, opened.text, path, 0, 0x40).ok() &&
                    lockTextFile(files, opened.text).ok();
         },
         "lock 0 0 1"},
        {"text file created over", "ZENTAR.TMA", "0 999999999",
         [](FileAccess& files, const std::string& path, Opened& opened) {
             return createTextShared(files, opened.text, path, 1, 0x40).ok();
         },
         "lock 0 0 1"},
    };
}

// A fresh file of the case, its range held by another node.
struct HeldByAnother {
    explicit HeldByAnother(const KernelWaitCase& c) : path(dir / c.file) {
        writeBytes(path, std::string(1000, 'r'));
        locked = other.send("open 0 42 " + path);
        if (locked == "ok") locked = other.send(std::string("lock 0 ") + c.held);
    }
    TempDir dir;
    std::string path;
    ShareHolder other;
    std::string locked;  // the other node's answer: "ok" when it holds the range
};

// A range another node holds is waited for in the kernel and had the moment that
// node lets it go: no pause of a second's retry comes first.
TEST(SharedFilesKernelWaits, ARangeIsHadAtItsReleaseWithoutARetryPause) {
    for (const KernelWaitCase& c : kernelWaitCases()) {
        SCOPED_TRACE(c.name);
        HeldByAnother held(c);
        const std::string& path = held.path;
        ShareHolder& other = held.other;
        ASSERT_EQ(held.locked, "ok");
        RecordingSystemClock clock;
        FileAccess files{clock, kInitialOpenMode, [](std::string_view) {}};
        KernelWaitCase::Opened opened;
        bool had = false;
        std::atomic<pid_t> waiterThread = 0;
        std::thread waiter([&] {
            waiterThread = ::gettid();
            had = c.lock(files, path, opened);
        });
        while (waiterThread == 0)
            std::this_thread::yield();
        EXPECT_TRUE(
            helpers::waitForSystemCall(::getpid(), waiterThread, SYS_fcntl, F_OFD_SETLKW, 10'000));
        EXPECT_EQ(other.send(std::string("unlock 0 ") + c.held), "ok");
        waiter.join();
        EXPECT_TRUE(had);
        for (const int pause : clock.pauses())
            EXPECT_EQ(pause, 0) << "only the slices' pauses of 0";
        EXPECT_EQ(other.send(c.probe), "err 33") << "the range is ours";
    }
}

// A range held for the whole minute is given up after it, with the slices of the
// wait in the kernel and no retry pauses between them.
TEST(SharedFilesKernelWaits, ARangeHeldForTheMinuteIsGivenUp) {
    for (const KernelWaitCase& c : kernelWaitCases()) {
        SCOPED_TRACE(c.name);
        HeldByAnother held(c);
        ASSERT_EQ(held.locked, "ok");
        RecordingSystemClock clock;
        clock.skewPerPauseMs = 10'000;
        FileAccess files{clock, kInitialOpenMode, [](std::string_view) {}};
        KernelWaitCase::Opened opened;
        EXPECT_FALSE(c.lock(files, held.path, opened));
        const std::vector<int> pauses = clock.pauses();
        EXPECT_GE(pauses.size(), 1u);
        EXPECT_LE(pauses.size(), 6u) << "six slices and their pauses fill the minute";
        for (const int pause : pauses)
            EXPECT_EQ(pause, 0);
        EXPECT_EQ(readBytes(held.path), std::string(1000, 'r')) << "nothing emptied";
    }
}

TEST_F(SharedFiles, RecordFileReadsAndWritesWholeRecords) {
    RecordFile file;
    ASSERT_TRUE(createRecordFileShared(files, file, dir / "players.dat", 4, 2, 0x40).ok());
    EXPECT_EQ(files.defaultOpenMode, 0x42);
    const std::array<std::uint8_t, 4> a{1, 2, 3, 4}, b{5, 6, 7, 8};
    file.write(a);
    file.write(b);
    EXPECT_EQ(file.size(), 2u);
    std::array<std::uint8_t, 4> got{};
    file.readRecord(0, got);
    EXPECT_EQ(got, a);
    EXPECT_EQ(file.position(), 1u);
    file.writeRecord(0, b);
    file.close();
    EXPECT_EQ(readBytes(dir / "PLAYERS.DAT"), std::string("\5\6\7\x08\5\6\7\x08", 8));
}

TEST_F(SharedFiles, ShortRecordEndsTheProgramWithDiskReadError) {
    writeBytes(dir / "DOORS.TMP", std::string(100, 't'));
    RecordFile file;
    ASSERT_TRUE(openRecordFileShared(files, file, dir / "DOORS.TMP", 256, 2, 0x40).ok());
    std::array<std::uint8_t, 256> record{};
    EXPECT_EQ(helpers::runTimeErrorOf([&] { file.readRecord(0, record); }), 100);
    EXPECT_EQ(readBytes(dir / "DOORS.TMP"), std::string(100, 't'));  // nothing lost
}

// A block read stops before a record cut short by the end of the file and leaves
// the position at that record's start. When the step back cannot be made the
// read ends the call, rather than go on from inside the cut record.
TEST_F(SharedFiles, ABlockReadStepsBackOverARecordCutShort) {
    writeBytes(dir / "PLAYERS.DAT", std::string(2 * 288 + 100, 'p'));
    RecordFile file;
    ASSERT_TRUE(openRecordFileShared(files, file, dir / "PLAYERS.DAT", 288, 2, 0x40).ok());
    std::vector<std::uint8_t> buffer(4 * 288);
    EXPECT_EQ(file.readBlock(buffer), 2u);
    EXPECT_EQ(file.position(), 2u);

    struct NoSeeking : platform::SystemCalls {
        off_t lseek(int, off_t, int) override {
            errno = EBADF;
            return -1;
        }
    } noSeeking;
    file.seek(0);
    platform::ScopedSystemCalls install(noSeeking);
    EXPECT_EQ(helpers::runTimeErrorOf([&] { file.readBlock(buffer); }),
              platform::kDosInvalidFunction);
}

TEST_F(SharedFiles, TextIsWrittenInBufferStepsAndClosedWithoutCtrlZ) {
    TextFile file;
    ASSERT_TRUE(createTextShared(files, file, dir / "scores.tmp", 1, 0x40).ok());
    EXPECT_EQ(files.defaultOpenMode, 0x41);
    EXPECT_TRUE(lockTextFile(files, file).ok());
    file.writeLine("@CLS@");
    EXPECT_EQ(readBytes(dir / "SCORES.TMP"), "");  // still in the buffer
    file.write(std::string(130, 'x'));
    EXPECT_EQ(readBytes(dir / "SCORES.TMP").size(), 128u);  // one full buffer
    file.writeLine();
    unlockTextFile(files, file);  // the locked text is complete when the lock goes
    const std::string expected = "@CLS@\r\n" + std::string(130, 'x') + "\r\n";
    EXPECT_EQ(readBytes(dir / "SCORES.TMP"), expected);
    file.write("tail");
    file.close();
    EXPECT_EQ(readBytes(dir / "SCORES.TMP"), expected + "tail");
}

TEST_F(SharedFiles, TextReadingUsesEveryLineEnd) {
    writeBytes(dir / "MACHINE.DAT",
               "one\r\ntwo\nthree\rfour\x1A"
               "junk");
    TextFile file;
    ASSERT_TRUE(openTextShared(files, file, dir / "machine.dat", 0, 0x40).ok());
    EXPECT_TRUE(lockTextFile(files, file).ok());
    std::vector<std::string> lines;
    while (!file.atEnd())
        lines.push_back(file.readLine());
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three", "four"}));
    EXPECT_EQ(file.readLine(), "");  // past the end
    unlockTextFile(files, file);
    file.close();
}

TEST_F(SharedFiles, CreateEmptiesTheFileOnlyUnderItsLock) {
    writeBytes(dir / "MACHINE.DAT", "old table\r\n");
    ShareHolder other;
    ASSERT_EQ(other.send("open 0 40 " + dir / "MACHINE.DAT"), "ok");
    ASSERT_EQ(other.send("lock 0 0 999999999"), "ok");  // another node is reading it
    clock.onPause = [&](int n) {
        EXPECT_EQ(readBytes(dir / "MACHINE.DAT"), "old table\r\n");
        if (n == 2) {
            EXPECT_EQ(other.send("unlock 0 0 999999999"), "ok");
        }
    };
    TextFile file;
    ASSERT_TRUE(createTextShared(files, file, dir / "MACHINE.DAT", 1, 0x40).ok());
    EXPECT_EQ(clock.pauses().size(), 2u);
    EXPECT_EQ(readBytes(dir / "MACHINE.DAT"), "");
    // Until the writer unlocks, the other node cannot lock the emptied file.
    EXPECT_EQ(other.send("lock 0 0 1"), "err 33");
    EXPECT_TRUE(lockTextFile(files, file).ok());
    file.writeLine("new table");
    unlockTextFile(files, file);
    EXPECT_EQ(other.send("lock 0 0 1"), "ok");
    file.close();
    EXPECT_EQ(readBytes(dir / "MACHINE.DAT"), "new table\r\n");
}

TEST_F(SharedFiles, WrongDirectionEndsTheProgram) {
    writeBytes(dir / "A.BBS", "a\r\n");
    TextFile reader;
    ASSERT_TRUE(openTextShared(files, reader, dir / "A.BBS", 0, 0x40).ok());
    EXPECT_THROW(reader.write("x"), ProgramEnd);
    TextFile closed;
    EXPECT_THROW(closed.readLine(), ProgramEnd);
    EXPECT_EQ(closed.handle(), platform::kNoHandle);
    EXPECT_EQ(readBytes(dir / "A.BBS"), "a\r\n");
}

}  // namespace
}  // namespace zentar::support
