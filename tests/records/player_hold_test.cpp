// The hold a call keeps on its caller's record, between the opens of two nodes
// in this process (OFD locks part opens, not processes): one call per record,
// the record read again under the hold, and the record's own locks left free.

#include "records/player_hold.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "records/file_test_support.hpp"
#include "records/player_file.hpp"

namespace zentar::records {
namespace {

constexpr NewPlayerTerms kTerms{7000, 40};

struct PlayerHoldTest : test_tools::DataFileTest {
    std::string players = dir / "PLAYERS.DAT";
    // A second node's file state.
    support::FileAccess otherNode{clock, support::kInitialOpenMode,
                                  [this](std::string_view line) { messages.emplace_back(line); }};

    std::uint32_t load(support::FileAccess& node, std::string_view name, PlayerRecord& player) {
        return loadPlayer(node, name, kTerms, clock.today(), player, players);
    }
};

TEST_F(PlayerHoldTest, ARecordIsHeldByOneCallAtATimeAndFreeWhenItEnds) {
    PlayerRecord ann, bob;
    const std::uint32_t annIndex = load(files, "Ann", ann);
    const std::uint32_t bobIndex = load(files, "Bob", bob);

    std::optional<PlayerHold> first(std::in_place);
    ASSERT_TRUE(first->take(files, annIndex, ann, players));
    EXPECT_TRUE(first->held());

    PlayerHold second;
    PlayerRecord untouched;
    untouched.money = -1;
    EXPECT_FALSE(second.take(otherNode, annIndex, untouched, players)) << "Ann plays already";
    EXPECT_EQ(untouched.money, -1) << "a refused hold reads nothing";
    EXPECT_FALSE(second.held());

    PlayerHold bobsCall;
    EXPECT_TRUE(bobsCall.take(otherNode, bobIndex, bob, players)) << "another caller is free";

    first.reset();  // Ann's call ends
    PlayerHold next;
    EXPECT_TRUE(next.take(otherNode, annIndex, ann, players));
    EXPECT_TRUE(messages.empty());
}

TEST_F(PlayerHoldTest, TheRecordIsReadAgainUnderTheHoldAndItsOwnLocksStayFree) {
    PlayerRecord loaded;
    const std::uint32_t index = load(files, "Ann", loaded);
    // Another node's call of Ann ends after this node loaded the record and
    // before it took the hold: what that call saved is what this one plays on.
    PlayerRecord saved = loaded;
    saved.money = 123;
    saved.turnsLeft = 4;
    savePlayer(otherNode, index, clock.today(), saved, players);

    PlayerHold hold;
    ASSERT_TRUE(hold.take(files, index, loaded, players));
    EXPECT_EQ(loaded.money, 123);
    EXPECT_EQ(loaded.turnsLeft, 4);

    // Held, the record is still found, read and written by others at once (a
    // rollover's stake reset, a search of the file).
    PlayerRecord found;
    EXPECT_EQ(load(otherNode, "Ann", found), index);
    EXPECT_EQ(found.money, 123);
    loaded.money = 500;
    savePlayer(files, index, clock.today(), loaded, players);
    EXPECT_EQ(load(otherNode, "Ann", found), index);
    EXPECT_EQ(found.money, 500);
    EXPECT_TRUE(messages.empty());
}

TEST_F(PlayerHoldTest, APlayerFileThatCannotBeOpenedEndsTheCall) {
    PlayerHold hold;
    PlayerRecord player;
    EXPECT_EQ(endingMessage([&] { hold.take(files, 0, player, players); }), kPlayersReadError);
    EXPECT_FALSE(hold.held());
}

}  // namespace
}  // namespace zentar::records
