// Every setup of the sysop's guide (docs/sysop-guide.md), tried as that BBS runs
// it: the command line is read from the guide's "# tried:" block, the BBS's
// placeholders and paths are put in for a temporary BBS, the drop file is written
// as that BBS writes it, and the caller's line is handed over the BBS's way (the
// door's terminal, a socket by number with /dev/null as standard input and
// output, a serial device). The caller must reach the main menu and leave, and
// the player file must hold the drop file's caller.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "game/machine_table.hpp"
#include "helpers/call_ending.hpp"
#include "helpers/file_bytes.hpp"
#include "helpers/program_run.hpp"
#include "helpers/pty_session.hpp"
#include "helpers/sockets.hpp"
#include "helpers/temp_dir.hpp"

namespace zentar::helpers {
namespace {

constexpr int kWaitMs = 10'000;
const std::string kGuide = ZENTAR_SOURCE_DIR "/docs/sysop-guide.md";
constexpr const char* kMenu = "turns left today";

// The lines of the guide's fenced block that begins with "# tried: {tag}",
// without that line and the fences.
std::vector<std::string> triedBlock(const std::string& tag) {
    std::ifstream in(kGuide);
    std::vector<std::string> block;
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (inside) {
            if (line.rfind("```", 0) == 0) return block;
            block.push_back(line);
        } else if (line == "# tried: " + tag) {
            inside = true;
        }
    }
    ADD_FAILURE() << "no block '# tried: " << tag << "' in the guide";
    return {};
}

std::string replaced(std::string text, const std::map<std::string, std::string>& values) {
    for (const auto& [from, to] : values) {
        for (std::size_t at = text.find(from); at != std::string::npos;
             at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    }
    return text;
}

std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string word; in >> word;)
        out.push_back(word);
    return out;
}

// The quoted strings of an HJSON array line ("args: [ "a", "b" ]").
std::vector<std::string> quotedStrings(const std::string& line) {
    std::vector<std::string> out;
    for (std::size_t open = line.find('"'); open != std::string::npos;) {
        const std::size_t close = line.find('"', open + 1);
        out.push_back(line.substr(open + 1, close - open - 1));
        open = line.find('"', close + 1);
    }
    return out;
}

// The value after "key:" in a block of HJSON lines; empty when missing.
std::string hjsonValue(const std::vector<std::string>& block, const std::string& key) {
    for (const std::string& line : block) {
        const std::size_t at = line.find(key + ":");
        if (at != std::string::npos && line.find_first_not_of(' ') == at) {
            return line.substr(line.find_first_not_of(' ', at + key.size() + 1));
        }
    }
    return {};
}

// The first line of a shell block that is not a comment: the command line.
std::string commandLine(const std::vector<std::string>& block) {
    for (const std::string& line : block) {
        if (!line.empty() && line[0] != '#') return line;
    }
    return {};
}

std::string doorConfig(const std::string& type) {
    return type + "\n/nowhere\nMy BBS\nSysop Name\n0\n\n50\n30\nTIME\n120\nZENTAR\n500\n";
}

// A temporary BBS: the door's data directory with its configuration, and the
// BBS's own directories.
struct Bbs {
    TempDir root;
    std::string data() const { return root.file("data").string(); }
    std::string at(const std::string& relative) const { return root.file(relative).string(); }
    std::string type;
    explicit Bbs(const std::string& bbsType) : type(bbsType) {
        root.write("data/zentar.cfg", doorConfig(type));
    }
    // The caller as the game knows the caller: by handle from DOOR32.SYS (JD in
    // these drop files), by name from the older drop files.
    void expectCallerRecorded() const {
        const std::string name = type == "DOOR32" ? "JD" : "John Doe";
        EXPECT_NE(readBytes(data() + "/PLAYERS.DAT").find(name), std::string::npos)
            << "the player file holds the drop file's caller, " << name;
    }
};

