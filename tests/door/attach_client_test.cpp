// Which command lines ask for the attach client rather than a door.

#include "door/attach_client.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zentar::door {
namespace {

TEST(AttachRequest, OnlyAsTheFirstOption) {
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> path;
    };
    const Case cases[] = {
        {{"zentar-slots", "--attach", "/run/zs.sock"}, "/run/zs.sock"},
        {{"zentar-slots", "--attach=/run/zs.sock"}, "/run/zs.sock"},
        {{"zentar-slots", "--attach"}, ""},  // attachConsole then says it cannot connect
        {{"zentar-slots", "NODE1.CFG", "--attach", "/run/zs.sock"}, std::nullopt},
        {{"zentar-slots", "--console=/run/zs.sock", "NODE1.CFG"}, std::nullopt},
        {{"zentar-slots"}, std::nullopt},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        EXPECT_EQ(attachRequest(static_cast<int>(argv.size()), argv.data()), c.path) << args.size();
    }
}

}  // namespace
}  // namespace zentar::door
