// The scores screen paging the ANSI bulletin: what each page shows and how many
// prompts wait, for bulletins of 0, 13, 14 and 40 players; the lines never shown;
// no bulletin at all.

#include "game/scores_screen.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "game/game_flow_fixture.hpp"
#include "game/screen_helpers.hpp"
#include "platform/system_calls.hpp"
#include "records/standings.hpp"
#include "records/standings_layout.hpp"
#include "tools/share_holder_client.hpp"

namespace zentar::game {
namespace {

using namespace test_flow;
using namespace records;

// The ANSI bulletin of `players` players ("Player 01" first, or another
// `prefix`, highest amount first), as the standings write it.
std::string bulletinOf(int players, const std::vector<std::string>& extraNames = {},
                       const std::string& prefix = "Player ") {
    std::vector<std::string> lines = clearStandings({"Ann", "900"}, "05-01-24").ansi;
    std::vector<std::string> playerLines;
    for (int i = 1; i <= players; ++i) {
        const std::string name = prefix + (i < 10 ? "0" : "") + std::to_string(i);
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
    // Rows 1 to 23 as the screen shows them now.
    Page shownPage() {
        Page page;
        for (int r = 1; r <= 23; ++r)
            page.rows.push_back(row(r));
        return page;
    }
    // Shows the scores with enough keys for `maxPrompts` prompts; the pages as each
    // prompt showed them.
    std::vector<Page> show(int maxPrompts = 6) {
        std::vector<Step> steps;
        for (int i = 0; i < maxPrompts; ++i) {
            steps.push_back({"k", [this] { pages.push_back(shownPage()); }});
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
// it whole, deny everyone and lock it, as the standings update does.
TEST_F(ScoresScreenTest, APagePromptHoldsNoLockOnTheBulletin) {
    dir.write("ZENTAR.ANS", bulletinOf(40));
    const std::string path = (dir.path() / "ZENTAR.ANS").string();
    std::vector<std::string> replies;
    std::vector<Step> steps;
    for (int i = 0; i < 3; ++i) {
        steps.push_back({"k", [&, this] {
                             pages.push_back(shownPage());
                             test_tools::ShareHolder other;
                             replies.push_back(other.send("open 0 12 " + path));  // deny all
                             replies.push_back(other.send("lock 0 0 999999999"));
                         }});
    }
    script(steps);
    EXPECT_TRUE(helpers::returns([&] { showScores(door, "ZENTAR"); }));
    EXPECT_EQ(replies, std::vector<std::string>(6, "ok"));
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_TRUE(pages[2].has("Player 40"));
}

// Each page is read when it is shown: a bulletin that another node rewrote while
// the caller read a page goes on, after the prompt, at the same line of the
// bulletin as it is now.
TEST_F(ScoresScreenTest, ThePageAfterAPromptIsReadFromTheBulletinAsItIsThen) {
    struct Case {
        const char* name;
        std::string rewritten;        // what the bulletin holds after the first prompt
        std::size_t pages;            // prompts shown in all
        const char* secondPageFirst;  // the player on row 8 of the second page
    };
    const std::string moved = [] {
        // Three players ahead of the others: line 22, where Player 14 stood, is
        // now Player 11's.
        std::string data = bulletinOf(40);
        auto lines = bulletinLines(data);
        for (const char* name : {"Newcomer C", "Newcomer B", "Newcomer A"})
            lines.insert(lines.begin() + 8, ansiPlayerLine(name, "05-17-24", 20'000));
        return bulletinData(lines);
    }();
    const Case cases[] = {
        {"players renamed in place", bulletinOf(40, {}, "Renamed "), 3, "Renamed 14"},
        {"players put in ahead", moved, 4, "Player 11"},
        {"a bulletin that ends before the line", bulletinOf(1), 1, nullptr},
        {"the same bulletin", bulletinOf(40), 3, "Player 14"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("ZENTAR.ANS", bulletinOf(40));
        pages.clear();
        std::vector<Step> steps = {{"k", [&, this] {
                                        pages.push_back(shownPage());
                                        dir.write("ZENTAR.ANS", c.rewritten);
                                    }}};
        for (int i = 0; i < 4; ++i)
            steps.push_back({"k", [this] { pages.push_back(shownPage()); }});
        script(steps);
        EXPECT_TRUE(helpers::returns([&] { showScores(door, "ZENTAR"); }));
        ASSERT_EQ(pages.size(), c.pages);
        EXPECT_EQ(pages[0].rowOf("Player 13"), 20) << "the first page as it was read";
        if (c.secondPageFirst != nullptr) {
            EXPECT_EQ(pages[1].rowOf(c.secondPageFirst), 8);
            EXPECT_FALSE(pages[1].has("Player 01"));
        }
    }
}

// Bytes the door reads from one file, counted through the system-call seam.
class CountingReads : public platform::SystemCalls {
  public:
    explicit CountingReads(std::string suffix) : suffix_(std::move(suffix)) {}
    ssize_t read(int fd, void* buffer, size_t size) override {
        const ssize_t got = SystemCalls::read(fd, buffer, size);
        char path[4096] = {};
        const ssize_t n =
            ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path - 1);
        if (got > 0 && n > 0 &&
            std::string_view(path, static_cast<std::size_t>(n)).ends_with(suffix_))
            bytes += static_cast<std::size_t>(got);
        return got;
    }
    std::size_t bytes = 0;

  private:
    std::string suffix_;
};

// A caller who reads two pages of a long bulletin and then leaves has had the
// door read about those pages, not the whole bulletin.
TEST_F(ScoresScreenTest, OnlyThePagesShownAreRead) {
    const std::string data = bulletinOf(3000);
    dir.write("ZENTAR.ANS", data);
    std::vector<Step> steps;
    for (int i = 0; i < 2; ++i)
        steps.push_back({"k", [this] { pages.push_back(shownPage()); }});
    script(steps);
    CountingReads reads("/ZENTAR.ANS");
    {
        const platform::ScopedSystemCalls counted(reads);
        // The script runs out at the third page: the inactivity limit ends the call.
        EXPECT_FALSE(helpers::returns([&] { showScores(door, "ZENTAR"); }));
    }
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[1].rowOf("Player 14"), 8);
    EXPECT_GT(reads.bytes, 0u);
    EXPECT_LT(reads.bytes, data.size() / 4) << "of " << data.size() << " bytes";
}

}  // namespace
}  // namespace zentar::game
