// One configuration file for every node: --drop names each node's drop file,
// and the node's time bank beside it takes the minutes the call won or lost.

#include <gtest/gtest.h>

#include <string>

#include "game/machine_table.hpp"
#include "helpers/pty_session.hpp"
#include "helpers/temp_dir.hpp"

namespace zentar::helpers {
namespace {

constexpr int kWaitMs = 10'000;

// DOOR.SYS of a local call (COM0) for `name` with 44 minutes left.
std::string localDoorSys(const std::string& name) {
    return "COM0:\n0\n8\n1\n19200\nY\nY\nY\nY\n" + name +
           "\nSpringfield\n555-1234\n555-1234\nsecret\n50\n3\n01/01/26\n2640\n44\nGR\n25\n";
}

std::string bankHolding(int minutes) {
    std::string bank(256, '\x33');
    bank[6] = static_cast<char>(minutes & 0xFF);
    bank[7] = static_cast<char>(minutes >> 8);
    return bank;
}

int bankMinutes(const std::string& bank) {
    return static_cast<unsigned char>(bank.at(6)) | static_cast<unsigned char>(bank.at(7)) << 8;
}

TEST(DropOption, EachNodeReadsItsOwnDropFileAndTimeBank) {
    TempDir dir;
    // Line 2 names a directory that does not exist: only --drop can find the files.
    dir.write("zentar.cfg",
              "GAP\n/no/such/node\nThe BBS\nThe Sysop\n0\n\n50\n30\nTIME\n120\nZENTAR\n500\n");
    dir.write("node1/door.sys", localDoorSys("Ann Lee"));
    dir.write("node1/nwork/doors.tmp", bankHolding(100));
    dir.write("node2/DOOR.SYS", localDoorSys("Bo Ek"));
    game::MachineTable cherries = game::defaultMachineTable();
    cherries.weights = {1, 0, 0, 0, 0, 0, 0, 0};
    cherries.weightTotal = 1;
    dir.write("MACHINE.DAT", game::machineFileText(cherries));
    const struct {
        const char* node;
        std::string dropPath;  // a directory, or the file itself in another letter case
        const char* name;
        bool bank;
    } cases[] = {
        {"node1", dir.file("node1").string(), "Ann Lee", true},
        {"node2", dir.file("node2").string() + "/Door.Sys", "Bo Ek", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.node);
        PtyOptions o;
        o.arguments = {ZENTAR_SLOTS_BIN, "zentar.cfg", "--drop=" + c.dropPath};
        o.workingDirectory = dir.path().string();
        PtySession s(o);
        ASSERT_TRUE(s.waitForText("turns left today", kWaitMs)) << s.console().screenText();
        EXPECT_TRUE(s.waitForText(c.name, kWaitMs)) << s.console().screenText();
        EXPECT_TRUE(s.waitForText("Time Left : 44", kWaitMs)) << s.console().screenText();
        s.sendKeys("\x1b[18~");  // F7: the sysop gives five minutes
        ASSERT_TRUE(s.waitForText("Time Left : 49", kWaitMs)) << s.console().screenText();
        // A pull takes the minutes left from the call; the machine shows cherries only.
        s.sendKeys("p");
        ASSERT_TRUE(s.waitForText("POINTS", kWaitMs)) << s.console().screenText();
        s.sendKeys("\r");
        ASSERT_TRUE(s.waitForText("Five Cherries!", kWaitMs)) << s.console().screenText();
        s.sendKeys("\x1b");
        ASSERT_TRUE(s.waitForText("turns left today", kWaitMs)) << s.console().screenText();
        s.sendKeys("\x1b");
        const auto status = s.waitForExit(kWaitMs);
        ASSERT_TRUE(status) << s.console().screenText();
        EXPECT_EQ(status->exitCode, 0);
    }
    const std::string bank = dir.read("node1/nwork/doors.tmp");
    EXPECT_EQ(bankMinutes(bank), 105) << "node 1's bank took the five minutes given";
    EXPECT_EQ(bank.substr(8), bankHolding(100).substr(8));
    EXPECT_FALSE(dir.exists("node2/NWORK/DOORS.TMP"));
}

}  // namespace
}  // namespace zentar::helpers
