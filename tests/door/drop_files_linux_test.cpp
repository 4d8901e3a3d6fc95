// The drop files one Linux BBS writes for a native door (tests/fixtures/drop-files),
// read from their directory as the configuration names it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "door/drop_files.hpp"
#include "door/drop_files_test_support.hpp"
#include "door/drop_files_text.hpp"
#include "platform/cp437.hpp"
#include "support/text_helpers.hpp"

namespace zentar::door {
namespace {

using namespace zentar::platform::literals;
using test_files::directoryFiles;
using test_files::fixture;
using test_files::TemporaryDirectory;

// A directory as configuration line 2 gives it, after the backslash is added.
std::string asDropFilePath(const std::string& directory) {
    return directory + "\\";
}

const std::string kFixtures = std::string(ZENTAR_FIXTURES_DIR) + "/drop-files";

TEST(LinuxDropFiles, DoorSysWithLfLineEnds) {
    DoorCall call;
    call.dropFilePath = asDropFilePath(kFixtures);
    ASSERT_EQ(readDoorSys(call, directoryFiles()), std::nullopt);
    EXPECT_EQ(call.commPort, 1);
    EXPECT_EQ(call.baudRate, 38400);
    EXPECT_EQ(call.userName, "John Doe");
    EXPECT_EQ(call.userLocation, "Springfield, IL");
    EXPECT_EQ(call.userPhone, "555-123-4567");
    EXPECT_EQ(call.securityLevel, 50);
    EXPECT_EQ(call.timeLimitMinutes, 44);
    EXPECT_TRUE(call.ansiEnabled);
}

TEST(LinuxDropFiles, ChainTxtWithSecondsInDecimals) {
    DoorCall call;
    call.dropFilePath = asDropFilePath(kFixtures);
    ASSERT_EQ(readChainTxt(call, directoryFiles()), std::nullopt);
    EXPECT_EQ(call.userName, "John Doe");  // line 3, the real name; line 2 is the alias
    EXPECT_EQ(call.securityLevel, 50);
    EXPECT_TRUE(call.ansiEnabled);
    EXPECT_EQ(call.timeLimitMinutes, 45);
    EXPECT_EQ(call.baudRate, 38400);
    EXPECT_EQ(call.commPort, 1);
    EXPECT_EQ(call.userLocation, "");
}

// What a Linux BBS writes: PCBOARD.SYS and no USERS. The call goes on with the
// caller taken from PCBOARD.SYS alone.
TEST(LinuxDropFiles, PcboardSysWithoutUsersIsReadOnItsOwn) {
    DoorCall call;
    call.dropFilePath = asDropFilePath(kFixtures);
    ASSERT_EQ(readPcboardSys(call, directoryFiles()), std::nullopt);
    EXPECT_EQ(call.userName, "JOHN DOE");
    EXPECT_EQ(call.baudRate, 3840);
    EXPECT_EQ(call.commPort, 1);
    EXPECT_EQ(call.userLocation, "");
    EXPECT_EQ(call.userPhone, "");
    EXPECT_EQ(call.securityLevel, 0);
}

// A message about a Linux directory names it as it is on disk: its letter
// case kept, slashes, no backslash before the file name.
TEST(LinuxDropFiles, AMessageNamesALinuxDirectoryAsItIs) {
    TemporaryDirectory dir;
    const std::string node = dir.path() + "/Node8";
    std::filesystem::create_directory(node);
    DoorCall call;
    call.dropFilePath = asDropFilePath(node);
    const auto error = readPcboardSys(call, directoryFiles());
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->message, std::string("■ ERROR: "_cp437) + node + "/PCBOARD.SYS not found!");
}

TEST(LinuxDropFiles, PcboardSysReadWhenAUsersFileIsThere) {
    // The writer's record is 144 bytes, its name padded with NUL bytes, its speed
    // cut to "3840" and a NUL, and it puts seconds where minutes belong.
    struct Case {
        const char* fixtureName;
        std::int32_t baudRate;
    } cases[] = {{"PCBOARD.SYS", 3840}, {"PCBOARD-LOCAL.SYS", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixtureName);
        TemporaryDirectory dir;
        dir.write("pcboard.sys", fixture(std::string("drop-files/") + c.fixtureName));
        std::string users(7 * kUsersRecordSize, ' ');
        users.replace(6 * kUsersRecordSize + 25, 15, "SPRINGFIELD, IL");
        users[6 * kUsersRecordSize + 107] = 50;
        dir.write("USERS", users);

        DoorCall call;
        call.dropFilePath = asDropFilePath(dir.path());
        ASSERT_EQ(readPcboardSys(call, directoryFiles()), std::nullopt);
        EXPECT_EQ(call.userName, "JOHN DOE");
        EXPECT_EQ(call.baudRate, c.baudRate);
        EXPECT_EQ(call.timeLimitMinutes, 2700);
        EXPECT_EQ(call.commPort, 1);
        EXPECT_TRUE(call.ansiEnabled);
        EXPECT_EQ(call.userLocation, "SPRINGFIELD, IL");
        EXPECT_EQ(call.securityLevel, 50);
    }
}

TEST(DropFileName, BackslashesBecomeSlashes) {
    struct Case {
        std::string dropFilePath;
        std::string path;
    } cases[] = {
        {"C:\\BBS\\", "C:/BBS/DOOR.SYS"},
        {"/bbs/node1\\", "/bbs/node1/DOOR.SYS"},
        {"/bbs/node1/\\", "/bbs/node1/DOOR.SYS"},
        {"\\", "/DOOR.SYS"},
        {".\\", "./DOOR.SYS"},
        {"./\\", "./DOOR.SYS"},
        {"nodes\\node1\\", "nodes/node1/DOOR.SYS"},
        {"/bbs//node1\\\\", "/bbs/node1/DOOR.SYS"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dropFileName(c.dropFilePath, "DOOR.SYS"), c.path) << c.dropFilePath;
    }
}

}  // namespace
}  // namespace zentar::door
