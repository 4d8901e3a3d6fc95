// The start-up and the exit routine in process: the failure messages as the
// console shows them, the local logon, the files read from disk, and the screen
// every ending leaves.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "door/door.hpp"
#include "door/door_files.hpp"
#include "door/door_startup.hpp"
#include "door/door_test_support.hpp"
#include "door/drop_files_test_support.hpp"
#include "door/text_attribute.hpp"
#include "helpers/command_line.hpp"
#include "helpers/file_bytes.hpp"
#include "helpers/lock_faults.hpp"
#include "helpers/remote_call.hpp"
#include "helpers/temp_dir.hpp"
#include "platform/cp437.hpp"
#include "platform/process.hpp"
#include "platform/system_calls.hpp"
#include "testing/memory_line.hpp"
#include "testing/typed_keys.hpp"

namespace zentar::door {
namespace {

using namespace test_door;
using namespace zentar::platform::literals;

const std::string kDoorSys =
    "COM1:\r\n2400\r\n8\r\n1\r\nN\r\nY\r\nY\r\nY\r\nY\r\nJOHN Q DOE\r\nCITY\r\nPHONE\r\n"
    "PHONE2\r\nPASS\r\n50\r\n16\r\n17\r\n18\r\n44\r\nGR\r\n";

// Two connected sockets: the door's end of a caller's line and the caller's.
struct Socketpair {
    // Both ends stay -1 if socketpair fails. Closing -1 does nothing but return an error, so the
    // destructor needs no test for it.
    int door = -1;
    int caller = -1;
    Socketpair() {
        int sv[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sv) == 0) {
            door = sv[0];
            caller = sv[1];
        }
    }
    // Closes the two original descriptors. The copy made by lineOption is not among them, so each
    // option string should be handed to one line, which then closes that copy.
    ~Socketpair() {
        ::close(door);
        ::close(caller);
    }
    // "fd:N" for a copy of the door's end: the line owns and closes its copy.
    std::string lineOption() const { return "fd:" + std::to_string(::dup(door)); }
};

// A door on the test fixture that counts its bells. The bell callback captures this, so a
// StartedDoor must stay where it was built.
struct StartedDoor : DoorFixture {
    int bells = 0;
    StartedDoor() {
        door.console.window.onBell = [this] { ++bells; };
    }
    // Runs the start-up with `words` on the files of `dir`.
    int start(std::vector<std::string> words, const DoorConfigFiles& files) {
        door.commandLine.words = std::move(words);
        return helpers::exitCodeOf([&] { initDoorCall(door, files); });
    }
    // Looks at one row at a time, so a text that runs over the end of a row is not found. Tests of
    // longer messages join the rows first.
    bool shows(const std::string& text) const {
        for (int row = 1; row <= 25; ++row) {
            if (rowText(door.console.video, row).find(text) != std::string::npos) return true;
        }
        return false;
    }
};

TEST(DoorStartup, EveryFailureRingsTwiceShowsItsMessageAndEndsWithZero) {
    helpers::TempDir dir;
    dir.write("bad5.cfg", "GAP\r\n" + dir.path().string() + "\r\nBBS\r\nSysop\r\nfast\r\n");
    dir.write("gapblank.cfg", "GAP \r\n.\r\n");
    // The directory "empty" is never created, so the start-up gets as far as looking for DOOR.SYS
    // and fails there.
    dir.write("nodrop.cfg", "gap\r\n" + dir.path().string() + "/empty\r\n");
    const std::string cfg = dir.file("bad5.cfg").string();
    struct Case {
        std::vector<std::string> words;
        std::string message;
    };
    const Case cases[] = {
        {{}, "■ ERROR: Config file name not specified on command line!"_cp437.data()},
        {{"NoSuch.cfg"}, std::string("■ ERROR: Unable to open file 'NoSuch.cfg'!"_cp437)},
        {{cfg}, std::string("■ Error in configuration file '"_cp437) + cfg + "'!"},
        {{dir.file("gapblank.cfg").string()},
         std::string("■ Error in configuration--invalid BBS type 'GAP '!"_cp437)},
        {{dir.file("nodrop.cfg").string()}, std::string("■ ERROR: "_cp437)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // A new door for each case: bells and screen rows would otherwise add up from one case to
        // the next.
        StartedDoor s;
        EXPECT_EQ(s.start(c.words, diskDoorConfigFiles()), 0);
        EXPECT_EQ(s.bells, 2);
        EXPECT_EQ(rowText(s.door.console.video, 1).substr(0, c.message.size()), c.message);
        EXPECT_EQ(s.door.console.window.row(), 2) << "the message ends with a line end";
    }
    // The missing drop file names itself.
    StartedDoor s;
    s.start({dir.file("nodrop.cfg").string()}, diskDoorConfigFiles());
    EXPECT_TRUE(s.shows("DOOR.SYS not found!"));
}

// A data directory whose locks keep nobody out: the door refuses to start with
// one line naming the directory and why, before it reads anything else (the
// configuration file is never looked for).
TEST(DoorStartup, ADataDirectoryWithoutWorkingLocksIsRefused) {
    StartedDoor s;
    helpers::LockFaults faults(helpers::LockFault::locksIgnored);
    int exitCode = -1;
    {
        // The faulty calls are in force for this block alone. They have to be gone before the
        // second door below starts, which relies on the machine's real locks.
        platform::ScopedSystemCalls installed(faults);
        exitCode = s.start({"NoSuch.cfg"}, diskDoorConfigFiles());
    }
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(s.bells, 2);
    // The message is longer than one row of 80 columns. Joining the full rows gives it back
    // unbroken, and finding it at position 0 shows that it starts in the top left corner.
    std::string screen;
    for (int row = 1; row <= 25; ++row)
        screen += rowText(s.door.console.video, row);
    const std::string message =
        platform::utf8ToCp437("■ ERROR: The data directory ") + platform::currentDirectory() +
        " cannot be shared safely: its file system does not keep a lock from one open out of "
        "another!";
    EXPECT_EQ(screen.find(message), 0u) << screen;
    EXPECT_FALSE(s.shows("NoSuch.cfg"));

    // The counterpart: with working locks the same words get as far as the missing configuration
    // file, so the refusal above comes from the locks and nothing else.
    StartedDoor fine;
    fine.start({"NoSuch.cfg"}, diskDoorConfigFiles());
    EXPECT_TRUE(fine.shows("Unable to open file 'NoSuch.cfg'")) << "this machine's locks work";
}

// The sysop's guide quotes the refusal of a mount without working locks (a lock
// daemon missing); no file system of the test machine refuses, so the guide's
// words are checked here, where the refusal can be brought about.
TEST(DoorStartup, TheGuideQuotesTheRefusalOfADirectoryWithoutLocks) {
    const std::string guidePath = ZENTAR_SOURCE_DIR "/docs/sysop-guide.md";
    const std::string guide = helpers::readBytes(guidePath);
    // The guide is UTF-8 and so is this literal, so the search compares like with like; the
    // conversion to CP437 comes later, for the screen.
    const std::string quotedStart = "| `■ ERROR: The data directory /mnt/bbs/slots ";
    const std::size_t at = guide.find(quotedStart);
    ASSERT_NE(at, std::string::npos) << "the guide's table quotes the refusal";
    // Skips the bar, the blank and the backquote, three bytes, so the quotation starts at the
    // square. It runs up to the next backquote.
    const std::size_t from = at + 3;
    const std::string quoted = guide.substr(from, guide.find('`', from) - from);

    StartedDoor s;
    helpers::LockFaults faults(helpers::LockFault::locksRefused, ENOLCK);
    {
        platform::ScopedSystemCalls installed(faults);
        s.start({"NoSuch.cfg"}, diskDoorConfigFiles());
    }
    std::string expected = platform::utf8ToCp437(quoted);
    const std::string guideDir = "/mnt/bbs/slots";
    // The guide names an example directory, while the door names the one it runs in. The search
    // cannot miss, because quotedStart, which was found above, contains the example directory.
    expected.replace(expected.find(guideDir), guideDir.size(), platform::currentDirectory());
    std::string screen;  // the line is longer than a row: read the rows as one
    for (int row = 1; row <= 25; ++row)
        screen += rowText(s.door.console.video, row);
    EXPECT_EQ(screen.find(expected), 0u) << screen;
}

// Both lookups cross letter case: the type GAP asks for DOOR.SYS and the disk has door.sys, and
// the command line says door.cfg where the disk has Door.CFG.
TEST(DoorStartup, ADropFileOnDiskIsFoundWhateverItsLetterCase) {
    helpers::TempDir dir;
    dir.write("door.sys", kDoorSys);
    dir.write("Door.CFG", "GAP\n" + dir.path().string() + "\nThe BBS\nThe Sysop\n19200\n");
    StartedDoor s;
    Socketpair caller;
    s.door.commandLine.comDevices[0] = caller.lineOption();
    // The four time values all differ, so a field copied into the wrong place in callStart would
    // show.
    s.clock.set(platform::Date{2024, 5, 17, 5}, {9, 8, 7, 6});
    EXPECT_EQ(s.start({dir.file("door.cfg").string()}, diskDoorConfigFiles()), -1);
    const DoorCall& call = s.door.call;
    EXPECT_EQ(call.userName, "JOHN Q DOE");
    EXPECT_EQ(call.firstName, "JOHN");
    EXPECT_EQ(call.baudRate, 2400);
    EXPECT_EQ(call.lockedSpeed, 19200);
    EXPECT_EQ(call.callStart.hour, 9);
    EXPECT_EQ(call.callStart.second, 7);
    EXPECT_EQ(call.callStart.hundredths, 6);
    EXPECT_EQ(s.door.console.window.window(), platform::kDoorWindow);
    // The screen is cleared after the locked-speed line; the status line shows the
    // caller's speed, not the port's.
    EXPECT_FALSE(s.shows("Serial port locked"));
    // The column is fixed because the status line has a set layout; the local logon test finds
    // "(LOCAL)" in the same place.
    EXPECT_EQ(columnOf(s.door.console.video, 25, "(2400)"), 52);
    EXPECT_EQ(s.bells, 0);
}

// A drop file that names a COM port promises a remote caller. If neither a line nor a device for
// that port is given, the start-up stops instead of playing on the console alone.
TEST(DoorStartup, ACallerOnAComPortWithoutALineIsAStartUpFailure) {
    helpers::TempDir dir;
    dir.write("DOOR.SYS", kDoorSys);  // COM1 at 2400
    dir.write("DOOR.CFG", "GAP\n" + dir.path().string() + "\nThe BBS\nThe Sysop\n0\n");
    StartedDoor s;
    EXPECT_EQ(s.start({dir.file("DOOR.CFG").string()}, diskDoorConfigFiles()), 0);
    EXPECT_EQ(s.bells, 2);
    EXPECT_TRUE(
        s.shows(std::string("■ ERROR: No line to the caller on COM1: give --line=DEV or "_cp437) +
                "--com1=DEV!"));
    // The same call on a line the BBS hands over starts.
    StartedDoor withLine;
    Socketpair caller;
    // The general line option is enough by itself: comDevices stays empty here, and the COM1
    // caller is still connected.
    withLine.door.commandLine.line = caller.lineOption();
    EXPECT_EQ(withLine.start({dir.file("DOOR.CFG").string()}, diskDoorConfigFiles()), -1);
    EXPECT_NE(withLine.door.out.line, nullptr);
}

TEST(DoorStartup, LocalLogonPromptsUntilANameIsTyped) {
    helpers::TempDir dir;
    // The type is not a known one, which a local logon does not mind.
    dir.write("local.cfg", "NOT-A-BBS\r\nC:\\BBS\r\nBBS\r\nSysop\r\n0\r\n");
    StartedDoor s;
    // Enter on an empty line, then a name typed with a slip mended by Backspace.
    test::typeKeys(s.door.keyboard, "\r\x1b[AAnn Lx\bee Smith\r");
    EXPECT_EQ(s.start({dir.file("local.cfg").string(), "Local"}, diskDoorConfigFiles()), -1);
    EXPECT_EQ(s.door.call.userName, "Ann Lee Smith");
    EXPECT_EQ(s.door.call.firstName, "Ann");
    EXPECT_EQ(s.door.call.baudRate, 0);
    EXPECT_EQ(s.door.call.timeLimitMinutes, 60);
    EXPECT_EQ(s.door.call.dropFilePath, "C:\\BBS") << "left as read";
    EXPECT_EQ(columnOf(s.door.console.video, 25, "(LOCAL)"), 52);
}

TEST(DoorStartup, TheLocalLogonShowsItsPromptAgainAfterAnEmptyName) {
    StartedDoor s;
    // The literal is split because a hex escape takes as many hex digits as follow: "\x01Bo" would
    // be read as the escape \x01B and an o. The keys are Enter, a Backspace with nothing to
    // delete, a control character, and then the name.
    test::typeKeys(s.door.keyboard,
                   "\r\b\x01"
                   "Bo\r");
    localLogon(s.door);
    const auto& video = s.door.console.video;
    // Built from a view in two steps: clang 14 crashes on a const string whose
    // initializer is a CP437 literal, when it tries it as a constant expression.
    const std::string_view promptText = "■ Please enter your name: "_cp437;
    const std::string prompt(promptText);
    // In CP437 the square is a single byte, so the heading is 13 characters long.
    EXPECT_EQ(rowText(video, 1).substr(0, 13), std::string("■ Local Logon"_cp437));
    // The blank after each expected text matters: it shows that nothing was echoed after the first
    // prompt, and nothing after "Bo" on the second.
    EXPECT_EQ(rowText(video, 2).substr(0, prompt.size() + 1), prompt + " ");
    EXPECT_EQ(rowText(video, 3).substr(0, prompt.size() + 3), prompt + "Bo ");
    EXPECT_EQ(s.door.call.userName, "Bo");
}

TEST(DoorStartup, ALocalLogonLooksForNoDropFile) {
    StartedDoor s;
    test_files::MemoryFiles files;
    DoorConfigFiles config;
    // Answers any name with a file of one line. The remaining lines then count as empty, which is
    // enough for a local logon.
    config.readConfigFile = [](const std::string&) { return FileRead::okBytes("GAP\r\n"); };
    config.dropFiles = files.source();
    test::typeKeys(s.door.keyboard, "Bo\r");
    EXPECT_EQ(s.start({"x.cfg", "LOCAL"}, config), -1);
    EXPECT_EQ(s.door.call.userName, "Bo");
    EXPECT_TRUE(files.asked().empty());
}

// No key is queued and no drop-file source is set. The logon has to notice that nobody can type
// and end with a message, since waiting for a name would hang the test.
TEST(DoorStartup, AHeadlessLocalLogonWithoutKeysEndsInsteadOfWaitingForEver) {
    StartedDoor s;
    s.door.commandLine.words = {"x.cfg", "LOCAL"};
    DoorConfigFiles config;
    config.readConfigFile = [](const std::string&) { return FileRead::okBytes("GAP\r\n"); };
    EXPECT_EQ(s.start({"x.cfg", "LOCAL"}, config), 0);
    EXPECT_TRUE(s.shows("Local logon needs the console keyboard!"));
    EXPECT_EQ(s.bells, 2);
}

TEST(DoorExit, LeavesRowsTwentyFourAndTwentyFiveBlankWithTheCursorAtRowTwentyFour) {
    StartedDoor s;
    startCall(s.door);
    // The colour, the text and the hidden cursor are each something the exit routine has to deal
    // with. Yellow on blue is attribute 0x1E, so the 0x07 expected later cannot be a leftover.
    setColor(s.door.out, 14, 1);
    writeLine(s.door.out, "last screen");
    hideCursor(s.door);
    doorExitRoutine(s.door);
    auto& video = s.door.console.video;
    EXPECT_EQ(rowText(video, 24), std::string(80, ' '));
    EXPECT_EQ(rowText(video, 25), std::string(80, ' '));
    // The arguments are column, then row. 0x07 is light grey on black, the usual colour of a text
    // screen.
    EXPECT_EQ(video.attribute(1, 24), 0x07);
    EXPECT_EQ(video.cursorRow, 24);
    EXPECT_EQ(video.cursorColumn, 1);
    EXPECT_TRUE(video.cursorVisible);
    EXPECT_EQ(columnOf(video, 1, "last screen"), 1) << "rows 1 to 23 keep the last screen";
    EXPECT_EQ(textAttribute(s.door.console), 0x07);

    // A second run does nothing.
    video.bytes[platform::VideoMemory::offset(5, 24)] = 'X';
    doorExitRoutine(s.door);
    EXPECT_EQ(video.character(5, 24), 'X');
}

TEST(DoorExit, SetsTheCallersColourBackInARemoteCall) {
    StartedDoor s;
    test::MemoryLine line;
    helpers::attachCaller(s.door, line);
    startCall(s.door);
    // Drops what startCall sent, so the comparison below sees the bytes of the exit routine alone.
    // It is an exact match: besides the colour sequence, nothing may go to the caller.
    line.clearSent();
    doorExitRoutine(s.door);
    EXPECT_EQ(line.sent(), colorSequence(0x07));
}

}  // namespace
}  // namespace zentar::door

