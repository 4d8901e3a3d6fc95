#include "support/write_journal.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpers/file_bytes.hpp"
#include "helpers/program_ending.hpp"
#include "helpers/temp_dir.hpp"
#include "platform/clock.hpp"
#include "testing/manual_clock.hpp"
#include "tools/share_holder_client.hpp"

namespace zentar::support {
namespace {

using helpers::readBytes;
using helpers::writeBytes;

struct WriteJournal : ::testing::Test {
    helpers::TempDir dir;
    test::ManualClock clock;
    std::vector<std::string> messages;
    FileAccess files{clock, kInitialOpenMode,
                     [this](std::string_view line) { messages.emplace_back(line); }};
    const std::string journal = dir / "SLOTS.JNL";

    JournalWrite writeOf(const std::string& name, std::uint32_t offset, std::string bytes,
                         bool cut = false, bool mayCreate = true) const {
        JournalWrite w;
        w.name = dir / name;
        w.offset = offset;
        w.bytes = std::move(bytes);
        w.cut = cut;
        w.lockOffset = offset;
        w.lockLength = static_cast<std::uint32_t>(w.bytes.size());
        w.mayCreate = mayCreate;
        w.openError = "open failed";
        w.lockError = "lock failed";
        return w;
    }
    // The next holder of the journal, as the next call's first commit takes it.
    void nextHolder() { JournalLock lock(files, dir / "X.DAT"); }
};

// A commit leaves the files written and no entry in the journal.
TEST_F(WriteJournal, ACommitWritesEveryFileAndEmptiesTheJournal) {
    writeBytes(dir / "A.DAT", "aaaaaaaaaa");
    {
        JournalLock lock(files, dir / "A.DAT");
        lock.commit({writeOf("A.DAT", 2, "XY"), writeOf("A.DAT", 8, "Z", true),
                     writeOf("B.DAT", 0, "new file")});
    }
    EXPECT_EQ(readBytes(dir / "A.DAT"), "aaXYaaaaZ");
    EXPECT_EQ(readBytes(dir / "B.DAT"), "new file");
    EXPECT_FALSE(decodeJournalEntry(readBytes(journal)));
    EXPECT_TRUE(messages.empty());
}

// What a node that died after its entry left is made by the next holder, and
// an entry that is not whole (cut short, or a byte of it changed) is no entry.
TEST_F(WriteJournal, TheNextHolderMakesALeftEntryOnlyWhenItIsWhole) {
    const std::string entry = encodeJournalEntry(
        {writeOf("A.DAT", 0, "left"), writeOf("GONE.DAT", 0, "never", false, false)});
    // One byte of the bytes to write changed: only the checksum can tell.
    std::string changed = entry;
    changed[entry.find("left")] ^= 1;
    struct Case {
        const char* what;
        std::string journal;
        std::string after;  // A.DAT
    } cases[] = {
        {"whole", entry, "left old"},
        {"cut short", entry.substr(0, entry.size() - 1), "more old"},
        {"a byte changed", changed, "more old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(dir / "A.DAT", "more old");
        writeBytes(journal, c.journal);
        nextHolder();
        EXPECT_EQ(readBytes(dir / "A.DAT"), c.after);
        // A file the entry may not create, removed since, stays removed.
        EXPECT_FALSE(dir.exists("GONE.DAT"));
        EXPECT_FALSE(decodeJournalEntry(readBytes(journal)));
    }
    EXPECT_TRUE(messages.empty());
}

// A file that cannot be opened, or a range another node keeps, ends the call
// before the entry is written: nothing changes and nothing is left for later.
TEST_F(WriteJournal, AFileThatCannotBeWrittenEndsTheCallWithNothingLeft) {
    test_tools::ShareHolder other;
    writeBytes(dir / "A.DAT", "aaaa");
    writeBytes(dir / "B.DAT", "bbbb");
    ASSERT_EQ(other.send("open 0 42 " + dir / "B.DAT"), "ok");
    ASSERT_EQ(other.send("lock 0 0 4"), "ok");
    const std::vector<JournalWrite> writes = {writeOf("A.DAT", 0, "AAAA"),
                                              writeOf("B.DAT", 0, "BBBB"),
                                              writeOf("C.DAT", 0, "CCCC", false, false)};
    helpers::expectEnd([&] {
        JournalLock lock(files, dir / "A.DAT");
        lock.commit({writes[0], writes[2]});
    });
    helpers::expectEnd([&] {
        JournalLock lock(files, dir / "A.DAT");
        lock.commit({writes[0], writes[1]});
    });
    EXPECT_EQ(messages, (std::vector<std::string>{"open failed", "lock failed"}));
    EXPECT_EQ(readBytes(journal), "");
    other.send("close 0");
    nextHolder();
    EXPECT_EQ(readBytes(dir / "A.DAT"), "aaaa");
    EXPECT_EQ(readBytes(dir / "B.DAT"), "bbbb");
}

}  // namespace
}  // namespace zentar::support
