#include "door/door_config.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "door/drop_files_test_support.hpp"
#include "door/drop_files_text.hpp"
#include "platform/ascii.hpp"
#include "platform/cp437.hpp"
#include "support/text_helpers.hpp"
#include "support/text_lines.hpp"

namespace zentar::door {
namespace {

using namespace zentar::platform::literals;
using test_files::MemoryFiles;
using Outcome = DoorConfigResult::Outcome;
using Status = FileRead::Status;

const std::string kDoorSys =
    "COM1:\r\n2400\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\nJOHN DOE\r\nCITY\r\nPHONE\r\n13\r\n14\r\n"
    "50\r\n16\r\n17\r\n18\r\n44\r\nGR\r\n";

// Configuration files: those of tests/fixtures/door-config by name, those set here
// in memory, and names that fail to open or to read.
struct ConfigFiles {
    std::map<std::string, std::string> inMemory;
    // A name listed here fails even if inMemory holds it too, because files() looks here first.
    std::map<std::string, Status> failing;
    MemoryFiles dropFiles;
    // Names are matched exactly as inserted: "/sbbs/node3" and "/sbbs/node3/" are two different
    // entries.
    std::set<std::string> directories;  // names that are directories

    // The lambdas capture this, so the ConfigFiles must outlive the returned object and stay where
    // it is. In run() the returned object is a temporary that is gone when readDoorConfig has
    // returned.
    DoorConfigFiles files() const {
        return {[this](const std::string& name) {
                    // The order of the three lookups matters: a failure set by a test beats bytes
                    // in memory, and bytes in memory beat a fixture of the same name on disk.
                    if (auto f = failing.find(name); f != failing.end()) {
                        return FileRead{f->second, {}, 5};
                    }
                    if (auto m = inMemory.find(name); m != inMemory.end()) {
                        return FileRead::okBytes(m->second);
                    }
                    const auto path =
                        std::filesystem::path(ZENTAR_FIXTURES_DIR) / "door-config" / name;
                    // A directory or a missing path ends here as notFound, so readBytes is reached
                    // with regular files only.
                    if (!std::filesystem::is_regular_file(path))
                        return FileRead{Status::notFound, {}, 2};
                    return FileRead::okBytes(helpers::readBytes(path));
                },
                dropFiles.source(),
                [this](const std::string& name) { return directories.count(name) != 0; }};
    }
};

// Keeps what readDoorConfig returns next to what it writes through its DoorCall reference, since a
// failed run can still have filled part of the call.
struct ConfigRun {
    DoorConfigResult result;
    DoorCall call;
};

ConfigRun run(const ConfigFiles& config, const std::vector<std::string>& words,
              std::string_view dropPath = {}, NameChoice names = NameChoice::boardDefault) {
    ConfigRun r;
    r.result = readDoorConfig(words, config.files(), r.call, dropPath, names);
    return r;
}

// Compares with a default DoorCall rather than with zeros, so the check still holds if a default
// is not zero. It covers these seven fields; a change to another field, such as commPort, goes
// unnoticed here.
bool sameAsFresh(const DoorCall& c) {
    const DoorCall fresh;
    return c.userName == fresh.userName && c.dropFilePath == fresh.dropFilePath &&
           c.bbsName == fresh.bbsName && c.sysopName == fresh.sysopName &&
           c.lockedSpeed == fresh.lockedSpeed && c.baudRate == fresh.baudRate &&
           c.timeLimitMinutes == fresh.timeLimitMinutes;
}

TEST(DoorConfig, EveryFailureMessage) {
    ConfigFiles config;
    config.failing["Locked.CFG"] = Status::cannotOpen;
    // These bytes would parse up to the drop file, but the entry in failing wins, so the case
    // shows a read error and not a bad line.
    config.inMemory["disk-error.cfg"] = "GAP\r\nC:\\BBS\r\n";
    config.failing["disk-error.cfg"] = Status::readFailed;
    // The file exists, so the last case gets past "not found" and fails on the content: 100 blanks
    // give no usable PCBOARD.SYS.
    config.dropFiles.add("/var/bbs/node1/PCBOARD.SYS", std::string(100, ' '));
    struct Case {
        std::vector<std::string> words;
        std::string_view message;
        // False where the failure comes from the drop file: by then the configuration lines may
        // already be in the call. False means "not checked", not "must have changed".
        bool callUntouched;
    } cases[] = {
        {{}, "■ ERROR: Config file name not specified on command line!"_cp437, true},
        {{"missing.cfg"}, "■ ERROR: Unable to open file 'missing.cfg'!"_cp437, true},
        {{"Locked.CFG", "LOCAL"}, "■ ERROR: Unable to open file 'Locked.CFG'!"_cp437, true},
        {{"speed-fast.cfg"}, "■ Error in configuration file 'speed-fast.cfg'!"_cp437, true},
        {{"speed-fast.cfg", "LOCAL"},
         "■ Error in configuration file 'speed-fast.cfg'!"_cp437,
         true},
        {{"disk-error.cfg"}, "■ Error in configuration file 'disk-error.cfg'!"_cp437, true},
        {{"type-trailing-blank.cfg"},
         "■ Error in configuration--invalid BBS type 'GAP '!"_cp437,
         true},
        {{"type-unknown.cfg", "REMOTE"},
         "■ Error in configuration--invalid BBS type 'MAXIMUS'!"_cp437,
         true},
        {{"gap.cfg"}, "■ ERROR: C:\\BBS\\DOOR.SYS not found!"_cp437, false},
        // A Linux directory is named as the sysop wrote it.
        {{"pcb-linux.cfg"}, "■ ERROR reading from file: /var/bbs/node1/PCBOARD.SYS!"_cp437, false},
    };
    // Each case gets its own DoorCall from run(), so fields filled by one case cannot hide a fault
    // in the next.
    for (const auto& c : cases) {
        const std::string what = testing::PrintToString(c.words);
        const ConfigRun r = run(config, c.words);
        EXPECT_EQ(r.result.outcome, Outcome::failed) << what;
        // An ASSERT, because the next line dereferences the optional. It ends the whole test, so
        // the cases after it are not run.
        ASSERT_TRUE(r.result.failure.has_value()) << what;
        EXPECT_EQ(r.result.failure->message, c.message) << what;
        EXPECT_EQ(r.result.lockedSpeedLine, "") << what;
        if (c.callUntouched) {
            EXPECT_TRUE(sameAsFresh(r.call)) << what;
        }
    }
}

// The type GAP leads to DOOR.SYS. The call keeps the path in its DOS form with a closing
// backslash, while the drop-file source is asked for the same place with forward slashes, as
// "C:/BBS/DOOR.SYS".
TEST(DoorConfig, DropFileReadWithTheFiveLines) {
    ConfigFiles config;
    config.dropFiles.add("C:/BBS/DOOR.SYS", kDoorSys);
    const ConfigRun r = run(config, {"gap.cfg"});
    ASSERT_EQ(r.result.outcome, Outcome::dropFileRead);
    EXPECT_EQ(r.result.failure, std::nullopt);
    EXPECT_EQ(r.call.dropFilePath, "C:\\BBS\\");
    EXPECT_EQ(r.call.bbsName, "Zentar Test BBS");
    EXPECT_EQ(r.call.sysopName, "Jane Sysop");
    EXPECT_EQ(r.call.lockedSpeed, 0);
    EXPECT_EQ(r.result.lockedSpeedLine, "");
    EXPECT_EQ(r.call.userName, "JOHN DOE");
    EXPECT_EQ(r.call.baudRate, 2400);
    EXPECT_EQ(r.call.commPort, 1);
    EXPECT_EQ(r.call.firstName, "");  // the start-up sets it, after a local logon too
}

TEST(DoorConfig, LockedSpeedLowerCaseTypeAndPathEndingInABackslash) {
    ConfigFiles config;
    config.dropFiles.add("C:/BBS/DOOR.SYS", kDoorSys);
    const ConfigRun r = run(config, {"gap-lower-locked.cfg"});
    ASSERT_EQ(r.result.outcome, Outcome::dropFileRead);
    EXPECT_EQ(r.call.dropFilePath, "C:\\BBS\\");
    EXPECT_EQ(r.call.lockedSpeed, 19200);
    EXPECT_EQ(r.result.lockedSpeedLine, "■ Serial port locked at: 19200"_cp437);
    EXPECT_EQ(r.call.baudRate, 2400);  // the caller's speed stays the caller's
}

TEST(DoorConfig, MissingLinesAreEmptyOrZero) {
    ConfigFiles config;
    config.dropFiles.add("C:/BBS/DOOR.SYS", kDoorSys);
    const ConfigRun r = run(config, {"three-lines.cfg"});
    ASSERT_EQ(r.result.outcome, Outcome::dropFileRead);
    EXPECT_EQ(r.call.bbsName, "Zentar Test BBS");
    EXPECT_EQ(r.call.sysopName, "");
    EXPECT_EQ(r.call.lockedSpeed, 0);
}

TEST(DoorConfig, EmptyPathIsTheRootAndAnEmptyLine5IsNotLocked) {
    ConfigFiles config;
    config.dropFiles.add("/CHAIN.TXT", "1\n2\nJOHN DOE\n");
    const ConfigRun r = run(config, {"empty-path.cfg"});
    ASSERT_EQ(r.result.outcome, Outcome::dropFileRead);
    EXPECT_EQ(r.call.dropFilePath, "\\");
    // Compares the whole list, so one request and no second directory tried is part of the rule.
    EXPECT_EQ(config.dropFiles.asked(), std::vector<std::string>{"/CHAIN.TXT"});
    EXPECT_EQ(r.call.userName, "JOHN DOE");
    // Line 7 holds 50 (the game's turns a day); it must not become a port speed.
    EXPECT_EQ(r.call.lockedSpeed, 0);
    EXPECT_EQ(r.result.lockedSpeedLine, "");
}

TEST(DoorConfig, LocalLogonReadsNoDropFile) {
    for (const std::string word : {"LOCAL", "local", "Local"}) {
        ConfigFiles config;
        const ConfigRun r = run(config, {"type-unknown.cfg", word});
        ASSERT_EQ(r.result.outcome, Outcome::localLogonWanted) << word;
        EXPECT_EQ(r.result.failure, std::nullopt);
        EXPECT_TRUE(config.dropFiles.asked().empty()) << word;
        EXPECT_EQ(r.call.dropFilePath, "/bbs/node1");  // as read: no backslash added
        EXPECT_EQ(r.call.bbsName, "Zentar Test BBS");
        EXPECT_EQ(r.call.sysopName, "Jane Sysop");
        EXPECT_EQ(r.result.lockedSpeedLine, "");
        // No drop file supplies these values, so the expected ones are what a local caller plays
        // with: 60 minutes, security level 0, ANSI on, and speed and port 0.
        EXPECT_EQ(r.call.timeLimitMinutes, 60);
        EXPECT_EQ(r.call.securityLevel, 0);
        EXPECT_TRUE(r.call.ansiEnabled);
        EXPECT_EQ(r.call.baudRate, 0);
        EXPECT_EQ(r.call.commPort, 0);
    }
}

// No drop file is added, so each run fails, and the list of names asked for tells which reader was
// chosen. Several types are written in lower or mixed case to show that the choice ignores it.
TEST(DoorConfig, EachBbsTypeChoosesItsReader) {
    struct Case {
        std::string line1;
        std::string firstFileAsked;
    } cases[] = {
        {"GAP", "C:/BBS/DOOR.SYS"},    {"pcb", "C:/BBS/PCBOARD.SYS"},
        {"Sf", "C:/BBS/SFDOORS.DAT"},  {"RBBS", "C:/BBS/DORINFO1.DEF"},
        {"wc", "C:/BBS/CALLINFO.BBS"}, {"HALVIK", "C:/BBS/HALVIK.SYS"},
        {"wwiv", "C:/BBS/CHAIN.TXT"},  {"door32", "C:/BBS/DOOR32.SYS"},
    };
    for (const auto& c : cases) {
        ConfigFiles config;
        config.inMemory["x.cfg"] = c.line1 + "\r\nC:\\BBS\r\n";
        const ConfigRun r = run(config, {"x.cfg"});
        EXPECT_EQ(r.result.outcome, Outcome::failed) << c.line1;  // no drop file there
        // Guards front(), which is undefined on an empty vector.
        ASSERT_FALSE(config.dropFiles.asked().empty()) << c.line1;
        EXPECT_EQ(config.dropFiles.asked().front(), c.firstFileAsked) << c.line1;
    }
    // A type must match as a whole word: a longer word, an empty one and one with a leading blank
    // all give a null pointer, which callers must test before use.
    EXPECT_EQ(findBbsType("GAPX"), nullptr);
    EXPECT_EQ(findBbsType(""), nullptr);
    EXPECT_EQ(findBbsType(" GAP"), nullptr);
}

// A drop file that names no caller (empty, cut before the name, blanks or garbage
// where the name belongs) ends the start-up with the reader's own read message;
// the caller's fields are not taken from it.
TEST(DoorConfig, ADropFileWithoutACallersNameIsAStartUpFailure) {
    std::string blankPcbName(128, ' ');  // user record 1, a name of blanks only
    // Two bytes, low byte first, make record number 1. Left as blanks they would read as 0x2020,
    // that is 8224.
    blankPcbName[23] = 1;
    blankPcbName[24] = 0;
    // The expected texts differ from reader to reader, in the words "Could not read" as well as in
    // the closing exclamation mark, so they are written out for each row instead of being built
    // from the file name.
    const struct {
        const char* type;
        const char* file;
        // A std::string and not a char pointer, because blankPcbName has a zero byte at index 24
        // that would cut a C string short.
        std::string bytes;
        std::string_view message;
    } cases[] = {
        {"GAP", "DOOR.SYS", "", "■ ERROR: Could not read from file: C:\\BBS\\DOOR.SYS"_cp437},
        {"GAP", "DOOR.SYS", "COM1:\r\n2400\r\n",
         "■ ERROR: Could not read from file: C:\\BBS\\DOOR.SYS"_cp437},
        {"GAP", "DOOR.SYS", "COM0:\r\n\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n   \r\n",
         "■ ERROR: Could not read from file: C:\\BBS\\DOOR.SYS"_cp437},
        {"RBBS", "DORINFO1.DEF", "", "■ ERROR reading from file: C:\\BBS\\DORINFO1.DEF"_cp437},
        {"WC", "CALLINFO.BBS", "\x1a garbage",
         "■ ERROR reading from file: C:\\BBS\\CALLINFO.BBS!"_cp437},
        {"SF", "SFDOORS.DAT", "1\r\n\r\n",
         "■ ERROR reading from file: C:\\BBS\\SFDOORS.DAT!"_cp437},
        {"WWIV", "CHAIN.TXT", "", "■ ERROR reading from file: C:\\BBS\\CHAIN.TXT!"_cp437},
        {"DOOR32", "DOOR32.SYS", "0\r\n0\r\n38400\r\nSome BBS\r\n1\r\n\r\n",
         "■ ERROR reading from file: C:\\BBS\\DOOR32.SYS!"_cp437},
        {"HALVIK", "HALVIK.SYS", "", "■ ERROR reading from file: C:\\BBS\\HALVIK.SYS!"_cp437},
        {"PCB", "PCBOARD.SYS", blankPcbName,
         "■ ERROR reading from file: C:\\BBS\\PCBOARD.SYS!"_cp437},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + testing::PrintToString(c.bytes));
        ConfigFiles config;
        config.inMemory["x.cfg"] = std::string(c.type) + "\r\nC:\\BBS\r\nBoard\r\nSysop\r\n0\r\n";
        config.dropFiles.add(std::string("C:/BBS/") + c.file, c.bytes);
        std::string users(400, ' ');
        // The USERS file stands beside the drop file in each row. For the PCB row this means the
        // user record is there to be looked up, and the expected message still blames PCBOARD.SYS.
        config.dropFiles.add("C:/BBS/USERS", users);
        const ConfigRun r = run(config, {"x.cfg"});
        EXPECT_EQ(r.result.outcome, Outcome::failed);
        ASSERT_TRUE(r.result.failure.has_value());
        EXPECT_EQ(r.result.failure->message, std::string(c.message));
        // The failure must leave the caller's fields at their defaults, yet the board name from
        // the configuration file stays: the two sources are applied one after the other.
        EXPECT_EQ(r.call.userName, "");
        EXPECT_EQ(r.call.timeLimitMinutes, DoorCall{}.timeLimitMinutes);
        EXPECT_EQ(r.call.bbsName, "Board");
    }
    // A name is all it takes.
    ConfigFiles config;
    config.inMemory["x.cfg"] = "GAP\r\nC:\\BBS\r\n";
    config.dropFiles.add("C:/BBS/DOOR.SYS", kDoorSys);
    EXPECT_EQ(run(config, {"x.cfg"}).result.outcome, Outcome::dropFileRead);
}

TEST(DoorConfig, LinesOneToFourAreTakenWhole) {
    ConfigFiles config;
    config.inMemory["x.cfg"] = "GAP\r\n  C:\\BBS  \r\n  Padded BBS  \r\n" + std::string(300, 'S') +
                               "\r\n  9600  anything\r\n";
    config.dropFiles.add("C:/BBS/DOOR.SYS", kDoorSys);
    // LOCAL keeps the path exactly as read; a start-up that goes on to a drop file would add the
    // backslash.
    const ConfigRun r = run(config, {"x.cfg", "LOCAL"});
    ASSERT_EQ(r.result.outcome, Outcome::localLogonWanted);
    EXPECT_EQ(r.call.dropFilePath, "  C:\\BBS  ");
    EXPECT_EQ(r.call.bbsName, "  Padded BBS  ");
    EXPECT_EQ(r.call.sysopName, std::string(255, 'S'));
    EXPECT_EQ(r.call.lockedSpeed, 9600);
}

TEST(DoorConfig, BinaryOrRandomConfigurationFilesFailCleanly) {
    ConfigFiles config;
    // A binary file named as the configuration file.
    const ConfigRun binary = run(config, {"../drop-files/PCBOARD.SYS"});
    EXPECT_EQ(binary.result.outcome, Outcome::failed);
    ASSERT_TRUE(binary.result.failure.has_value());
    // Its first line, up to the first LF byte, is taken for the BBS type.
    const std::string line1 = support::textLine(test_files::fixture("drop-files/PCBOARD.SYS"), 1);
    // Pins the length of the fixture's first line, so that a changed fixture fails here and not in
    // the longer comparison below.
    EXPECT_EQ(line1.size(), 62u);
    // The type is shown in upper case, so the expected text passes through upperAscii too. Bytes
    // that are not ASCII letters must come through unchanged.
    EXPECT_EQ(binary.result.failure->message,
              std::string("■ Error in configuration--invalid BBS type '"_cp437) +
                  platform::upperAscii(line1) + "'!");

    // A fixed seed gives the same 300 files on each run, as the standard defines the sequence of
    // mt19937. Lengths run from 0 to 599, and a failing round can be repeated from its number.
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        std::string bytes(random() % 600, '\0');
        for (char& b : bytes)
            b = static_cast<char>(random() & 0xFF);
        config.inMemory["random.cfg"] = bytes;
        const ConfigRun r = run(config, {"random.cfg"});
        EXPECT_EQ(r.result.outcome, Outcome::failed) << round;
        EXPECT_TRUE(r.result.failure.has_value()) << round;
    }

