/*
 * Runs each drop-file reader on a small file held in memory and compares what it leaves in the
 * DoorCall. The tests start from a sample of good lines per format: withLine alters single lines,
 * joinLines turns them into bytes, and readText registers those bytes as a file, runs the reader
 * on a call from freshCall and hands back the error and the call together. Whole results, short
 * files, odd field values and failed reads are covered this way.
 */
#include "door/drop_files.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "door/drop_files_test_support.hpp"
#include "platform/cp437.hpp"

namespace zentar::door {
namespace {

using namespace zentar::platform::literals;
using test_files::MemoryFiles;

using Reader = std::optional<StartupError> (*)(DoorCall&, const DropFileSource&);

constexpr std::string_view kKept = "(kept)";

// The caller's fields a reader may fill, for comparing whole results.
struct Fields {
    std::string userName;
    std::string userLocation;
    std::string userPhone;
    bool ansiEnabled;
    std::int16_t securityLevel;
    std::int32_t baudRate;
    std::int16_t timeLimitMinutes;
    std::int16_t commPort;
    bool operator==(const Fields&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Fields;
// without it a failed comparison prints raw bytes.
void PrintTo(const Fields& f, std::ostream* os) {
    *os << "{name \"" << f.userName << "\", location \"" << f.userLocation << "\", phone \""
        << f.userPhone << "\", ansi " << f.ansiEnabled << ", security " << f.securityLevel
        << ", baud " << f.baudRate << ", minutes " << f.timeLimitMinutes << ", port " << f.commPort
        << "}";
}

// Fills the struct by position. The three strings are neighbours of one type, so swapping two
// would still compile.
Fields fieldsOf(const DoorCall& call) {
    return {call.userName,      call.userLocation, call.userPhone,        call.ansiEnabled,
            call.securityLevel, call.baudRate,     call.timeLimitMinutes, call.commPort};
}

// A call as the configuration step hands it to a reader. Location and phone hold a
// marker so that a format without them shows it leaves them alone.
DoorCall freshCall(std::string dropFilePath = "C:\\BBS\\") {
    DoorCall call;
    // The path has backslashes while readText registers its files under C:/BBS/, and MemoryFiles
    // compares directories exactly, so a file is found only if the reader asks with forward
    // slashes.
    call.dropFilePath = std::move(dropFilePath);
    call.userLocation = kKept;
    call.userPhone = kKept;
    return call;
}

std::string joinLines(const std::vector<std::string>& lines, std::string_view end = "\r\n") {
    std::string data;
    for (const auto& line : lines)
        data += line + std::string(end);
    return data;
}

// `lines` with line `n` (from 1) replaced.
std::vector<std::string> withLine(std::vector<std::string> lines, std::size_t n, std::string text) {
    // The list came in by value, so the shared sample stays as it was. at() throws for a line the
    // sample lacks, and for 0, where n - 1 wraps.
    lines.at(n - 1) = std::move(text);
    return lines;
}

// Lines the tests rely on: 1 port, 2 speed, 4 node, 10 name, 11 location, 12 phone, 15 security,
// 19 minutes, 20 ANSI.
const std::vector<std::string> kDoorSys = {"COM2:",
                                           "9600",
                                           "9600",
                                           "1",
                                           "9600",
                                           "Y",
                                           "N",
                                           "Y",
                                           "Y",
                                           "JOHN DOE",
                                           "SPRINGFIELD, IL",
                                           "555-123-4567",
                                           "555-000-0000",
                                           "SECRET",
                                           "50",
                                           "12",
                                           "07/03/25",
                                           "2640",
                                           "44",
                                           "GR"};
const std::vector<std::string> kDorinfoDef = {"ZENTAR BBS",      "JANE", "SYSOP", "COM2",
                                              "2400 BAUD,N,8,1", "0",    "JOHN",  "DOE",
                                              "SPRINGFIELD, IL", "1",    "50",    "44"};
const std::vector<std::string> kCallinfoBbs = {
    "JOHN DOE", "3", "SPRINGFIELD, IL", "50", "44", "COLOR", "a", "b", "c", "d", "e", "f", "g", "h",
    "i",        "j", "555-123-4567",    "k",  "l",  "m",     "n", "o", "p", "q", "r", "s", "t", "u",
    "COM2"};
const std::vector<std::string> kSfdoorsDat = {"1",  "JOHN DOE", "SECRET",   "JOHN", "2400", "2",
                                              "44", "120",      "C:\\SF\\", "TRUE", "50"};
const std::vector<std::string> kChainTxt = {
    "7",        "JD",   "JOHN DOE",     "",           "45",  "M",    "0",
    "07/03/25", "80",   "24",           "50",         "0",   "0",    "1",
    "1",        "2700", "C:\\GFILES\\", "C:\\DATA\\", "LOG", "2400", "2"};
const std::vector<std::string> kHalvikSys = {"1", "JOHN DOE", "SECRET", "50", "x", "Y",   "44",
                                             "a", "b",        "c",      "d",  "2", "2400"};

struct TextFormat {
    const char* file;
    Reader reader;
    const std::vector<std::string>* sample;
};
// EachTextFormatFillsItsFields pairs these rows with its expected results by index and loops to
// this table's size, so a format added or moved here needs the same change there.
const TextFormat kTextFormats[] = {
    {"DOOR.SYS", &readDoorSys, &kDoorSys},
    {"DORINFO1.DEF", &readDorinfoDef, &kDorinfoDef},
    {"CALLINFO.BBS", &readCallinfoBbs, &kCallinfoBbs},
    {"SFDOORS.DAT", &readSfdoorsDat, &kSfdoorsDat},
    {"CHAIN.TXT", &readChainTxt, &kChainTxt},
    {"HALVIK.SYS", &readHalvikSys, &kHalvikSys},
};

struct Outcome {
    std::optional<StartupError> error;
    DoorCall call;
};

Outcome readText(Reader reader, const char* file, const std::string& bytes) {
    // The source made from this object holds a pointer to it, so it has to outlive the reader's
    // call.
    MemoryFiles files;
    files.add(std::string("C:/BBS/") + file, bytes);
    DoorCall call = freshCall();
    auto error = reader(call, files.source());
    return {std::move(error), std::move(call)};
}

TEST(DropFiles, EachTextFormatFillsItsFields) {
    const std::string k(kKept);
    // Rows stand in the order of kTextFormats. A k means the format gives no such field and the
    // marker must survive.
    const Fields expected[] = {
        {"JOHN DOE", "SPRINGFIELD, IL", "555-123-4567", true, 50, 9600, 44, 2},
        {"JOHN DOE", "SPRINGFIELD, IL", k, true, 50, 2400, 44, 2},
        {"JOHN DOE", "SPRINGFIELD, IL", "555-123-4567", true, 50, 9600, 44, 2},
        {"JOHN DOE", k, k, true, 50, 2400, 44, 2},
        {"JOHN DOE", k, k, true, 50, 2400, 45, 2},
        {"JOHN DOE", k, k, true, 50, 2400, 44, 2},
    };
    for (std::size_t i = 0; i < std::size(kTextFormats); ++i) {
        const TextFormat& format = kTextFormats[i];
        for (const std::string_view end : {"\r\n", "\n", "\r"}) {
            const Outcome out =
                readText(format.reader, format.file, joinLines(*format.sample, end));
            EXPECT_EQ(out.error, std::nullopt) << format.file;
            EXPECT_EQ(fieldsOf(out.call), expected[i])
                << format.file << " with line end " << testing::PrintToString(std::string(end));
        }
    }
}

// Beside the caller's name, the handle and the node where a format gives them.
// A node that is not a number is no node, not a failed read: nothing else in
// the call depends on it.
TEST(DropFiles, HandlesAndNodesWhereTheFormatHasThem) {
    std::vector<std::string> longDoorSys = withLine(kDoorSys, 4, "3");
    longDoorSys.resize(52, "0");
    longDoorSys[35 - 1] = "The Sysop";
    longDoorSys[36 - 1] = "Zorro";
    const struct {
        const char* what;
        Reader reader;
        const char* file;
        std::vector<std::string> lines;
        const char* handle;
        std::int32_t node;
    } cases[] = {
        {"DOOR.SYS, short form", &readDoorSys, "DOOR.SYS", kDoorSys, "", 1},
        {"DOOR.SYS, long form", &readDoorSys, "DOOR.SYS", longDoorSys, "Zorro", 3},
        {"DOOR.SYS, a node that is no number", &readDoorSys, "DOOR.SYS",
         withLine(kDoorSys, 4, "one"), "", 0},
        {"CHAIN.TXT", &readChainTxt, "CHAIN.TXT", kChainTxt, "JD", 0},
        {"SFDOORS.DAT", &readSfdoorsDat, "SFDOORS.DAT", kSfdoorsDat, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome out = readText(c.reader, c.file, joinLines(c.lines));
        ASSERT_EQ(out.error, std::nullopt);
        EXPECT_EQ(out.call.userName, "JOHN DOE") << "the name stays the real name";
        EXPECT_EQ(out.call.userHandle, c.handle);
        EXPECT_EQ(out.call.nodeNumber, c.node);
    }
}

TEST(DropFiles, ShortFilesAreNoFailure) {
    // Cut after line 3, or empty: missing text lines are empty, missing numbers 0.
    for (const TextFormat& format : kTextFormats) {
        // In none of the formats do the first three lines hold the ANSI flag or the security
        // level, so the checks below see values from past the end.
        const std::vector<std::string> firstThree(format.sample->begin(),
                                                  format.sample->begin() + 3);
        // The last entry is a lone Ctrl-Z, which ends the data, so it must read like the empty
        // file.
        for (const std::string& bytes :
             {joinLines(firstThree), std::string{}, std::string("\x1A")}) {
            const Outcome out = readText(format.reader, format.file, bytes);
            EXPECT_EQ(out.error, std::nullopt) << format.file;
            EXPECT_FALSE(out.call.ansiEnabled) << format.file;
            EXPECT_EQ(out.call.securityLevel, 0) << format.file;
        }
    }
    const Outcome door = readText(&readDoorSys, "DOOR.SYS", "COM1\r\n14400\r\n");
    // Location and phone are empty here, not the marker: a missing text line is still written to
    // its field as an empty string.
    EXPECT_EQ(fieldsOf(door.call), (Fields{"", "", "", false, 0, 14400, 0, 1}));
}

struct EdgeCase {
    const char* what;
    Reader reader;
    const char* file;
    std::vector<std::string> lines;
    std::function<void(const DoorCall&)> check;
};

// Each case changes one or two lines of a good sample. Security 65586 is 65536 + 50, so its low 16
// bits give 50. CHAIN.TXT seconds are divided by 60 and rounded down: 3599 gives 59. 86400 is held
// at 32767 before the division, and 32767 / 60 gives 546.
TEST(DropFiles, FieldRulesAtTheirEdges) {
    const EdgeCase cases[] = {
        {"DOOR.SYS COM0 is local and line 2 is not looked at", &readDoorSys, "DOOR.SYS",
         withLine(withLine(kDoorSys, 1, "COM0:"), 2, "fast"),
         [](const DoorCall& c) {
             EXPECT_EQ(c.commPort, 0);
             EXPECT_EQ(c.baudRate, 0);
             EXPECT_EQ(c.userName, "JOHN DOE");
         }},
        {"DOOR.SYS COM1 without colon, as Linux BBSes write it", &readDoorSys, "DOOR.SYS",
         withLine(kDoorSys, 1, "COM1"), [](const DoorCall& c) { EXPECT_EQ(c.commPort, 1); }},
        {"DOOR.SYS line 1 shorter than four characters", &readDoorSys, "DOOR.SYS",
         withLine(kDoorSys, 1, "CO"),
         [](const DoorCall& c) {
             EXPECT_EQ(c.commPort, 0);
             EXPECT_EQ(c.baudRate, 0);
         }},
        {"DOOR.SYS NG", &readDoorSys, "DOOR.SYS", withLine(kDoorSys, 20, "NG"),
         [](const DoorCall& c) { EXPECT_FALSE(c.ansiEnabled); }},
        {"DOOR.SYS gr", &readDoorSys, "DOOR.SYS", withLine(kDoorSys, 20, "gr"),
         [](const DoorCall& c) { EXPECT_FALSE(c.ansiEnabled); }},
        {"DOOR.SYS GR and a blank", &readDoorSys, "DOOR.SYS", withLine(kDoorSys, 20, "GR "),
         [](const DoorCall& c) { EXPECT_FALSE(c.ansiEnabled); }},
        {"DOOR.SYS security beyond 16 bits keeps the low ones", &readDoorSys, "DOOR.SYS",
         withLine(kDoorSys, 15, "65586"),
         [](const DoorCall& c) { EXPECT_EQ(c.securityLevel, 50); }},
        {"DOOR.SYS name of 300 characters", &readDoorSys, "DOOR.SYS",
         withLine(kDoorSys, 10, std::string(300, 'N')),
         [](const DoorCall& c) {
             EXPECT_EQ(c.userName, std::string(255, 'N'));
             EXPECT_EQ(c.userLocation, "SPRINGFIELD, IL");
         }},
        {"DORINFO1.DEF 0 BAUD", &readDorinfoDef, "DORINFO1.DEF", withLine(kDorinfoDef, 5, "0 BAUD"),
         [](const DoorCall& c) { EXPECT_EQ(c.baudRate, 0); }},
        {"DORINFO1.DEF empty last name leaves a trailing blank", &readDorinfoDef, "DORINFO1.DEF",
         withLine(kDorinfoDef, 8, ""), [](const DoorCall& c) { EXPECT_EQ(c.userName, "JOHN "); }},
        {"DORINFO1.DEF 0 for no ANSI", &readDorinfoDef, "DORINFO1.DEF",
         withLine(kDorinfoDef, 10, "0"), [](const DoorCall& c) { EXPECT_FALSE(c.ansiEnabled); }},
        {"DORINFO1.DEF long first and last names make one ShortString", &readDorinfoDef,
         "DORINFO1.DEF",
         withLine(withLine(kDorinfoDef, 7, std::string(200, 'A')), 8, std::string(100, 'B')),
         [](const DoorCall& c) {
             // The cut comes after the joining: 200 + 1 blank + 54 = 255, so 46 of the Bs are
             // lost.
             EXPECT_EQ(c.userName, std::string(200, 'A') + " " + std::string(54, 'B'));
         }},
        {"CHAIN.TXT 3599 seconds", &readChainTxt, "CHAIN.TXT", withLine(kChainTxt, 16, "3599"),
         [](const DoorCall& c) { EXPECT_EQ(c.timeLimitMinutes, 59); }},
        {"CHAIN.TXT 60 seconds", &readChainTxt, "CHAIN.TXT", withLine(kChainTxt, 16, "60"),
         [](const DoorCall& c) { EXPECT_EQ(c.timeLimitMinutes, 1); }},
        {"CHAIN.TXT seconds with decimals", &readChainTxt, "CHAIN.TXT",
         withLine(kChainTxt, 16, "    2700.00"),
         [](const DoorCall& c) { EXPECT_EQ(c.timeLimitMinutes, 45); }},
        {"CHAIN.TXT more seconds than 16 bits hold", &readChainTxt, "CHAIN.TXT",
         withLine(kChainTxt, 16, "86400.00"),
         [](const DoorCall& c) { EXPECT_EQ(c.timeLimitMinutes, 546); }},
        {"CHAIN.TXT no ANSI", &readChainTxt, "CHAIN.TXT", withLine(kChainTxt, 14, "0"),
         [](const DoorCall& c) { EXPECT_FALSE(c.ansiEnabled); }},
        {"SFDOORS.DAT FALSE", &readSfdoorsDat, "SFDOORS.DAT", withLine(kSfdoorsDat, 10, "FALSE"),
         [](const DoorCall& c) { EXPECT_FALSE(c.ansiEnabled); }},
        {"HALVIK.SYS N", &readHalvikSys, "HALVIK.SYS", withLine(kHalvikSys, 6, "N"),
         [](const DoorCall& c) { EXPECT_FALSE(c.ansiEnabled); }},
        {"HALVIK.SYS speed 0 is local", &readHalvikSys, "HALVIK.SYS", withLine(kHalvikSys, 13, "0"),
         [](const DoorCall& c) { EXPECT_EQ(c.baudRate, 0); }},
    };
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome out = readText(c.reader, c.file, joinLines(c.lines));
        EXPECT_EQ(out.error, std::nullopt);
        c.check(out.call);
    }
}

// A time limit of 32768 minutes or more is the most the 16-bit field holds, not a
// wrap into the negative that would end the call as expired at once.
TEST(DropFiles, ATimeLimitBeyondTheFieldIsHeldAtItsLargest) {
    const std::vector<std::string> door32 = {"0",  "0",   "38400", "Some BBS", "1", "JOHN DOE",
                                             "jd", "255", "58",    "1",        "1"};
    const struct {
        Reader reader;
        const char* file;
        const std::vector<std::string>* sample;
        // Counted from 1, as withLine does. CHAIN.TXT has no row because its line holds seconds,
        // not minutes.
        std::size_t minutesLine;
    } formats[] = {
        {&readDoorSys, "DOOR.SYS", &kDoorSys, 19},
        {&readDorinfoDef, "DORINFO1.DEF", &kDorinfoDef, 12},
        {&readCallinfoBbs, "CALLINFO.BBS", &kCallinfoBbs, 5},
        {&readSfdoorsDat, "SFDOORS.DAT", &kSfdoorsDat, 7},
        {&readHalvikSys, "HALVIK.SYS", &kHalvikSys, 7},
        {&readDoor32Sys, "DOOR32.SYS", &door32, 9},
    };
    // Keeping the low 16 bits would turn 40000 into 40000 - 65536 = -25536, 65535 into -1 and
    // 65536 into 0, so these values tell holding from wrapping. A negative limit that fits passes
    // unchanged.
    const struct {
        const char* written;
        std::int16_t minutes;
    } values[] = {
        {"32767", 32767}, {"32768", 32767},      {"40000", 32767}, {"65535", 32767},
        {"65536", 32767}, {"2147483647", 32767}, {"-5", -5},       {"0", 0},
    };
    for (const auto& f : formats) {
        for (const auto& v : values) {
            SCOPED_TRACE(std::string(f.file) + " " + v.written);
            const Outcome out = readText(f.reader, f.file,
                                         joinLines(withLine(*f.sample, f.minutesLine, v.written)));
            EXPECT_EQ(out.error, std::nullopt);
            EXPECT_EQ(out.call.timeLimitMinutes, v.minutes);
            EXPECT_EQ(out.call.userName.substr(0, 4), "JOHN");
        }
    }
}

// Codes 0 to 4 pick a speed; other numbers give 0. Text that is no number counts as code 0 and so
// gives 2400, which includes "3 " with its trailing blank, while leading blanks are skipped.
TEST(DropFiles, CallinfoSpeedCodes) {
    struct Case {
        std::string code;
        std::int32_t baudRate;
    } cases[] = {{"0", 2400}, {"1", 300}, {"2", 1200}, {"3", 9600},   {"4", 19200}, {"5", 0},
                 {"7", 0},    {"-1", 0},  {"", 2400},  {"  3", 9600}, {"3 ", 2400}, {"fast", 2400}};
    for (const auto& c : cases) {
        const Outcome out = readText(&readCallinfoBbs, "CALLINFO.BBS",
                                     joinLines(withLine(kCallinfoBbs, 2, c.code)));
        EXPECT_EQ(out.error, std::nullopt);
        EXPECT_EQ(out.call.baudRate, c.baudRate) << '"' << c.code << '"';
    }
}

// A number runs to the next blank or line end. The sample's "2400 BAUD,N,8,1" therefore gives
// 2400, while "2400,N,8,1" is a single token that is no number.
TEST(DropFiles, DorinfoSpeedWithoutABlankAfterItIsAReadFailure) {
    const Outcome out = readText(&readDorinfoDef, "DORINFO1.DEF",
                                 joinLines(withLine(kDorinfoDef, 5, "2400,N,8,1")));
    // The message shows the path as the call holds it, with backslashes, not in the form used to
    // ask for the file.
    EXPECT_EQ(out.error,
              StartupError{std::string("■ ERROR reading from file: C:\\BBS\\DORINFO1.DEF"_cp437)});
}

TEST(DropFiles, AFailedReadLeavesTheCallAsItWas) {
    const Outcome out =
        readText(&readDoorSys, "DOOR.SYS", joinLines(withLine(kDoorSys, 19, "forty")));
    ASSERT_TRUE(out.error.has_value());
    const DoorCall untouched = freshCall();
    EXPECT_EQ(fieldsOf(out.call), fieldsOf(untouched));
}

TEST(DropFiles, AnEmptyNumberLineTakesTheNextLine) {
    // Numbers are read across line ends: with line 11 empty, DORINFO1.DEF's
    // security level comes from line 12 and the time limit from past the end.
    const Outcome out =
        readText(&readDorinfoDef, "DORINFO1.DEF", joinLines(withLine(kDorinfoDef, 11, "")));
    // Running out of data while looking for a number gives 0 and is no failure, unlike text that
    // is not a number.
    EXPECT_EQ(out.error, std::nullopt);
    EXPECT_EQ(out.call.securityLevel, 44);
    EXPECT_EQ(out.call.timeLimitMinutes, 0);
}

}  // namespace
}  // namespace zentar::door