// Runs the guide's command line `tag`, with `values` put in, on the door's own
// terminal (standard I/O) in the data directory: the caller reaches the menu,
// never sees the sysop's status line, and leaves.
void tryOnTheDoorsTerminal(const Bbs& bbs, const std::string& tag,
                           const std::map<std::string, std::string>& values) {
    PtyOptions o;
    o.arguments = words(replaced(commandLine(triedBlock(tag)), values));
    o.workingDirectory = bbs.data();
    PtySession s(o);
    ASSERT_TRUE(s.waitForText(kMenu, kWaitMs)) << s.console().screenText();
    EXPECT_EQ(s.console().findRow("Time Left"), 0) << "the caller never sees the status line";
    expectEscapeEndsTheCall(s);
    bbs.expectCallerRecorded();
}

TEST(SysopGuide, SynchronetStandardIo) {
    Bbs bbs("DOOR32");
    bbs.root.write("node1/DOOR32.SYS",
                   "0\n-1\n38400\nSynchronet BBS for Linux Version 3.20\n12\nJohn Doe\nJD\n50\n44\n"
                   "1\n1\n");
    tryOnTheDoorsTerminal(bbs, "synchronet-stdio",
                          {{"/usr/bin/zentar-slots", ZENTAR_SLOTS_BIN},
                           {"/sbbs/xtrn/slots", bbs.data()},
                           {"%f", bbs.at("node1/DOOR32.SYS")}});
}

// A raw telnet caller's negotiation: IAC DO with option 27, which would be an ESC
// (and leave the game) if it reached the menu as keys.
const std::string kTelnetNegotiation = "\xff\xfd\x1b\xff\xfb\x03";

// The caller negotiates and then asks for the odds: had the negotiation reached
// the menu as keys, its ESC would have left the game before the O. Back at the
// menu, the caller leaves with a real ESC.
void negotiateThenLeave(PtySession& s) {
    s.sendToLine(kTelnetNegotiation + "o");
    ASSERT_TRUE(s.waitForLineText("return to Main Menu", kWaitMs))
        << "telnet commands never reach the game as keys: " << s.line().screenText();
    s.sendToLine("\r");
    ASSERT_TRUE(s.waitForLineText(kMenu, kWaitMs)) << s.line().screenText();
    expectEscapeEndsTheCall(s, true);
}

// Runs `o` with the caller on a socket handed over as the door's descriptor 3:
// the caller reaches the menu (after telnet negotiation when `rawTelnet`) and
// leaves.
void callOnAHandedOverSocket(PtyOptions o, bool rawTelnet) {
    auto [doorEnd, callerEnd] = socketPair();
    o.inherited = {doorEnd};
    PtySession s(o);
    ::close(doorEnd);
    s.attachLine(callerEnd);
    ASSERT_TRUE(s.waitForLineText(kMenu, kWaitMs)) << s.line().screenText();
    if (rawTelnet) {
        negotiateThenLeave(s);
    } else {
        expectEscapeEndsTheCall(s, true);
    }
}

TEST(SysopGuide, SynchronetSocket) {
    Bbs bbs("DOOR32");
    // The socket is the door's descriptor 3, and Synchronet writes its number.
    bbs.root.write("node2/DOOR32.SYS",
                   "2\n3\n38400\nSynchronet BBS for Linux Version 3.20\n12\nJohn Doe\nJD\n50\n44\n"
                   "1\n2\n");
    PtyOptions o;
    o.arguments = words(replaced(commandLine(triedBlock("synchronet-socket")),
                                 {{"/usr/bin/zentar-slots", ZENTAR_SLOTS_BIN},
                                  {"/sbbs/xtrn/slots", bbs.data()},
                                  {"%f", bbs.at("node2/DOOR32.SYS")}}));
    o.workingDirectory = bbs.data();
    o.nullStandardIo = true;
    callOnAHandedOverSocket(o, false);
    bbs.expectCallerRecorded();
}

TEST(SysopGuide, Mystic) {
    Bbs bbs("DOOR32");
    bbs.root.write("temp3/door32.sys",
                   "2\n0\n38400\nMystic BBS v1.12 A48\n5\nJohn Doe\nJD\n50\n44\n1\n3\n");
    tryOnTheDoorsTerminal(bbs, "mystic",
                          {{"/usr/bin/zentar-slots", ZENTAR_SLOTS_BIN},
                           {"/mystic/doors/slots", bbs.data()},
                           {"%P", bbs.at("temp3") + "/"}});  // the node's temporary directory
}

