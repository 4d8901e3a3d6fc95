// The sysop's log (--log): the real program started as a BBS starts a door on
// standard I/O, whose standard error is then the caller's terminal. With a log,
// the door's messages and a line for each call's start and end go there and
// nothing of them to the caller; without one, standard error carries them in the
// caller's character set.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "helpers/call_ending.hpp"
#include "helpers/pty_session.hpp"
#include "helpers/temp_dir.hpp"
#include "helpers/text_lines.hpp"

namespace zentar::helpers {
namespace {

constexpr int kWaitMs = 10'000;
// The start of every line of the log: the date and time, the program and its
// process, the node where the drop file names one.
const std::string kStamp = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d zentar-slots\[\d+\])";

// `line` is `text` after the stamp and `node` (" node 3", or empty).
bool stamped(const std::string& line, const std::string& node, const std::string& text) {
    const std::string tail = node + ": " + text;
    if (line.size() < tail.size() || line.compare(line.size() - tail.size(), tail.size(), tail))
        return false;
    return std::regex_match(line.substr(0, line.size() - tail.size()), std::regex(kStamp));
}

// A BBS of DOOR32.SYS callers in `dir`, the drop file of node 3 (when `caller`)
// for Zorro, a caller on the door's terminal (--line=stdio).
void writeBbs(const TempDir& dir, bool caller) {
    dir.write("zentar.cfg",
              "DOOR32\n/nowhere\nThe BBS\nThe Sysop\n0\n\n50\n30\nTIME\n120\n"
              "ZENTAR\n500\n");
    if (caller) {
        dir.write("node3/DOOR32.SYS",
                  "0\n0\n38400\nSynchronet\n1\nZorro Sysop\nZorro\n50\n44\n1\n3\n");
    } else {
        dir.write("node3/README", "the BBS has not written the drop file");
    }
}

PtyOptions door(const TempDir& dir, std::vector<std::string> extra) {
    PtyOptions o;
    o.arguments = {ZENTAR_SLOTS_BIN, "zentar.cfg", "--drop=" + dir.file("node3").string(),
                   "--line=stdio"};
    o.arguments.insert(o.arguments.end(), extra.begin(), extra.end());
    o.workingDirectory = dir.path().string();
    return o;
}

TEST(SysopLog, AStartUpErrorGoesToTheLogAndNothingToTheCaller) {
    TempDir dir;
    writeBbs(dir, false);
    const std::string message = "ERROR: " + dir.file("node3").string() + "/DOOR32.SYS not found!";
    PtySession s(door(dir, {"--log=" + dir.file("door.log").string()}));
    const auto status = s.waitForExit(kWaitMs);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->exitCode, 0);
    EXPECT_EQ(s.consoleBytes(), "") << "nothing reaches the caller";

    const std::vector<std::string> log = textLines(dir.read("door.log"));
    ASSERT_EQ(log.size(), 2u) << dir.read("door.log");
    EXPECT_TRUE(stamped(log[0], "", "■ " + message)) << log[0];
    EXPECT_TRUE(stamped(log[1], "", "call end: start-up failed")) << log[1];
}

// Without a log the message goes where it always went, standard error, which here
// is the caller's terminal: in CP437 ("■" is byte 254), or UTF-8 with --utf8.
TEST(SysopLog, WithoutALogStandardErrorSpeaksTheCallersCharacterSet) {
    const struct {
        std::vector<std::string> options;
        std::string mark;
    } cases[] = {{{}, "\xfe ERROR: "}, {{"--utf8"}, "\xe2\x96\xa0 ERROR: "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mark);
        TempDir dir;
        writeBbs(dir, false);
        PtySession s(door(dir, c.options));
        ASSERT_TRUE(s.waitForExit(kWaitMs));
        EXPECT_NE(s.consoleBytes().find(c.mark + dir.file("node3").string() + "/DOOR32.SYS"),
                  std::string::npos)
            << s.consoleBytes();
    }
}

TEST(SysopLog, EachCallIsOneLineAtItsStartAndOneAtItsEndWithWhyItEnded) {
    TempDir dir;
    writeBbs(dir, true);
    const std::string log = dir.file("door.log").string();
    {
        PtySession s(door(dir, {"--log", log}));
        ASSERT_TRUE(s.waitForText("turns left today", kWaitMs)) << s.console().screenText();
        expectEscapeEndsTheCall(s);
    }
    {
        PtySession s(door(dir, {"--log=" + log}));
        ASSERT_TRUE(s.waitForText("turns left today", kWaitMs)) << s.console().screenText();
        s.sendSignal(SIGTERM);
        ASSERT_TRUE(s.waitForExit(kWaitMs));
    }
    const std::vector<std::string> written = textLines(dir.read("door.log"));
    const std::vector<std::string> expected = {
        "call start: Zorro, remote at 38400",
        "call end: Zorro: the caller left",
        "call start: Zorro, remote at 38400",
        "call end: Zorro: stopped by SIGTERM",
    };
    ASSERT_EQ(written.size(), expected.size()) << dir.read("door.log");
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_TRUE(stamped(written[i], " node 3", expected[i])) << written[i];
    }
}

// A data file the door cannot use ends the call with its console line; the log
// has the line, and the call's end says it.
TEST(SysopLog, ADataFileErrorIsInTheLogAndEndsTheCallsLines) {
    TempDir dir;
    writeBbs(dir, true);
    dir.write("elsewhere", "not a machine");
    ASSERT_EQ(::symlink(dir.file("elsewhere").c_str(), dir.file("MACHINE.DAT").c_str()), 0);
    const std::string log = dir.file("door.log").string();
    PtySession s(door(dir, {"--log=" + log}));
    ASSERT_TRUE(s.waitForExit(kWaitMs));
    EXPECT_EQ(s.consoleBytes().find("MACHINE.DAT"), std::string::npos) << s.consoleBytes();
    const std::vector<std::string> written = textLines(dir.read("door.log"));
    ASSERT_EQ(written.size(), 4u) << dir.read("door.log");
    EXPECT_TRUE(stamped(written[0], " node 3", "call start: Zorro, remote at 38400"));
    EXPECT_NE(written[1].find("MACHINE.DAT is a symbolic link"), std::string::npos) << written[1];
    EXPECT_TRUE(stamped(written[2], " node 3", "Error opening file: MACHINE.DAT")) << written[2];
    EXPECT_TRUE(stamped(written[3], " node 3",
                        "call end: Zorro: data file error: Error opening file: MACHINE.DAT"))
        << written[3];
}

// A log that cannot be opened is no reason to turn the caller away: the door
// says so where its lines would go without one, and the call goes on.
TEST(SysopLog, ALogThatCannotBeOpenedIsSaidAndTheCallGoesOn) {
    TempDir dir;
    writeBbs(dir, true);
    const std::string log = dir.file("no/such/dir/door.log").string();
    PtySession s(door(dir, {"--log=" + log}));
    ASSERT_TRUE(s.waitForText("turns left today", kWaitMs)) << s.console().screenText();
    EXPECT_NE(s.consoleBytes().find("\xfe No log at " + log +
                                    ": No such file or directory; its lines go to the console."),
              std::string::npos)
        << s.consoleBytes();
    expectEscapeEndsTheCall(s);
}

}  // namespace
}  // namespace zentar::helpers
