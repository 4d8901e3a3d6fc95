// The scores screen paging the ANSI bulletin: what each page shows and how many
// prompts wait, for bulletins of 0, 13, 14 and 40 players; the lines never shown;
// no bulletin at all.

#include "game/scores_screen.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game_flow_fixture.hpp"
#include "game/screen_helpers.hpp"
#include "records/standings.hpp"
#include "records/standings_layout.hpp"
#include "tools/share_holder_client.hpp"

namespace zentar::game {
namespace {

using namespace test_flow;
using namespace records;

// The ANSI bulletin of `players` players ("Player 01" first, highest amount
// first), as the standings write it.
std::string bulletinOf(int players, const std::vector<std::string>& extraNames = {}) {
    std::vector<std::string> lines = clearStandings({"Ann", "900"}, "05-01-24").ansi;
    std::vector<std::string> playerLines;
    for (int i = 1; i <= players; ++i) {
        const std::string name = (i < 10 ? "Player 0" : "Player ") + std::to_string(i);
        playerLines.push_back(ansiPlayerLine(name, "05-17-24", 10'000 - i));
    }
    for (const std::string& name : extraNames) {
        playerLines.push_back(ansiPlayerLine(name, "05-17-24", 1));
    }
    lines.insert(lines.end() - 2, playerLines.begin(), playerLines.end());
    return bulletinData(lines);
}

struct Page {
    std::vector<std::string> rows;  // rows 1 to 23 as shown at the prompt
    bool has(std::string_view text) const {
        for (const std::string& r : rows) {
            if (r.find(text) != std::string::npos) return true;
        }
        return false;
    }
    int rowOf(std::string_view text) const {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].find(text) != std::string::npos) return static_cast<int>(i) + 1;
        }
        return 0;
    }
};

class ScoresScreenTest : public GameFlowTest {
  protected:
    // Shows the scores with enough keys for `maxPrompts` prompts; the pages as each
    // prompt showed them.
    std::vector<Page> show(int maxPrompts = 6) {
        std::vector<Step> steps;
        for (int i = 0; i < maxPrompts; ++i) {
            steps.push_back({"k", [this] {
                                 Page page;
                                 for (int r = 1; r <= 23; ++r)
                                     page.rows.push_back(row(r));
                                 pages.push_back(page);
                             }});
        }
        script(steps);
        EXPECT_TRUE(helpers::returns([&] { showScores(door, "ZENTAR"); }));
        return pages;
    }
    std::vector<Page> pages;
};

TEST_F(ScoresScreenTest, NoBulletin) {
    const auto shown = show();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].rowOf("No Scores are currently posted"), 2);
    EXPECT_EQ(shown[0].rowOf("Press <any key> to return to menu"), 4);
}

TEST_F(ScoresScreenTest, PagingByThePlayerCount) {
    struct Case {
        int players;
        std::vector<int> perPage;  // players shown on each page
    };
    const Case cases[] = {
        {0, {0}},
        {13, {13}},  // the 13th fills the page; the footer read next is dropped
        {14, {13, 1}},
        {40, {13, 14, 13}},  // the last page is full at the footer rule
    };
    const std::string rule = "─────────────────────────────────────────";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.players);
        dir.write("ZENTAR.ANS", bulletinOf(c.players));
        pages.clear();
        const auto shown = show();
        ASSERT_EQ(shown.size(), c.perPage.size());
        int next = 1;
        for (std::size_t p = 0; p < shown.size(); ++p) {
            const Page& page = shown[p];
            SCOPED_TRACE("page " + std::to_string(p + 1));
            EXPECT_NE(page.rows[0].find("Top Player: Ann with $900"), std::string::npos)
                << page.rows[0];
            EXPECT_NE(page.rows[1].find("05-01-24"), std::string::npos) << page.rows[1];
            EXPECT_EQ(page.rowOf("Current Standings"), 4);
            EXPECT_EQ(page.rowOf("Player Name"), 6);
            EXPECT_EQ(page.rowOf("Press <any key> to continue"), 23);
            EXPECT_FALSE(page.has("@"));
            int players = 0;
            for (int r = 8; r <= 22; ++r) {
                if (page.rows[r - 1].find("Player ") != std::string::npos &&
                    page.rows[r - 1].find("Player Name") == std::string::npos) {
                    const std::string name =
                        (next < 10 ? "Player 0" : "Player ") + std::to_string(next);
                    EXPECT_NE(page.rows[r - 1].find(name), std::string::npos)
                        << "row " << r << ": " << page.rows[r - 1];
                    EXPECT_EQ(r, 8 + players) << "players follow the header without a gap";
                    ++players;
                    ++next;
                }
            }
            EXPECT_EQ(players, c.perPage[p]);
            EXPECT_NE(page.rows[8 + players - 1].find(rule), std::string::npos)
                << "the footer rule closes the page: " << page.rows[8 + players - 1];
        }
        EXPECT_EQ(next, c.players + 1) << "every player was shown once";
    }
}

