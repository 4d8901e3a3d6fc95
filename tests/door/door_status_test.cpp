#include "door/door_status.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zentar::door {
namespace {

// What a door says of itself comes back as it was said; a line that does not
// hold together is no status at all.
TEST(DoorStatusLine, ReadsBackWhatTheDoorSaid) {
    const DoorStatus full{3, "Ann Lée", 12, 48, 1500, "machine", true};
    DoorStatus noBalance{17, "Bob", 0, 60, std::nullopt, "menu", false};
    for (const DoorStatus& status : {full, noBalance}) {
        const std::string line = encodeDoorStatus(status);
        ASSERT_TRUE(line.ends_with('\n'));
        EXPECT_EQ(decodeDoorStatus(line.substr(0, line.size() - 1)), status) << line;
    }
    // A caller's name with a tab or line end in it cannot break the line apart.
    const DoorStatus sly{4, "Eve\tsysop=1\nnode=9", 1, 2, 3, "menu", false};
    const std::string line = encodeDoorStatus(sly);
    EXPECT_EQ(line.find('\n'), line.size() - 1);
    const auto read = decodeDoorStatus(line.substr(0, line.size() - 1));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->node, 4);
    EXPECT_FALSE(read->sysopAttached);
    EXPECT_EQ(read->caller, "Eve sysop=1 node=9");

    const char* const broken[] = {
        "",
        "caller=Ann\ton=1",        // no node
        "node=three\tcaller=Ann",  // a node that is no number
        "node=3\ton=12x",          // nor minutes
        "node=3\tbalance=99999999999999999999",
    };
    for (const char* text : broken)
        EXPECT_FALSE(decodeDoorStatus(text)) << text;
    EXPECT_FALSE(decodeDoorStatus("node=3\tcaller=" + std::string(kMaxStatusLine, 'x')));
    // Names it does not know are passed over, for doors that say more.
    EXPECT_EQ(decodeDoorStatus("node=5\tmood=good\tleft=7")->minutesLeft, 7);
}

}  // namespace
}  // namespace zentar::door
