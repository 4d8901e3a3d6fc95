// DOOR32.SYS as today's BBSes write it, and the line the start-up chooses from it.

#include <gtest/gtest.h>

#include <string>

#include "door/drop_files.hpp"
#include "door/drop_files_test_support.hpp"
#include "door/handed_over_line.hpp"
#include "platform/cp437.hpp"

namespace zentar::door {
namespace {

using namespace zentar::platform::literals;
using test_files::MemoryFiles;

// One row pairs the raw bytes of a file with the record the reader must make of them. By position
// the lines are comm type, handle, speed, BBS name, record number, real name, alias, security
// level, minutes, emulation and node.
struct Door32Case {
    const char* writer;
    // Rows spell the name in three letter cases, and each must be found, so the lookup cannot
    // depend on case.
    const char* fileName;  // as the BBS names it
    std::string bytes;
    // The call record.
    const char* userName;
    std::int16_t securityLevel;
    // Taken as the file gives it, with no clamping: 0 stays 0 and 2640 stays 2640. A file that
    // ends before this line gives 0 as well.
    std::int16_t timeLimitMinutes;
    // Emulation 0 gives false, while 1 and also 4 give true; a file that ends before the emulation
    // line gives false.
    bool ansiEnabled;
    // The speed of the call, not of the file: 0 when the comm type is 0, otherwise equal to
    // `speed`. A file starting 0, -1, 38400 gives 0 here and 38400 below.
    std::int32_t baudRate;
    // What the file says of the line.
    std::int32_t commType;
    // Kept even where it is -1 or stands beside comm type 0. The reader only records it; whether
    // it can be used is decided later by chooseHandedOverLine.
    std::int32_t handle;
    // A speed of 0 or an absent speed line becomes kDoor32RemoteSpeed, so a remote call never ends
    // up with baud rate 0, which is what a local call has.
    std::int32_t speed;
};

// The rows mix LF, CRLF and bare CR line ends, and all three must split alike. Lines absent at the
// end are no error: six lines still give the name, and an empty file reads as a local call.
const Door32Case kWriters[] = {
    {"the format's own sample, a local call", "DOOR32.SYS",
     "0\r\n0\r\n38400\r\nMystic 1.07\r\n1\r\nJames Coyle\r\ng00r00\r\n255\r\n58\r\n1\r\n1\r\n",
     "James Coyle", 255, 58, true, 0, 0, 0, 38400},
    {"Synchronet, socket I/O", "DOOR32.SYS",
     "2\n7\n38400\nSynchronet BBS 3.20\n12\nJohn Doe\nJD\n50\n44\n1\n3\n", "John Doe", 50, 44, true,
     38400, 2, 7, 38400},
    {"Synchronet, standard I/O", "DOOR32.SYS",
     "0\n-1\n38400\nSynchronet BBS 3.20\n12\nJohn Doe\nJD\n50\n44\n1\n3\n", "John Doe", 50, 44,
     true, 0, 0, -1, 38400},
    {"Mystic on Unix, the pseudo-terminal on descriptor 0", "door32.sys",
     "2\n0\n115200\nMystic 1.10\n3\nAnn Lee\nannie\n20\n30\n1\n2\n", "Ann Lee", 20, 30, true,
     115200, 2, 0, 115200},
    {"ENiGMA, a constant time and no handle", "door32.sys",
     "2\r\n-1\r\n57600\r\nENiGMA-BBS\r\n1\r\nAnn Lee\r\nannie\r\n10\r\n546\r\n1\r\n1\r\n",
     "Ann Lee", 10, 546, true, 57600, 2, -1, 57600},
    {"Magicka, the socket even when it pumps standard I/O", "door32.sys",
     "2\r\n9\r\n38400\r\nMagicka BBS\r\n4\r\nBo Ek\r\nbo\r\n10\r\n59\r\n1\r\n4\r\n", "Bo Ek", 10,
     59, true, 38400, 2, 9, 38400},
    {"WWIV on Linux, comm type 0 with the socket beside it", "door32.sys",
     "0\n12\n38400\nWWIV 5.8\n1\nJohn Doe\nJD\n50\n2640\n1\n1\n", "John Doe", 50, 2640, true, 0, 0,
     12, 38400},
    {"Envy, comm type 0 with the socket beside it and a constant time", "door32.sys",
     "0\r\n5\r\n38400\r\nEnvy\r\n2\r\nBo Ek\r\nbo\r\n10\r\n255\r\n1\r\n2\r\n", "Bo Ek", 10, 255,
     true, 0, 0, 5, 38400},
    {"an ASCII caller, minutes 0, no speed", "DOOR32.SYS",
     "2\r\n5\r\n0\r\nSome BBS\r\n1\r\nJo Bloggs\r\njo\r\n5\r\n0\r\n0\r\n1\r\n", "Jo Bloggs", 5, 0,
     false, kDoor32RemoteSpeed, 2, 5, kDoor32RemoteSpeed},
    {"emulation 4 (most graphics) falls back to ANSI, CR line ends", "Door32.Sys",
     "2\r5\r19200\rSome BBS\r1\rJo Bloggs\rjo\r5\r15\r4\r1\r", "Jo Bloggs", 5, 15, true, 19200, 2,
     5, 19200},
    {"a short file: six lines", "DOOR32.SYS", "2\n5\n38400\nSome BBS\n1\nJo Bloggs\n", "Jo Bloggs",
     0, 0, false, 38400, 2, 5, 38400},
    {"an empty file", "DOOR32.SYS", "", "", 0, 0, false, 0, 0, 0, kDoor32RemoteSpeed},
};

TEST(Door32Sys, EachWritersFileGivesItsCallRecord) {
    for (const Door32Case& c : kWriters) {
        SCOPED_TRACE(c.writer);
        MemoryFiles files;
        files.add(std::string("/sbbs/node1/") + c.fileName, c.bytes);
        DoorCall call;
        // The directory carries a trailing backslash, which becomes the slash before the file
        // name, so this matches the path added above.
        call.dropFilePath = "/sbbs/node1\\";
        call.commPort = 3;  // the format has none: it must not stay
        ASSERT_EQ(readDoor32Sys(call, files.source()), std::nullopt);
        EXPECT_EQ(call.userName, c.userName) << "the reader gives the real name";
        EXPECT_EQ(call.securityLevel, c.securityLevel);
        EXPECT_EQ(call.timeLimitMinutes, c.timeLimitMinutes);
        EXPECT_EQ(call.ansiEnabled, c.ansiEnabled);
        EXPECT_EQ(call.baudRate, c.baudRate);
        EXPECT_EQ(call.commPort, 0);
        EXPECT_EQ(call.userLocation, "");
        // Has to be an ASSERT: the lines below dereference the optional.
        ASSERT_TRUE(call.handedOverLine.has_value());
        EXPECT_EQ(call.handedOverLine->commType, c.commType);
        EXPECT_EQ(call.handedOverLine->handle, c.handle);
        EXPECT_EQ(call.handedOverLine->speed, c.speed);
    }
}

TEST(Door32Sys, TheHandleAndTheNodeAreReadBesideTheName) {
    const struct {
        const char* what;
        std::string bytes;
        const char* handle;
        std::int32_t node;
    } cases[] = {
        {"both there", "2\n7\n38400\nSynchronet\n12\nZorro Sysop\nZorro\n50\n44\n1\n3\n", "Zorro",
         3},
        {"a file that ends after the name", "2\n7\n38400\nSynchronet\n12\nZorro Sysop\n", "", 0},
        {"a node that is no number", "0\n0\n0\nBBS\n1\nZorro Sysop\nZorro\n5\n9\n1\nlocal\n",
         "Zorro", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryFiles files;
        files.add("/sbbs/node1/DOOR32.SYS", c.bytes);
        DoorCall call;
        call.dropFilePath = "/sbbs/node1\\";
        ASSERT_EQ(readDoor32Sys(call, files.source()), std::nullopt);
        EXPECT_EQ(call.userName, "Zorro Sysop");
        EXPECT_EQ(call.userHandle, c.handle);
        EXPECT_EQ(call.nodeNumber, c.node);
    }
}

TEST(Door32Sys, ItsFailuresFollowThePatternOfTheOtherFormats) {
    const std::string path = "/sbbs/node1/DOOR32.SYS";
    const struct {
        const char* what;
        std::string bytes;  // empty with `status`: the read fails that way
        FileRead::Status status;
        // A number that cannot be parsed gives the same message as a disk error. The literals are
        // views, so each is wrapped in std::string before the path can be appended.
        std::string message;
    } cases[] = {
        {"missing", "", FileRead::Status::notFound,
         std::string("■ ERROR: "_cp437) + path + " not found!"},
        {"unopenable", "", FileRead::Status::cannotOpen,
         std::string("■ ERROR opening file:  "_cp437) + path + "!"},
        {"a disk error", "", FileRead::Status::readFailed,
         std::string("■ ERROR reading from file: "_cp437) + path + "!"},
        {"minutes in words", "2\n5\n38400\nX\n1\nJo\njo\n5\nforty\n1\n1\n", FileRead::Status::ok,
         std::string("■ ERROR reading from file: "_cp437) + path + "!"},
        {"a comm type that is no number", "telnet\n5\n38400\nX\n1\nJo\njo\n5\n40\n1\n1\n",
         FileRead::Status::ok, std::string("■ ERROR reading from file: "_cp437) + path + "!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryFiles files;
        // A notFound row adds nothing at all, so the answer comes from a source that does not hold
        // the file.
        if (c.status == FileRead::Status::ok) {
            files.add("/sbbs/node1/DOOR32.SYS", c.bytes);
        } else if (c.status != FileRead::Status::notFound) {
            files.fail("/sbbs/node1/DOOR32.SYS", c.status);
        }
        DoorCall call;
        call.dropFilePath = "/sbbs/node1\\";
        call.userName = "(before)";
        const auto error = readDoor32Sys(call, files.source());
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->message, c.message);
        EXPECT_EQ(call.userName, "(before)") << "a failed read leaves the call as it was";
        // Holds even where comm type, handle and speed were all good, as in the "forty" row: 2, 5,
        // 38400.
        EXPECT_FALSE(call.handedOverLine.has_value());
    }
}

// Comm type 0 is a local call unless a line is named; type 2 needs a handle that is a socket;
// other types need a named line. A named line wins over the file's handle, but the speed still
// comes from the file.
TEST(Door32Sys, TheLineComesFromTheCommandLineOrAHandleThatIsReallyASocket) {
    // From a view in two steps: clang 14 crashes on a const string initialised
    // straight from a CP437 literal, when it tries it as a constant expression.
    const std::string_view startText = "■ ERROR: DOOR32.SYS "_cp437;
    const std::string start(startText);
    const struct {
        const char* what;
        HandedOverLine line;
        bool lineGiven;
        // "fd:N" only when the file's own handle is chosen. It is empty for a local call, for a
        // named line and for a refusal, so the other two results tell these apart.
        std::string where;
        // Not compared in rows with a refusal; their 0 is only a filler.
        std::int32_t baudRate;
        std::string refusal;  // empty: none
    } cases[] = {
        {"a local call", {0, 0, 38400}, false, "", 0, ""},
        {"a local call with the line named: a caller after all",
         {0, -1, 38400},
         true,
         "",
         38400,
         ""},
        {"a socket", {2, 7, 57600}, false, "fd:7", 57600, ""},
        {"a socket, and another line named", {2, 7, 57600}, true, "", 57600, ""},
        {"a handle that is no socket",
         {2, 0, 38400},
         false,
         "",
         0,
         start + "handle 0 is no socket: give --line=stdio or --line=fd:N!"},
        {"no handle",
         {2, -1, 38400},
         false,
         "",
         0,
         start + "handle -1 is no socket: give --line=stdio or --line=fd:N!"},
        {"a serial handle",
         {1, 3, 9600},
         false,
         "",
         0,
         start + "names a serial port: give --line=DEV!"},
        {"a serial handle with the device named", {1, 3, 9600}, true, "", 9600, ""},
        {"a comm type of no kind",
         {5, 7, 9600},
         false,
         "",
         0,
         start + "has comm type 5: give --line=stdio, --line=fd:N or --line=DEV!"},
    };
    // Stands in for the real descriptor check, so no socket has to be open. Only 7 passes, yet the
    // row with comm type 5 and handle 7 is still refused: a good socket does not make up for an
    // unknown type.
    auto isSocket = [](int fd) { return fd == 7; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const HandedOverChoice choice = chooseHandedOverLine(c.line, c.lineGiven, isSocket);
        EXPECT_EQ(choice.where, c.where);
        // An absent refusal compares as "", which is how the table writes "none".
        EXPECT_EQ(choice.refusal.value_or(""), c.refusal);
        if (c.refusal.empty()) {
            EXPECT_EQ(choice.baudRate, c.baudRate);
        }
    }
}

}  // namespace
}  // namespace zentar::door