TEST_F(ScoresScreenTest, ANameWithAnAtSignIsNotListed) {
    dir.write("ZENTAR.ANS", bulletinOf(2, {"Mail@Home"}));
    const auto shown = show();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].has("Player 02"));
    EXPECT_FALSE(shown[0].has("Mail"));
    EXPECT_FALSE(shown[0].has("Home"));
}

TEST_F(ScoresScreenTest, ANameWithAnAtSignRightAfterAFullPageIsNotListedEither) {
    // The line read after the prompt of a full page would start the next page.
    struct Case {
        int players;
        std::size_t pages;
        const char* lastShown;
    };
    const Case cases[] = {
        {13, 1, "Player 13"},  // then the footer: no second page
        {27, 2, "Player 27"},  // Player 14 to 27 on the second page
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.players);
        std::string data = bulletinOf(c.players);
        // "Mail@Home" goes in right after Player 13.
        const auto lines = bulletinLines(data);
        std::vector<std::string> withAt(lines.begin(), lines.begin() + 8 + 13);
        withAt.push_back(ansiPlayerLine("Mail@Home", "05-17-24", 9'000));
        withAt.insert(withAt.end(), lines.begin() + 8 + 13, lines.end());
        dir.write("ZENTAR.ANS", bulletinData(withAt));
        pages.clear();
        const auto shown = show();
        ASSERT_EQ(shown.size(), c.pages);
        for (const Page& page : shown) {
            EXPECT_FALSE(page.has("Mail"));
            EXPECT_FALSE(page.has("@"));
        }
        EXPECT_TRUE(shown.back().has(c.lastShown));
        if (c.pages == 2) {
            EXPECT_EQ(shown[1].rowOf("Player 14"), 8) << "the page starts at the next player";
        }
    }
}

// While the caller reads a page, the bulletin is not held: another node can take
// it whole, deny everyone and lock it, as the standings update does, and what it
// writes meanwhile does not change the pages already read.
TEST_F(ScoresScreenTest, APagePromptHoldsNoLockOnTheBulletin) {
    dir.write("ZENTAR.ANS", bulletinOf(40));
    const std::string path = (dir.path() / "ZENTAR.ANS").string();
    std::vector<std::string> replies;
    std::vector<Step> steps;
    for (int i = 0; i < 3; ++i) {
        steps.push_back({"k", [&, this] {
                             Page page;
                             for (int r = 1; r <= 23; ++r)
                                 page.rows.push_back(row(r));
                             pages.push_back(page);
                             test_tools::ShareHolder other;
                             replies.push_back(other.send("open 0 12 " + path));  // deny all
                             replies.push_back(other.send("lock 0 0 999999999"));
                             dir.write("ZENTAR.ANS", bulletinOf(1));
                         }});
    }
    script(steps);
    EXPECT_TRUE(helpers::returns([&] { showScores(door, "ZENTAR"); }));
    EXPECT_EQ(replies, std::vector<std::string>(6, "ok"));
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_TRUE(pages[2].has("Player 40"));
}

}  // namespace
}  // namespace zentar::game