TEST(SysopGuide, MysticWithoutTheLineIsRefusedAsTheGuideSays) {
    Bbs bbs("DOOR32");
    bbs.root.write("temp3/door32.sys",
                   "2\n0\n38400\nMystic BBS v1.12 A48\n5\nJohn Doe\nJD\n50\n44\n1\n3\n");
    std::vector<std::string> argv = words(
        replaced(commandLine(triedBlock("mystic")), {{"/usr/bin/zentar-slots", ZENTAR_SLOTS_BIN},
                                                     {"/mystic/doors/slots", bbs.data()},
                                                     {"%P", bbs.at("temp3") + "/"}}));
    ASSERT_EQ(argv.back(), "--line=stdio");
    argv.pop_back();
    PtyOptions o;
    o.arguments = argv;
    o.workingDirectory = bbs.data();
    PtySession s(o);
    const auto status = s.waitForExit(kWaitMs);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->exitCode, 0);
    EXPECT_NE(s.console().findRow("DOOR32.SYS handle 0 is no socket: give --line=stdio"), 0)
        << s.console().screenText();
}

// The door's command line of the guide's ENiGMA block `tag` (cmd, args, cwd),
// with `values` put in; `io` is what the block must say.
PtyOptions enigmaDoor(const std::string& tag, const std::string& io,
                      const std::map<std::string, std::string>& values) {
    const std::vector<std::string> block = triedBlock(tag);
    EXPECT_EQ(hjsonValue(block, "io"), io);
    EXPECT_EQ(hjsonValue(block, "dropFileType"), "DOOR32");
    PtyOptions o;
    o.arguments = {replaced(hjsonValue(block, "cmd"), values)};
    for (const std::string& arg : quotedStrings(hjsonValue(block, "args")))
        o.arguments.push_back(replaced(arg, values));
    o.workingDirectory = replaced(hjsonValue(block, "cwd"), values);
    return o;
}

const std::string kEnigmaDoor32 =
    "2\r\n-1\r\n57600\r\nENiGMA-BBS\r\n1\r\nJohn Doe\r\nJD\r\n50\r\n546\r\n1\r\n4\r\n";