namespace zentar::door {
namespace {

// An option's value may follow an equals sign or stand in the next word. In the second form the
// word is used up, so "stdio" does not appear among the positional words.
TEST(CommandLineWords, OptionsOfTheLineAndPortsAreTakenOutOfThePositionalWords) {
    const CommandLine line = helpers::parseWords(
        {"--line=fd:5", "NODE1.CFG", "--com2=/dev/ttyUSB0", "local", "--line", "stdio", "--other"});
    EXPECT_EQ(line.words, (std::vector<std::string>{"NODE1.CFG", "local"}));
    EXPECT_EQ(line.unknownOption, "--other") << "an unknown option is no positional word";
    EXPECT_EQ(line.line, "stdio") << "the last --line counts";
    // The index is the port number less one: --com2 fills entry 1 and leaves entry 0 empty.
    EXPECT_EQ(line.comDevices[1], "/dev/ttyUSB0");
    EXPECT_TRUE(line.comDevices[0].empty());
}

// A bare --telnet is passive, and "negotiate" is the one value accepted here. Any other value
// makes the whole word an unknown option and leaves telnet off, rather than falling back to
// passive.
TEST(CommandLineWords, TheTelnetProtocolPassiveOrNegotiating) {
    struct Case {
        std::vector<std::string> words;
        bool telnet;
        bool negotiates;
        std::string unknown;
    };
    const Case cases[] = {
        {{"A.CFG"}, false, false, ""},
        {{"A.CFG", "--telnet"}, true, false, ""},
        {{"A.CFG", "--telnet=negotiate"}, true, true, ""},
        {{"A.CFG", "--telnet=yes"}, false, false, "--telnet=yes"},
    };
    for (const Case& c : cases) {
        const CommandLine line = helpers::parseWords(c.words);
        EXPECT_EQ(line.telnet, c.telnet) << c.words.back();
        EXPECT_EQ(line.telnetNegotiates, c.negotiates) << c.words.back();
        EXPECT_EQ(line.unknownOption, c.unknown) << c.words.back();
        EXPECT_EQ(line.words, (std::vector<std::string>{"A.CFG"}));
    }
}

TEST(CommandLineWords, TheConsoleSocketInEitherSpelling) {
    struct Case {
        // The full argument list with the program's name in front, which the parser must skip.
        std::vector<std::string> args;
        std::string console;
        std::vector<std::string> words;
        bool valueMissing = false;
    };
    const Case cases[] = {
        {{"door", "A.CFG", "--console=/run/zs/node1.sock"}, "/run/zs/node1.sock", {"A.CFG"}},
        {{"door", "--console", "/tmp/c", "A.CFG"}, "/tmp/c", {"A.CFG"}},
        // No path follows: the program refuses the command line.
        {{"door", "A.CFG", "--console"}, "", {"A.CFG"}, true},
        {{"door", "A.CFG"}, "", {"A.CFG"}},
    };
    for (const Case& c : cases) {
        // The pointers in argv lead into this copy, so it must outlive the call and must not be
        // changed while they are in use. A copy is needed because the cases are const and argv
        // wants char*.
        std::vector<std::string> args = c.args;
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        // No null pointer closes this argv, unlike the one main receives, so the parser has to go
        // by the count.
        const CommandLine line = parseCommandLine(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(line.console, c.console);
        EXPECT_EQ(line.words, c.words);
        EXPECT_EQ(line.valueMissing, c.valueMissing);
        // An option without its value is reported in two ways: valueMissing is set, and
        // unknownOption names the option for the message.
        EXPECT_EQ(line.unknownOption, c.valueMissing ? "--console" : "");
    }
}

}  // namespace
}  // namespace zentar::door

namespace zentar::door {
namespace {

TEST(CommandLineWords, TheOptionsForALinuxBbsAndTheCommands) {
    std::vector<std::string> args = {"door",   "--drop=/sbbs/node3",     "slots.cfg", "--utf8",
                                     "--drop", "/sbbs/node4/DOOR32.SYS", "--odds",    "-"};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    // The kit does not know a game's own options; the game passes their names in. --dice is
    // registered but not given on the command line, so has() must tell the two apart.
    constexpr std::string_view kGameOptions[] = {"--odds", "--dice"};
    const CommandLine line =
        parseCommandLine(static_cast<int>(argv.size()), argv.data(), kGameOptions);
    EXPECT_EQ(line.words, (std::vector<std::string>{"slots.cfg", "-"})) << "a lone - is a word";
    EXPECT_EQ(line.dropPath, "/sbbs/node4/DOOR32.SYS") << "the last --drop counts";
    EXPECT_TRUE(line.utf8);
    EXPECT_EQ(line.gameOptions, std::vector<std::string>{"--odds"}) << "the game's, as registered";
    EXPECT_TRUE(line.has("--odds"));
    EXPECT_FALSE(line.has("--dice"));
    EXPECT_FALSE(line.helpWanted);
    EXPECT_FALSE(line.versionWanted);
    EXPECT_EQ(line.unknownOption, "");

    // The kit alone knows nothing of the game's options.
    const CommandLine kitOnly = parseCommandLine(static_cast<int>(argv.size()), argv.data());
    // The same words without the list: --odds is now unknown, so a game that forgets to register
    // an option has it refused and not silently ignored.
    EXPECT_EQ(kitOnly.unknownOption, "--odds");
    EXPECT_TRUE(kitOnly.gameOptions.empty());
}

}  // namespace
}  // namespace zentar::door
