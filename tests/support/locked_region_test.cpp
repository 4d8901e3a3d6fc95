// The locked-region guard: the range held from construction to unlock() or the
// end of its scope, also when the scope is left by the program's end; how each
// way of waiting gives up; a text file's buffered text written out only by
// unlock().

#include "support/locked_region.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "helpers/file_bytes.hpp"
#include "helpers/program_ending.hpp"
#include "helpers/temp_dir.hpp"
#include "support/program_end.hpp"
#include "support/shared_files.hpp"
#include "testing/manual_clock.hpp"
#include "tools/share_holder_client.hpp"

namespace zentar::support {
namespace {

using helpers::readBytes;
using helpers::writeBytes;
using test_tools::ShareHolder;

struct LockedRegions : ::testing::Test {
    void SetUp() override {
        writeBytes(dir / "DATA.DAT", std::string(600, 'd'));
        ASSERT_EQ(other.send("open 0 42 " + dir / "DATA.DAT"), "ok");
    }

    // Whether the other node finds bytes 100 to 199 held, leaving them as it found them.
    bool heldByUs() {
        const std::string reply = other.send("lock 0 100 100");
        if (reply == "ok") other.send("unlock 0 100 100");
        return reply != "ok";
    }

    helpers::TempDir dir;
    test::ManualClock clock;
    std::vector<std::string> messages;
    FileAccess files{clock, kInitialOpenMode,
                     [this](std::string_view line) { messages.emplace_back(line); }};
    ShareHolder other;
    int ends = 0;  // ProgramEnds caught by the targets below
};

// Each way of naming the file: a record file, a bare handle, a text file. The
// file is opened, a guard made over bytes 100 to 199 and handed to `use` in a
// scope of its own (a ProgramEnd out of `use` is caught at that scope's end and
// counted in `ends`), then `after` runs with the file still open.
using Use = std::function<void(LockedRegion&)>;
using After = std::function<void()>;
struct Target {
    const char* name;
    std::function<void(LockedRegions&, const Use&, const After&)> withGuard;
};

template <class Guard>
void guarded(LockedRegions& t, Guard makeAndUse, const After& after) {
    if (!helpers::returns(makeAndUse)) ++t.ends;
    after();
}

const std::vector<Target>& targets() {
    static const std::vector<Target> all = {
        {"record file",
         [](LockedRegions& t, const Use& use, const After& after) {
             RecordFile file;
             ASSERT_TRUE(
                 openRecordFileShared(t.files, file, t.dir / "DATA.DAT", 100, 2, 0x40).ok());
             guarded(
                 t,
                 [&] {
                     LockedRegion lock(t.files, file, 100, 100, "lock failed");
                     use(lock);
                 },
                 after);
         }},
        {"handle",
         [](LockedRegions& t, const Use& use, const After& after) {
             RecordFile file;
             ASSERT_TRUE(
                 openRecordFileShared(t.files, file, t.dir / "DATA.DAT", 100, 2, 0x40).ok());
             guarded(
                 t,
                 [&] {
                     LockedRegion lock(t.files, file.handle(), 100, 100, "lock failed");
                     use(lock);
                 },
                 after);
         }},
        {"text file",
         [](LockedRegions& t, const Use& use, const After& after) {
             TextFile file;
             ASSERT_TRUE(openTextShared(t.files, file, t.dir / "DATA.DAT", 0, 0x40).ok());
             guarded(
                 t,
                 [&] {
                     LockedRegion lock(t.files, file, "lock failed");
                     use(lock);
                 },
                 after);
         }},
    };
    return all;
}

TEST_F(LockedRegions, HoldTheRangeUntilUnlockOrTheEndOfTheScope) {
    for (const Target& target : targets()) {
        SCOPED_TRACE(target.name);
        target.withGuard(
            *this,
            [&](LockedRegion& lock) {
                EXPECT_TRUE(heldByUs());
                lock.unlock();
                EXPECT_FALSE(heldByUs());
                lock.unlock();  // a second unlock does nothing
                EXPECT_FALSE(heldByUs());
            },
            [&] { EXPECT_FALSE(heldByUs()); });
        target.withGuard(
            *this, [&](LockedRegion&) { EXPECT_TRUE(heldByUs()); },
            [&] { EXPECT_FALSE(heldByUs()); });
    }
    EXPECT_EQ(ends, 0);
}

TEST_F(LockedRegions, AreReleasedWhenTheProgramEndsWhileTheyAreHeld) {
    for (const Target& target : targets()) {
        SCOPED_TRACE(target.name);
        target.withGuard(
            *this,
            [&](LockedRegion&) {
                EXPECT_TRUE(heldByUs());
                dataFileError(files, "some other failure");
            },
            [&] { EXPECT_FALSE(heldByUs()); });
    }
    EXPECT_EQ(ends, 3);
}

TEST_F(LockedRegions, EndTheProgramWithTheirLineWhenTheLockIsNotHad) {
    struct Case {
        const char* name;
        LockWait wait;
        std::vector<int> pauses;
    };
    const std::vector<Case> cases = {
        {"retried", LockWait::retried(), std::vector<int>(60, 1000)},
        {"promptly", LockWait::promptly(), std::vector<int>(60, 1000)},
        {"short-held", LockWait::shortHeld(3), {1, 1, 1}},
    };
    ASSERT_EQ(other.send("lock 0 0 600"), "ok");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clock.clearPauses();
        messages.clear();
        RecordFile file;
        ASSERT_TRUE(openRecordFileShared(files, file, dir / "DATA.DAT", 100, 2, 0x40).ok());
        EXPECT_THROW(LockedRegion(files, file, 100, 100, "Read error: DATA.DAT!", c.wait),
                     ProgramEnd);
        EXPECT_EQ(messages, std::vector<std::string>{"Read error: DATA.DAT!"});
        EXPECT_EQ(clock.pauses(), c.pauses);
    }
}

// One attempt: held when nobody else has any of the range; otherwise not held,
// with no line, no pause and no end, and nothing to release.
TEST_F(LockedRegions, AnAttemptOnceIsHeldOrNotWithoutWaitingOrEnding) {
    RecordFile file;
    ASSERT_TRUE(openRecordFileShared(files, file, dir / "DATA.DAT", 100, 2, 0x40).ok());
    {
        LockedRegion lock(files, file, 100, 100, "lock failed", LockWait::once());
        EXPECT_TRUE(lock.held());
        EXPECT_TRUE(heldByUs());
    }
    EXPECT_FALSE(heldByUs());
    ASSERT_EQ(other.send("lock 0 150 1"), "ok");  // one byte of the range
    {
        LockedRegion lock(files, file, 100, 100, "lock failed", LockWait::once());
        EXPECT_FALSE(lock.held());
    }
    EXPECT_EQ(other.send("lock 0 100 50"), "ok") << "the failed attempt left nothing held";
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(clock.pauses().empty());
}

TEST_F(LockedRegions, WriteATextFilesBufferedTextOutOnlyWhenUnlocked) {
    TextFile file;
    ASSERT_TRUE(createTextShared(files, file, dir / "OUT.TXT", 1, 0x40).ok());
    {
        LockedRegion lock(files, file, "write error");
        file.write("kept");
        lock.unlock();
        EXPECT_EQ(readBytes(dir / "OUT.TXT"), "kept");
    }
    {
        LockedRegion lock(files, file, "write error");
        file.write(" and more");
    }
    EXPECT_EQ(readBytes(dir / "OUT.TXT"), "kept");
    file.close();
    EXPECT_EQ(readBytes(dir / "OUT.TXT"), "kept and more");
}

}  // namespace
}  // namespace zentar::support
