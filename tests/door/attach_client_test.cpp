/*
 * Checks the two pure functions of the attach client, with no socket involved: one turns the
 * command line into an optional command, the other lays out one door's status as a fixed-width
 * row.
 */
#include "door/attach_client.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "door/door_status.hpp"

namespace zentar::door {
namespace {

TEST(AttachRequest, OnlyAsTheFirstOption) {
    struct Case {
        std::vector<std::string> args;
        std::optional<AttachCommand> command;
    };
    // A path is expected back exactly as typed, trailing slash included. An attach option after
    // another argument gives nullopt, whereas one lacking its path still gives a command.
    const Case cases[] = {
        {{"zentar-slots", "--attach", "/run/zs.sock"}, AttachCommand{"/run/zs.sock", false}},
        {{"zentar-slots", "--attach=/run/zs.sock"}, AttachCommand{"/run/zs.sock", false}},
        {{"zentar-slots", "--attach", "/run/zs/", "--list"}, AttachCommand{"/run/zs/", true}},
        {{"zentar-slots", "--attach=/run/zs", "--list"}, AttachCommand{"/run/zs", true}},
        // The client then says it cannot connect.
        {{"zentar-slots", "--attach"}, AttachCommand{"", false}},
        {{"zentar-slots", "NODE1.CFG", "--attach", "/run/zs.sock"}, std::nullopt},
        {{"zentar-slots", "--console=/run/zs.sock", "NODE1.CFG"}, std::nullopt},
        {{"zentar-slots"}, std::nullopt},
    };
    for (const Case& c : cases) {
        // The pointers in argv lead into these strings, so the copy must be writable and stay
        // unresized until the call returns.
        std::vector<std::string> args = c.args;
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        EXPECT_EQ(attachRequest(static_cast<int>(argv.size()), argv.data()), c.command)
            << args.size();
    }
}

TEST(DoorListLine, ColumnsAndWhatADoorMayNotShow) {
    // Padding counts characters, not bytes: "Ann Lée" is 8 bytes but gets 13 blanks to fill 20
    // columns.
    EXPECT_EQ(doorListLine({3, "Ann Lée", 12, 48, 1500, "machine", true}),
              "   3  Ann Lée                12 min   48 left      1500  machine     attached");
    EXPECT_EQ(doorListLine({12, "A caller with a name longer than twenty", 100, -5, std::nullopt,
                            "scores", false}),
              "  12  A caller with a name  100 min   -5 left         -  scores      -");
    // Text with no CP437 form, C1 controls among it, is shown as '?'.
    EXPECT_EQ(doorListLine({1, "x\u009b2Jy", 0, 1, 0, "menu", false}).substr(6, 5), "x?2Jy");
}

}  // namespace
}  // namespace zentar::door
