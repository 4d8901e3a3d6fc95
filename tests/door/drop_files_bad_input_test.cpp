// Drop files that are not what they should be: random bytes, huge lines. A reader
// must come back with its fields or its read message, never crash, and never
// store part of a file it could not read.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "door/drop_files.hpp"
#include "door/drop_files_test_support.hpp"

namespace zentar::door {
namespace {

using test_files::MemoryFiles;
using Reader = std::optional<StartupError> (*)(DoorCall&, const DropFileSource&);

struct Format {
    const char* file;
    Reader reader;
};
const Format kFormats[] = {
    {"DOOR.SYS", &readDoorSys},         {"DORINFO1.DEF", &readDorinfoDef},
    {"CALLINFO.BBS", &readCallinfoBbs}, {"SFDOORS.DAT", &readSfdoorsDat},
    {"CHAIN.TXT", &readChainTxt},       {"HALVIK.SYS", &readHalvikSys},
    {"PCBOARD.SYS", &readPcboardSys},
};

std::string randomBytes(std::mt19937& random, std::size_t size, bool textLike) {
    // Text-like data is mostly digits, blanks and line ends, so that the readers
    // get past their first number often enough to reach the later fields.
    static constexpr std::string_view kTextish = "0123456789 \r\n\n-+$.COMGRY";
    std::string bytes(size, '\0');
    for (char& b : bytes) {
        b = textLike ? kTextish[random() % kTextish.size()] : static_cast<char>(random() & 0xFF);
    }
    return bytes;
}

TEST(DropFileBadInput, RandomBytesGiveFieldsOrTheReadMessage) {
    std::mt19937 random(20250704);
    int read = 0;
    int refused = 0;
    for (int round = 0; round < 400; ++round) {
        for (const Format& format : kFormats) {
            const bool textLike = round % 2 == 0;
            MemoryFiles files;
            files.add(std::string("/bbs/") + format.file,
                      randomBytes(random, random() % 3000, textLike));
            files.add("/bbs/USERS", randomBytes(random, random() % 2000, false));
            DoorCall call;
            call.dropFilePath = "/bbs/\\";
            call.userName = "before";
            const auto error = format.reader(call, files.source());
            if (error) {
                ++refused;
                EXPECT_NE(error->message.find("ERROR"), std::string::npos) << format.file;
                EXPECT_EQ(error->message.find("not found"), std::string::npos) << format.file;
                EXPECT_EQ(call.userName, "before") << format.file;
            } else {
                ++read;
                EXPECT_LE(call.userName.size(), 255u) << format.file;
                EXPECT_LE(call.userLocation.size(), 255u) << format.file;
            }
        }
    }
    // Both outcomes must have been reached for the test to say anything.
    EXPECT_GT(read, 100);
    EXPECT_GT(refused, 100);
}

TEST(DropFileBadInput, TenMegabyteLinesLoseNothingAfterThem) {
    const std::string huge(10 * 1024 * 1024, 'x');
    struct Case {
        const char* what;
        std::string data;
        std::function<void(const std::optional<StartupError>&, const DoorCall&)> check;
    } cases[] = {
        {"skipped line",
         "COM1:\n9600\n" + huge +
             "\n4\n5\n6\n7\n8\n9\nJOHN DOE\nCITY\nPHONE\n\n\n50\n\n\n\n44\nGR\n",
         [](const auto& error, const DoorCall& c) {
             EXPECT_EQ(error, std::nullopt);
             EXPECT_EQ(c.userName, "JOHN DOE");
             EXPECT_EQ(c.timeLimitMinutes, 44);
             EXPECT_TRUE(c.ansiEnabled);
         }},
        {"name line",
         "COM1:\n9600\n3\n4\n5\n6\n7\n8\n9\n" + huge + "\nCITY\nPHONE\n\n\n50\n\n\n\n44\nGR\n",
         [](const auto& error, const DoorCall& c) {
             EXPECT_EQ(error, std::nullopt);
             EXPECT_EQ(c.userName, std::string(255, 'x'));
             EXPECT_EQ(c.userLocation, "CITY");
             EXPECT_EQ(c.securityLevel, 50);
         }},
        {"number line", "COM1:\n" + std::string(10 * 1024 * 1024, '9') + "\n",
         [](const auto& error, const DoorCall& c) {
             EXPECT_TRUE(error.has_value());
             EXPECT_EQ(c.baudRate, 0);
         }},
        {"one line, no line end", huge,
         [](const auto& error, const DoorCall& c) {
             EXPECT_EQ(error, std::nullopt);
             EXPECT_EQ(c.commPort, 0);  // "xxxx": no digit
             EXPECT_EQ(c.userName, "");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryFiles files;
        files.add("/bbs/DOOR.SYS", c.data);
        DoorCall call;
        call.dropFilePath = "/bbs\\";
        const auto error = readDoorSys(call, files.source());
        c.check(error, call);
    }
}

}  // namespace
}  // namespace zentar::door
