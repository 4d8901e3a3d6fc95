/*
 * Checks how readPcboardSys turns two fixed-layout binary files into a DoorCall. PCBOARD.SYS gives
 * the name, speed, graphics, minutes and port, plus the number of a record in USERS; that record
 * gives the location, phone and security level. The tests build both files as byte strings, serve
 * them from memory and compare the filled call or the error text. A USERS file that is there must
 * hold the named record, while a missing one is accepted. The last test covers trimBlanks by
 * itself.
 */
#include <gtest/gtest.h>

#include <string>

#include "door/drop_files.hpp"
#include "door/drop_files_test_support.hpp"
#include "platform/cp437.hpp"

namespace zentar::door {
namespace {

using namespace zentar::platform::literals;
using test_files::MemoryFiles;

// Resizing also cuts text longer than the field, so the result has exactly `size` bytes. The
// record builders rely on that: putting 4 bytes in place of 5 would move the later fields off
// their offsets.
std::string padded(std::string text, std::size_t size, char pad = ' ') {
    text.resize(size, pad);
    return text;
}

// The defaults make a record that reads without error next to threeUsers(), so a test overrides
// just the field it is about. Designated initializers must follow the order of declaration, name
// before namePad.
struct PcbRecord {
    char graphics = 'Y';
    std::string speed = "38400";
    // Counts from 1: 2 names the second record of USERS.
    std::int16_t userRecord = 2;
    std::string name = "JANE SMITH";
    char namePad = ' ';
    std::int16_t minutesLeft = 44;
    char portDigit = '1';