TEST(SysopGuide, EnigmaStandardIo) {
    Bbs bbs("DOOR32");
    bbs.root.write("drop/node4/DOOR32.SYS", kEnigmaDoor32);
    PtySession s(enigmaDoor("enigma-stdio", "stdio",
                            {{"/usr/bin/zentar-slots", ZENTAR_SLOTS_BIN},
                             {"/enigma-bbs/doors/slots", bbs.data()},
                             {"{dropFilePath}", bbs.at("drop/node4/DOOR32.SYS")}}));
    ASSERT_TRUE(s.waitForText(kMenu, kWaitMs)) << s.console().screenText();
    expectEscapeEndsTheCall(s);
    bbs.expectCallerRecorded();
    // The block's log has the call, node 4's.
    const std::string log = readBytes(bbs.data() + "/zentar.log");
    EXPECT_NE(log.find(" node 4: call start: JD, remote at 57600\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" node 4: call end: JD: the caller left\n"), std::string::npos) << log;
}

TEST(SysopGuide, EnigmaSocket) {
    Bbs bbs("DOOR32");
    bbs.root.write("drop/node4/DOOR32.SYS", kEnigmaDoor32);
    Listener listener = Listener::tcp();  // ENiGMA's temporary server on loopback
    PtySession s(enigmaDoor("enigma-socket", "socket",
                            {{"/usr/bin/zentar-slots", ZENTAR_SLOTS_BIN},
                             {"/enigma-bbs/doors/slots", bbs.data()},
                             {"{dropFilePath}", bbs.at("drop/node4/DOOR32.SYS")},
                             {"{srvPort}", std::to_string(listener.port())},
                             {"{node}", "4"}}));
    const int accepted = listener.accept(kWaitMs);
    ASSERT_GE(accepted, 0) << s.console().screenText();
    s.attachLine(accepted);
    ASSERT_TRUE(s.waitForLineText(kMenu, kWaitMs)) << s.line().screenText();
    // Started on a terminal, as ENiGMA starts it, the door serves its console on
    // the socket the block names.
    EXPECT_TRUE(std::filesystem::exists(bbs.data() + "/node4.sock"));
    EXPECT_EQ(s.console().findRow("Time Left"), 0) << "no console drawn on the hidden terminal";
    expectEscapeEndsTheCall(s, true);
    bbs.expectCallerRecorded();
    const std::string log = readBytes(bbs.data() + "/zentar.log");
    EXPECT_NE(log.find(" node 4: call end: JD: the caller left\n"), std::string::npos) << log;
}

TEST(SysopGuide, WwivStandardIo) {
    Bbs bbs("WWIV");
    // WWIV's chain.txt: lower case, LF, the seconds left with two decimals.
    bbs.root.write("temp5/chain.txt", readBytes(ZENTAR_FIXTURES_DIR "/drop-files/CHAIN.TXT"));
    tryOnTheDoorsTerminal(bbs, "wwiv-stdio",
                          {{"/usr/bin/zentar-slots", ZENTAR_SLOTS_BIN},
                           {"/wwiv/chains/slots", bbs.data()},
                           {"%C", bbs.at("temp5/chain.txt")}});
}

TEST(SysopGuide, WwivRawTelnetSocket) {
    Bbs bbs("WWIV");
    bbs.root.write("temp5/chain.txt", readBytes(ZENTAR_FIXTURES_DIR "/drop-files/CHAIN.TXT"));
    PtyOptions o;
    o.arguments = words(replaced(commandLine(triedBlock("wwiv-none")),
                                 {{"/usr/bin/zentar-slots", ZENTAR_SLOTS_BIN},
                                  {"/wwiv/chains/slots", bbs.data()},
                                  {"%C", bbs.at("temp5/chain.txt")},
                                  {"%H", "3"}}));  // the socket is the door's descriptor 3
    o.workingDirectory = bbs.data();
    callOnAHandedOverSocket(o, true);
    bbs.expectCallerRecorded();
}

TEST(SysopGuide, WwivSocketTheDoorConnectsTo) {
    const struct {
        const char* tag;
        bool tcp;
    } cases[] = {{"wwiv-sock-port", true}, {"wwiv-sock-unix", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        Bbs bbs("WWIV");
        bbs.root.write("temp5/chain.txt", readBytes(ZENTAR_FIXTURES_DIR "/drop-files/CHAIN.TXT"));
        const std::string socketPath = bbs.at("temp5/door.sock");
        Listener listener = c.tcp ? Listener::tcp() : Listener::unixSocket(socketPath);
        PtyOptions o;
        o.arguments =
            words(replaced(commandLine(triedBlock(c.tag)),
                           {{"/usr/bin/zentar-slots", ZENTAR_SLOTS_BIN},
                            {"/wwiv/chains/slots", bbs.data()},
                            {"%C", bbs.at("temp5/chain.txt")},
                            {"%Z", c.tcp ? std::to_string(listener.port()) : socketPath}}));
        o.workingDirectory = bbs.data();
        PtySession s(o);
        const int accepted = listener.accept(kWaitMs);
        ASSERT_GE(accepted, 0) << s.console().screenText();
        s.attachLine(accepted);
        ASSERT_TRUE(s.waitForLineText(kMenu, kWaitMs)) << s.line().screenText();
        expectEscapeEndsTheCall(s, true);
        bbs.expectCallerRecorded();
    }
}

const std::string kMagickaDoor32 =
    "2\r\n3\r\n38400\r\nMagicka BBS\r\n4\r\nJohn Doe\r\nJD\r\n50\r\n44\r\n1\r\n6\r\n";

// The guide's Magicka script `tag` as bbs/zentar.sh, its paths put in.
void writeMagickaScript(const Bbs& bbs, const std::string& tag) {
    std::string script;
    for (const std::string& line : triedBlock(tag))
        script += line + "\n";
    bbs.root.write("zentar.sh", replaced(script, {{"/usr/bin/zentar-slots", ZENTAR_SLOTS_BIN},
                                                  {"/magicka/doors/slots", bbs.data()},
                                                  {"/magicka/node", bbs.at("magicka/node")}}));
}

TEST(SysopGuide, MagickaScript) {
    Bbs bbs("DOOR32");
    bbs.root.write("magicka/node6/door32.sys", kMagickaDoor32);
    writeMagickaScript(bbs, "magicka");
    PtyOptions o;
    // Magicka's command line: the door's command, the node number and the socket.
    o.arguments = {"/bin/sh", bbs.at("zentar.sh"), "6", "3"};
    PtySession s(o);
    ASSERT_TRUE(s.waitForText(kMenu, kWaitMs)) << s.console().screenText();
    expectEscapeEndsTheCall(s);
    bbs.expectCallerRecorded();
}

TEST(SysopGuide, MagickaRawTelnetSocket) {
    Bbs bbs("DOOR32");
    bbs.root.write("magicka/node6/door32.sys", kMagickaDoor32);
    writeMagickaScript(bbs, "magicka-socket");
    PtyOptions o;
    o.arguments = {"/bin/sh", bbs.at("zentar.sh"), "6", "3"};  // the socket is descriptor 3
    callOnAHandedOverSocket(o, true);
    bbs.expectCallerRecorded();
}

TEST(SysopGuide, ModemOnASerialDevice) {
    Bbs bbs("GAP");
    bbs.root.write("node1/DOOR.SYS",
                   "COM1:\r\n19200\r\n8\r\n1\r\n19200\r\nY\r\nY\r\nY\r\nY\r\nJohn Doe\r\n"
                   "Springfield\r\n555-1234\r\n555-1234\r\nsecret\r\n50\r\n3\r\n01/01/26\r\n"
                   "2640\r\n44\r\nGR\r\n25\r\n");
    PtyOptions o;
    o.callerLine = true;  // a pseudo-terminal stands for the serial device
    o.arguments = words(
        replaced(commandLine(triedBlock("modem")), {{"/usr/bin/zentar-slots", ZENTAR_SLOTS_BIN},
                                                    {"/bbs/slots", bbs.data()},
                                                    {"/bbs/node1/", bbs.at("node1") + "/"},
                                                    {"/dev/ttyS0", "{line}"}}));
    o.workingDirectory = bbs.data();
    PtySession s(o);
    ASSERT_TRUE(s.waitForLineText(kMenu, kWaitMs)) << s.line().screenText();
    EXPECT_TRUE(s.waitForText("(19200)", kWaitMs)) << s.console().screenText();
    expectEscapeEndsTheCall(s, true);
    bbs.expectCallerRecorded();
}

// The first cells of the guide's table of messages, as quoted (between
// backticks).
std::vector<std::string> troubleshootingMessages() {
    std::ifstream in(kGuide);
    std::vector<std::string> out;
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (line == "| message | what to do |") inside = true;
        if (!inside) continue;
        if (line.empty()) break;
        if (line.rfind("| `", 0) == 0) out.push_back(line.substr(3, line.find('`', 3) - 3));
    }
    return out;
}

// Every start-up message the guide quotes is what the program prints: each is
// brought about here as a sysop would meet it, with the guide's paths put in for
// a temporary BBS.
TEST(SysopGuide, TheMessagesItQuotesAreThePrograms) {
    const std::vector<std::string> quoted = troubleshootingMessages();
    ASSERT_FALSE(quoted.empty());
    struct Case {
        const char* message;   // as the guide quotes it
        const char* type;      // the door configuration's line 1
        const char* dropFile;  // written into sbbs/node1 (path relative to the BBS), or null
        std::string bytes;
        std::vector<std::string> options;
    };
    const std::string door32 = "\n38400\nSynchronet\n1\nJohn Doe\nJD\n50\n44\n1\n1\n";
    const Case cases[] = {
        {"■ ERROR: /sbbs/node1/DOOR32.SYS not found!",
         "DOOR32",
         "sbbs/node1/README",
         "",
         {"--drop=/sbbs/node1"}},
        {"■ ERROR: --drop names /sbbs/node1, but there is no such directory!",
         "DOOR32",
         nullptr,
         "",
         {"--drop=/sbbs/node1"}},
        {"■ ERROR: DOOR32.SYS handle 0 is no socket: give --line=stdio or --line=fd:N!",
         "DOOR32",
         "sbbs/node1/DOOR32.SYS",
         "2\n0" + door32,
         {"--drop=/sbbs/node1"}},
        {"■ ERROR: DOOR32.SYS names a serial port: give --line=DEV!",
         "DOOR32",
         "sbbs/node1/DOOR32.SYS",
         "1\n1" + door32,
         {"--drop=/sbbs/node1"}},
        {"■ ERROR: No line to the caller on COM1: give --line=DEV or --com1=DEV!",
         "GAP",
         "sbbs/node1/DOOR.SYS",
         "COM1:\n2400\n8\n1\n2400\nY\nY\nY\nY\nJohn Doe\nCity\n555\n555\npw\n50\n1\n01/01/26\n"
         "2640\n44\nGR\n",
         {"--drop=/sbbs/node1"}},
        {"■ ERROR: --drop names DOOR.SYS, but BBS type DOOR32 reads DOOR32.SYS!",
         "DOOR32",
         "sbbs/node1/DOOR.SYS",
         "COM0:\n",
         {"--drop=/sbbs/node1/DOOR.SYS"}},
        {"■ ERROR: --names=handle, but SFDOORS.DAT has no handle!",
         "SF",
         "sbbs/node1/SFDOORS.DAT",
         "1\nJohn Doe\n",
         {"--drop=/sbbs/node1", "--names=handle"}},
        {"■ Error in configuration--invalid BBS type 'X'!", "X", nullptr, "", {}},
        // The log's failure is said, and the call goes on to its own end: here
        // the configuration's.
        {"■ No log at /var/log/zentar/slots.log: No such file or directory; its lines go to the "
         "console.",
         "X",
         nullptr,
         "",
         {"--log=/var/log/zentar/slots.log"}},
        {"zentar-slots: unknown option '--x' (see zentar-slots --help)",
         "DOOR32",
         nullptr,
         "",
         {"--x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_NE(std::find(quoted.begin(), quoted.end(), c.message), quoted.end())
            << "the guide quotes it";
        TempDir root;
        const std::map<std::string, std::string> paths = {
            {"/sbbs/node1", root.file("sbbs/node1").string()},
            {"/var/log/zentar", root.file("var/log/zentar").string()}};
        root.write("data/zentar.cfg", doorConfig(c.type));
        if (c.dropFile != nullptr) root.write(c.dropFile, c.bytes);
        std::vector<std::string> argv = {ZENTAR_SLOTS_BIN, "zentar.cfg"};
        for (const std::string& option : c.options)
            argv.push_back(replaced(option, paths));
        const ProgramRun run = runProgram(argv, root.file("data").string());
        EXPECT_NE(run.standardError.find(replaced(c.message, paths) + "\n"), std::string::npos)
            << run.standardError;
    }
    // Every start-up message of the table has its case above, but for the
    // refusal of a mount without working locks, which no file system here
    // brings about: DoorStartup.TheGuideQuotesTheRefusalOfADirectoryWithoutLocks
    // checks it with the locks refused in the process.
    const std::string refusedLocks = "■ ERROR: The data directory /mnt/bbs/slots ";
    for (const std::string& message : quoted) {
        if (message.rfind("■", 0) != 0 || message.rfind(refusedLocks, 0) == 0) continue;
        EXPECT_NE(std::find_if(std::begin(cases), std::end(cases),
                               [&](const Case& c) { return message == c.message; }),
                  std::end(cases))
            << "no case for the guide's " << message;
    }
}

// The figures the guide gives of the default machine and of its example of a
// machine that keeps the house ahead.
TEST(SysopGuide, TheOddsItQuotesAreThePrograms) {
    const std::string guide = readBytes(kGuide);
    TempDir dir;
    const ProgramRun defaults = runProgram({ZENTAR_SLOTS_BIN, "--odds"}, dir.path().string());
    game::MachineTable edited = game::defaultMachineTable();
    edited.combo(1).pays = 0;    // One Cherry
    edited.combo(16).pays = 10;  // Bars Across
    dir.write("MACHINE.DAT", game::machineFileText(edited));
    const ProgramRun example = runProgram({ZENTAR_SLOTS_BIN, "--odds"}, dir.path().string());
    for (const ProgramRun* run : {&defaults, &example}) {
        const std::size_t at = run->standardOutput.find("Return to player:");
        ASSERT_NE(at, std::string::npos) << run->standardOutput;
        const std::string line =
            run->standardOutput.substr(at, run->standardOutput.find('\n', at) - at);
        EXPECT_NE(guide.find("    " + line + "\n"), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace zentar::helpers