    // Ten mebibytes without a line end: the type is cut at 255 characters, so the message stays
    // short however long the line is.
    config.inMemory["huge.cfg"] = std::string(10 * 1024 * 1024, 'G') + "\r\nC:\\BBS\r\n";
    const ConfigRun huge = run(config, {"huge.cfg"});
    ASSERT_TRUE(huge.result.failure.has_value());
    EXPECT_EQ(huge.result.failure->message,
              std::string("■ Error in configuration--invalid BBS type '"_cp437) +
                  std::string(255, 'G') + "'!");
}

// The first name is what stands before the first blank. A leading blank therefore gives an empty
// name, and a name without a blank is taken whole.
TEST(DoorConfig, FirstName) {
    struct Case {
        std::string userName;
        std::string firstName;
    } cases[] = {{"JOHN PAUL DOE", "JOHN"},
                 {"CHER", "CHER"},
                 {" JOHN", ""},
                 {"", ""},
                 {"JOHN  DOE", "JOHN"}};
    for (const auto& c : cases) {
        EXPECT_EQ(firstName(c.userName), c.firstName) << '"' << c.userName << '"';
    }
}

// Both speeds are above 32767 and the second is above 65535, so a 16-bit number would print them
// wrong.
TEST(DoorConfig, LockedSpeedLine) {
    EXPECT_EQ(lockedSpeedLine(38400), "■ Serial port locked at: 38400"_cp437);
    EXPECT_EQ(lockedSpeedLine(115200), "■ Serial port locked at: 115200"_cp437);
}