    std::string bytes() const {
        // A read at a wrong offset stands out: two filler bytes taken as a 16-bit number give
        // 31354.
        std::string r(kPcboardSysSize, 'z');  // bytes the reader must not use
        r[11] = graphics;
        r.replace(18, 5, padded(speed, 5));
        // Numbers go in low byte first, whatever the host's own order: record 32767 becomes FF 7F,
        // and -5 in the minutes below becomes FB FF.
        r[23] = static_cast<char>(userRecord & 0xFF);
        r[24] = static_cast<char>((userRecord >> 8) & 0xFF);
        r.replace(84, 25, padded(name, 25, namePad));
        r[109] = static_cast<char>(minutesLeft & 0xFF);
        r[110] = static_cast<char>((minutesLeft >> 8) & 0xFF);
        r[125] = portDigit;
        return r;
    }
};

// Security is one raw byte. 200 is stored as C8 hex, which a signed char would give back as -56,
// so the reader has to widen it as unsigned.
std::string usersRecord(const std::string& city, const std::string& phone, std::uint8_t security) {
    std::string r(kUsersRecordSize, 'u');
    r.replace(25, 24, padded(city, 24));
    r.replace(61, 13, padded(phone, 13));
    r[107] = static_cast<char>(security);
    return r;
}

// USERS with three callers; the second is the one the default record names.
std::string threeUsers() {
    // The middle city starts with two blanks so that trimming in front is seen too. Its neighbours
    // hold different values, so a record number off by one shows up in the result.
    return usersRecord("NOWHERE", "000", 10) +
           usersRecord("  SPRINGFIELD, IL", "555-123-4567", 200) +
           usersRecord("ELSEWHERE", "999", 20);
}

struct PcbOutcome {
    std::optional<StartupError> error;
    DoorCall call;
};

PcbOutcome readPcb(const std::string& pcboard, const std::string& users) {
    MemoryFiles files;
    files.add("C:/BBS/PCBOARD.SYS", pcboard);
    files.add("C:/BBS/USERS", users);
    DoorCall call;
    // Backslashes here, forward slashes in the names above: MemoryFiles compares the directory
    // part exactly, so the files are found because the reader asks for them with forward slashes.
    // The error texts keep the backslashes.
    call.dropFilePath = "C:\\BBS\\";
    auto error = readPcboardSys(call, files.source());
    // The call is handed back even with an error, so that a test can see whether a failed read
    // stored something.
    return {std::move(error), std::move(call)};
}

TEST(PcboardSys, FieldsFromBothRecords) {
    const PcbOutcome out = readPcb(PcbRecord{}.bytes(), threeUsers());
    ASSERT_EQ(out.error, std::nullopt);
    EXPECT_EQ(out.call.userName, "JANE SMITH");
    EXPECT_EQ(out.call.userLocation, "SPRINGFIELD, IL");
    EXPECT_EQ(out.call.userPhone, "555-123-4567");
    EXPECT_EQ(out.call.securityLevel, 200);  // an unsigned byte
    EXPECT_TRUE(out.call.ansiEnabled);
    EXPECT_EQ(out.call.baudRate, 38400);
    EXPECT_EQ(out.call.timeLimitMinutes, 44);
    EXPECT_EQ(out.call.commPort, 1);
}

// Speed text that is not a number gives 0, and graphics is on for a capital Y but not for y. The
// port is the byte less '0', digit or not: 'A' gives 65 - 48 = 17. A 25-byte name has no padding
// left to end it, so the field's width must.
TEST(PcboardSys, FieldRulesAtTheirEdges) {
    struct Case {
        const char* what;
        PcbRecord record;
        std::function<void(const DoorCall&)> check;
    } cases[] = {
        {"speed Local", {.speed = "Local"}, [](const DoorCall& c) { EXPECT_EQ(c.baudRate, 0); }},
        {"speed 2400 and a blank",
         {.speed = " 2400"},
         [](const DoorCall& c) { EXPECT_EQ(c.baudRate, 2400); }},
        {"speed cut short with a NUL",
         {.speed = std::string("3840\0", 5)},
         [](const DoorCall& c) { EXPECT_EQ(c.baudRate, 3840); }},
        {"graphics N", {.graphics = 'N'}, [](const DoorCall& c) { EXPECT_FALSE(c.ansiEnabled); }},
        {"graphics y", {.graphics = 'y'}, [](const DoorCall& c) { EXPECT_FALSE(c.ansiEnabled); }},
        {"name padded with NUL bytes",
         {.name = "JOHN DOE", .namePad = '\0'},
         [](const DoorCall& c) { EXPECT_EQ(c.userName, "JOHN DOE"); }},
        {"name with blanks in front",
         {.name = "  JANE SMITH"},
         [](const DoorCall& c) { EXPECT_EQ(c.userName, "JANE SMITH"); }},
        {"name field all blanks",
         {.name = ""},
         [](const DoorCall& c) { EXPECT_EQ(c.userName, ""); }},
        {"name filling all 25 bytes",
         {.name = "ABCDEFGHIJKLMNOPQRSTUVWXY"},
         [](const DoorCall& c) { EXPECT_EQ(c.userName, "ABCDEFGHIJKLMNOPQRSTUVWXY"); }},
        {"port 0", {.portDigit = '0'}, [](const DoorCall& c) { EXPECT_EQ(c.commPort, 0); }},
        {"port byte not a digit",
         {.portDigit = 'A'},
         [](const DoorCall& c) { EXPECT_EQ(c.commPort, 17); }},
        {"minutes negative",
         {.minutesLeft = -5},
         [](const DoorCall& c) { EXPECT_EQ(c.timeLimitMinutes, -5); }},
        {"last record of USERS",
         {.userRecord = 3},
         [](const DoorCall& c) { EXPECT_EQ(c.userLocation, "ELSEWHERE"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const PcbOutcome out = readPcb(c.record.bytes(), threeUsers());
        // Leaves the whole test at the first error, as the checks mean nothing on a call that was
        // not filled.
        ASSERT_EQ(out.error, std::nullopt);
        c.check(out.call);
    }
}

TEST(PcboardSys, RecordNumberOutsideUsersIsAUsersReadFailure) {
    // Built from a view in two steps: clang 14 crashes on a const object whose
    // initializer is a CP437 literal, when it tries it as a constant expression.
    const std::string_view usersReadText = "■ ERROR reading from file: C:\\BBS\\USERS!"_cp437;
    const StartupError usersRead{std::string(usersReadText)};
    // Three records make 1 to 3 valid. 0 and -1 lie before the first, 4 would start exactly at the
    // end of the file, and 32767 is the largest the field can hold.
    for (const std::int16_t record : {0, -1, 4, 32767}) {
        const PcbOutcome out = readPcb(PcbRecord{.userRecord = record}.bytes(), threeUsers());
        EXPECT_EQ(out.error, usersRead) << record;
        // PCBOARD.SYS was read whole here, name included, so an empty name shows that storing
        // waits until the USERS record has been read as well.
        EXPECT_EQ(out.call.userName, "") << record;  // nothing stored
    }
    // A last record cut short.
    const PcbOutcome cut =
        readPcb(PcbRecord{.userRecord = 3}.bytes(), threeUsers().substr(0, 1100));
    EXPECT_EQ(cut.error, usersRead);
}

TEST(PcboardSys, ShortPcboardSysIsItsReadFailureAndLongerIsRead) {
    const std::string record = PcbRecord{}.bytes();
    EXPECT_EQ(readPcb(record.substr(0, 127), threeUsers()).error,
              StartupError{std::string("■ ERROR reading from file: C:\\BBS\\PCBOARD.SYS!"_cp437)});
    // Bytes after the record do not matter; a file one byte under the needed size, as above, does.
    const PcbOutcome longer = readPcb(record + std::string(16, '\0'), threeUsers());
    EXPECT_EQ(longer.error, std::nullopt);
    EXPECT_EQ(longer.call.userName, "JANE SMITH");
}

TEST(PcboardSys, WithoutUsersTheCallerIsTakenFromPcboardSysAlone) {
    // A BBS that writes PCBOARD.SYS and no USERS: whatever record number it
    // names, the call goes on with the name from PCBOARD.SYS and no location,
    // phone or security level.
    for (const std::int16_t record : {0, 2, 32767}) {
        SCOPED_TRACE(record);
        MemoryFiles files;
        files.add("C:/BBS/PCBOARD.SYS", PcbRecord{.userRecord = record}.bytes());
        DoorCall call;
        call.dropFilePath = "C:\\BBS\\";
        // Old values in the three USERS fields prove that the reader clears them instead of
        // leaving them alone.
        call.userLocation = "left over";
        call.userPhone = "left over";
        call.securityLevel = 99;
        ASSERT_EQ(readPcboardSys(call, files.source()), std::nullopt);
        EXPECT_EQ(call.userName, "JANE SMITH");
        EXPECT_EQ(call.baudRate, 38400);
        EXPECT_EQ(call.timeLimitMinutes, 44);
        EXPECT_EQ(call.commPort, 1);
        EXPECT_TRUE(call.ansiEnabled);
        EXPECT_EQ(call.userLocation, "");
        EXPECT_EQ(call.userPhone, "");
        EXPECT_EQ(call.securityLevel, 0);
    }
}

TEST(PcboardSys, WithoutUsersPcboardSysStillMustBeThereAndWhole) {
    struct Case {
        const char* what;
        // Kept apart from the content, because an empty file that exists gets the read error and
        // not the "not found" one.
        bool present;
        const char* pcboard;
        std::string_view message;
    };
    const Case cases[] = {
        {"no PCBOARD.SYS", false, "", "■ ERROR: C:\\BBS\\PCBOARD.SYS not found!"_cp437},
        {"PCBOARD.SYS too short", true, "short",
         "■ ERROR reading from file: C:\\BBS\\PCBOARD.SYS!"_cp437},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryFiles files;
        if (c.present) files.add("C:/BBS/PCBOARD.SYS", c.pcboard);
        DoorCall call;
        call.dropFilePath = "C:\\BBS\\";
        EXPECT_EQ(readPcboardSys(call, files.source()), StartupError{std::string(c.message)});
        EXPECT_EQ(call.userName, "");
    }
}

// Blanks and NULs go from both ends in any mixture, while tabs stay and so does whatever lies
// between the first and last kept character. Texts with NULs inside are built with an explicit
// length, since a plain literal would end at the first one.
TEST(TrimBlanks, BlanksAndNulPaddingAtBothEnds) {
    struct Case {
        std::string text;
        std::string trimmed;
    } cases[] = {
        {"JANE SMITH" + std::string(15, ' '), "JANE SMITH"},
        {"  JANE  SMITH  ", "JANE  SMITH"},
        {std::string("JOHN DOE\0\0\0", 11), "JOHN DOE"},
        {std::string("\0 JOHN \0", 8), "JOHN"},
        {std::string("JOHN\0DOE", 8), std::string("JOHN\0DOE", 8)},  // inside: kept
        {"\tTAB\t", "\tTAB\t"},
        {"     ", ""},
        {"", ""},
    };
    for (auto c : cases) {
        // trimBlanks works in place, so it gets a copy and c.text stays whole for the failure
        // message.
        std::string text = c.text;
        trimBlanks(text);
        EXPECT_EQ(text, c.trimmed) << testing::PrintToString(c.text);
    }
}

}  // namespace
}  // namespace zentar::door
