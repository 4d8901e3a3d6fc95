/*
 * Checks two ways of asking whether a file is there. fileExists takes a FileAccess and answers
 * under the open mode in its defaultOpenMode, so one file can exist under one mode and not under
 * another; shared opens overwrite that same field, which ties the answer to whatever was opened
 * last. directoryHasFile takes just a name or wildcard pattern and counts normal files.
 */
#include "support/file_exists.hpp"
#include "helpers/file_bytes.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "helpers/temp_dir.hpp"
#include "support/shared_files.hpp"
#include "testing/manual_clock.hpp"
#include "tools/share_holder_client.hpp"

namespace zentar::support {
namespace {

using helpers::writeBytes;

using zentar::helpers::TempDir;
using zentar::test_tools::ShareHolder;

// The clock is declared before files because members are built in that order and files is
// constructed from it. GoogleTest builds a new fixture for each test, so a mode set in one test
// does not reach the next.
struct FileExistsTest : ::testing::Test {
    TempDir dir;
    test::ManualClock clock;
    FileAccess files{clock};
};

TEST_F(FileExistsTest, InTheDefaultOpenMode) {
    writeBytes(dir / "PLAYERS.DAT", "p");
    writeBytes(dir / "RO.DAT", "r");
    chmod((dir / "RO.DAT").c_str(), 0444);
    mkdir((dir / "ADIR").c_str(), 0755);
    struct Case {
        std::string name;
        std::uint8_t mode;
        bool exists;
    } cases[] = {
        {dir / "PLAYERS.DAT", 0x02, true},
        {dir / "players.dat", 0x40, true},
        {dir.path().string() + "\\Players.Dat", 0x11, true},
        {"", 0x02, false},
        {dir / "MISSING.DAT", 0x02, false},
        {dir / "NODIR/PLAYERS.DAT", 0x02, false},
        {dir / "ADIR", 0x40, false},
        {dir / "RO.DAT", 0x02, false},  // read-only while the mode asks for writing
        {dir / "RO.DAT", 0x11, false},
        {dir / "RO.DAT", 0x40, true},
    };
    // The cases share one FileAccess, so the mode must be set before each call. RO.DAT shows its
    // effect: absent under 0x02 and 0x11, present under 0x40.
    for (const auto& c : cases) {
        files.defaultOpenMode = c.mode;
        EXPECT_EQ(fileExists(files, c.name), c.exists) << c.name << " mode " << int(c.mode);
    }
}

TEST_F(FileExistsTest, AFileAnotherNodeHoldsStillExists) {
    // Written before the other node opens it denying all; the 288 bytes match the range that node
    // locks at the end.
    writeBytes(dir / "PLAYERS.DAT", std::string(288, 'p'));
    ShareHolder other;
    ASSERT_EQ(other.send("open 0 10 " + dir / "PLAYERS.DAT"), "ok");  // deny all
    files.defaultOpenMode = 0x11;                                     // as a copy leaves it
    EXPECT_TRUE(fileExists(files, dir / "PLAYERS.DAT"));
    files.defaultOpenMode = 0x42;
    EXPECT_TRUE(fileExists(files, dir / "PLAYERS.DAT"));
    EXPECT_TRUE(clock.pauses().empty());
    // The test itself left no trace: the other node still holds the file alone.
    EXPECT_EQ(other.send("lock 0 0 288"), "ok");
}

TEST_F(FileExistsTest, FollowsTheModeTheLastSharedOpenSet) {
    writeBytes(dir / "RO.BBS", "x\r\n");
    chmod((dir / "RO.BBS").c_str(), 0444);
    EXPECT_FALSE(fileExists(files, dir / "RO.BBS"));  // initial mode 2 writes
    TextFile text;
    // Mode 0 combined with 0x40 leaves 0x40 in defaultOpenMode, and closing the file does not
    // reset it.
    ASSERT_TRUE(openTextShared(files, text, dir / "RO.BBS", 0, 0x40).ok());
    text.close();
    EXPECT_EQ(files.defaultOpenMode, 0x40);
    EXPECT_TRUE(fileExists(files, dir / "RO.BBS"));
}

TEST_F(FileExistsTest, TwoSpellingsOfOneNameCountAsExisting) {
    writeBytes(dir / "players.dat", "a");
    writeBytes(dir / "PLAYERS.DAT", "b");
    // Not "missing": a caller must not create the file anew over either of them.
    EXPECT_TRUE(fileExists(files, dir / "PLAYERS.DAT"));
}

TEST(DirectoryHasFile, NormalFilesOnly) {
    TempDir dir;
    mkdir((dir / "NWORK").c_str(), 0755);
    // This directory matches D*.T?P as well, but the lookup of its exact name fails, so doors.tmp
    // must be what satisfies the pattern.
    mkdir((dir / "NWORK/DIR.TMP").c_str(), 0755);
    writeBytes(dir / "NWORK/doors.tmp", "t");
    writeBytes(dir / "NWORK/.HIDDEN", "h");
    struct Case {
        std::string name;
        bool found;
    } cases[] = {
        {dir.path().string() + "\\NWORK\\DOORS.TMP", true},
        {dir.path().string() + "/" + "\\NWORK\\DOORS.TMP",
         true},  // a drop path ending in a separator
        {dir / "NWORK/D*.T?P", true},
        {dir / "NWORK/*.*", true},
        {dir / "NWORK/DIR.TMP", false},
        {dir / "NWORK", false},
        {dir / "NWORK/.HIDDEN", false},
        {dir / "NWORK/*.BBS", false},
        {dir / "NOWHERE/DOORS.TMP", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(directoryHasFile(c.name), c.found) << c.name;
}

}  // namespace
}  // namespace zentar::support