TEST(DoorConfig, DropOptionNamesTheDirectoryOrTheDropFileItself) {
    // One configuration file for every node; line 2 names a directory no node uses.
    const std::string door32 = "2\n7\n38400\nSynchronet\n1\nJohn Doe\nJD\n50\n44\n1\n3\n";
    const struct {
        const char* what;
        const char* dropPath;
        const char* fileOnDisk;  // in the drop-file source
        // Decides how dropPath is understood. Without it, the path must end in the name of the
        // drop file that the BBS type reads, in any letter case, or the start-up is refused.
        bool isDirectory;
        Outcome outcome;
        const char* dropFilePath;
        const char* message;  // the failure's, after "■ ERROR: "
    } cases[] = {
        {"a directory", "/sbbs/node3", "/sbbs/node3/DOOR32.SYS", true, Outcome::dropFileRead,
         "/sbbs/node3\\", ""},
        {"a directory ending in a slash, a lower-case file", "/sbbs/node3/",
         "/sbbs/node3/door32.sys", true, Outcome::dropFileRead, "/sbbs/node3/\\", ""},
        {"the file itself", "/sbbs/node3/DOOR32.SYS", "/sbbs/node3/DOOR32.SYS", false,
         Outcome::dropFileRead, "/sbbs/node3/\\", ""},
        {"the file itself in another letter case", "/sbbs/node3/door32.sys",
         "/sbbs/node3/Door32.Sys", false, Outcome::dropFileRead, "/sbbs/node3/\\", ""},
        {"a file name without a directory", "door32.sys", "./DOOR32.SYS", false,
         Outcome::dropFileRead, ".\\", ""},
        {"a directory without the drop file", "/sbbs/node4", "/sbbs/node3/DOOR32.SYS", true,
         Outcome::failed, "", "/sbbs/node4/DOOR32.SYS not found!"},
        {"another BBS type's file", "/sbbs/node3/DOOR.SYS", "/sbbs/node3/DOOR.SYS", false,
         Outcome::failed, "", "--drop names DOOR.SYS, but BBS type DOOR32 reads DOOR32.SYS!"},
        {"a directory not made yet", "/sbbs/node9", "/sbbs/node3/DOOR32.SYS", false,
         Outcome::failed, "", "--drop names /sbbs/node9, but there is no such directory!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ConfigFiles config;
        config.inMemory["all.cfg"] = "DOOR32\r\n/nowhere\r\nThe BBS\r\nThe Sysop\r\n0\r\n";
        config.dropFiles.add(c.fileOnDisk, door32);
        if (c.isDirectory) config.directories.insert(c.dropPath);
        const ConfigRun r = run(config, {"all.cfg"}, c.dropPath);
        ASSERT_EQ(r.result.outcome, c.outcome);
        if (c.outcome == Outcome::failed) {
            ASSERT_TRUE(r.result.failure.has_value());
            // The prefix is added here because it needs the CP437 conversion, while the rest of
            // each message is plain ASCII.
            EXPECT_EQ(r.result.failure->message, std::string("■ ERROR: "_cp437) + c.message);
            continue;
        }
        EXPECT_EQ(r.call.dropFilePath, c.dropFilePath);
        EXPECT_EQ(r.call.userName, "JD");
    }
}

// The name in use: the handle of DOOR32.SYS unless real names are asked for, the
// real name of the older drop files unless the handle is asked for and the file
// has one. A blank handle gives the real name rather than a nameless caller.
TEST(DoorConfig, NamesAreTheHandleOrTheRealNameAsChosen) {
    const std::string door32 = "0\n0\n0\nBBS\n1\nZorro Sysop\nZorro\n50\n44\n1\n3\n";
    const std::string door32Blank = "0\n0\n0\nBBS\n1\nZorro Sysop\n   \n50\n44\n1\n3\n";
    // kDoorSys holds the short form's 20 lines; the long form goes on to line 36,
    // the alias.
    std::string longDoorSys = kDoorSys;
    for (int line = 21; line < 36; ++line)
        longDoorSys += "0\r\n";
    longDoorSys += "Zorro\r\n";
    const struct {
        const char* what;
        const char* type;
        const char* file;
        std::string bytes;
        NameChoice names;
        // Serves two purposes: when fails is true it holds the expected message instead of a name.
        const char* userName;  // or the failure's message after "■ ERROR: "
        bool fails;
    } cases[] = {
        {"DOOR32.SYS", "DOOR32", "DOOR32.SYS", door32, NameChoice::boardDefault, "Zorro", false},
        {"DOOR32.SYS, real names", "DOOR32", "DOOR32.SYS", door32, NameChoice::real, "Zorro Sysop",
         false},
        {"DOOR32.SYS, handles", "DOOR32", "DOOR32.SYS", door32, NameChoice::handle, "Zorro", false},
        {"DOOR32.SYS, a blank handle", "DOOR32", "DOOR32.SYS", door32Blank,
         NameChoice::boardDefault, "Zorro Sysop", false},
        {"DOOR.SYS", "GAP", "DOOR.SYS", longDoorSys, NameChoice::boardDefault, "JOHN DOE", false},
        {"DOOR.SYS, handles", "GAP", "DOOR.SYS", longDoorSys, NameChoice::handle, "Zorro", false},
        {"DOOR.SYS of the short form, handles", "GAP", "DOOR.SYS", kDoorSys, NameChoice::handle,
         "JOHN DOE", false},
        {"SFDOORS.DAT has no handle", "SF", "SFDOORS.DAT", "1\nJOHN DOE\n", NameChoice::handle,
         "--names=handle, but SFDOORS.DAT has no handle!", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ConfigFiles config;
        config.inMemory["all.cfg"] =
            std::string(c.type) + "\r\n/bbs/node3\r\nBBS\r\nZorro\r\n0\r\n";
        config.dropFiles.add(std::string("/bbs/node3/") + c.file, c.bytes);
        const ConfigRun r = run(config, {"all.cfg"}, {}, c.names);
        if (c.fails) {
            ASSERT_TRUE(r.result.failure.has_value());
            EXPECT_EQ(r.result.failure->message, std::string("■ ERROR: "_cp437) + c.userName);
            // The refusal depends on the BBS type and the option alone, so it must come before the
            // drop file is opened.
            EXPECT_TRUE(config.dropFiles.asked().empty()) << "refused before the drop file";
            continue;
        }
        ASSERT_EQ(r.result.outcome, Outcome::dropFileRead);
        EXPECT_EQ(r.call.userName, c.userName);
    }
}

TEST(DoorConfig, DropOptionAlsoPlacesALocalCall) {
    ConfigFiles config;
    config.inMemory["all.cfg"] = "GAP\r\n/nowhere\r\nThe BBS\r\nThe Sysop\r\n0\r\n";
    // Needed even for a local call, because --drop is refused when it names neither a directory
    // nor the drop file.
    config.directories.insert("/bbs/node2");
    const ConfigRun r = run(config, {"all.cfg", "local"}, "/bbs/node2");
    EXPECT_EQ(r.result.outcome, Outcome::localLogonWanted);
    EXPECT_EQ(r.call.dropFilePath, "/bbs/node2") << "the time bank is looked for there";
    EXPECT_TRUE(config.dropFiles.asked().empty());
}

}  // namespace
}  // namespace zentar::door
