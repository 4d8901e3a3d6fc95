// The odds while the sysop edits the machine, through the real program: O in the
// editor shows the report of the table as it stands, which must be the report
// `zentar-slots --odds` gives of MACHINE.DAT once the table is saved; the exit
// prompt says what the edits did to the return to player; R leaves the file as
// it was, byte for byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "helpers/local_game_dir.hpp"
#include "helpers/program_run.hpp"
#include "helpers/pty_session.hpp"
#include "helpers/text_lines.hpp"

namespace zentar::helpers {
namespace {

constexpr int kWaitMs = 10'000;
constexpr const char* kKeyHelp = "<E>Edit <2/8>Next/Prev <4/6>Next/Prev Field  <ESC> Exit/Save";

std::string text(const PtySession& s) {
    return s.console().screenText();
}

std::string row(const PtySession& s, int r) {
    std::string text = s.console().textAt(1, r, 80);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// Logs on as the sysop of the sample configuration and opens the editor.
void openEditor(PtySession& s) {
    ASSERT_TRUE(s.waitForText("Please enter your name", kWaitMs)) << text(s);
    s.sendKeys("Sysop\r");
    ASSERT_TRUE(s.waitForText("Configure machine", kWaitMs)) << text(s);
    s.sendKeys("c");
    ASSERT_TRUE(s.waitUntil(
        [&] {
            return s.console().textAt(7, 21, 11) == "Bars Across" &&
                   s.console().findRow(kKeyHelp) != 0;
        },
        kWaitMs))
        << text(s);
}

// O, then every page of the report until the editor is back: the report's rows
// as the screen showed them, the prompts left out.
std::vector<std::string> oddsPages(PtySession& s) {
    std::vector<std::string> rows;
    s.sendKeys("o");
    for (int page = 1; page <= 5; ++page) {
        EXPECT_TRUE(s.waitUntil(
            [&] {
                return s.console().findRow("Press <Any Key> for more") == 23 ||
                       s.console().findRow("Press <Any Key> to return to the editor") == 23;
            },
            kWaitMs))
            << text(s);
        const bool last = s.console().findRow("Press <Any Key> to return to the editor") == 23;
        for (int r = 1; r <= 22; ++r)
            rows.push_back(row(s, r));
        s.sendKeys(" ");
        if (last) break;
        EXPECT_TRUE(s.waitUntil([&] { return s.console().findRow("for more") == 0; }, kWaitMs));
    }
    EXPECT_TRUE(s.waitForText(kKeyHelp, kWaitMs)) << "back in the editor: " << text(s);
    // The last page's rows below the report are blank.
    while (!rows.empty() && rows.back().empty())
        rows.pop_back();
    return rows;
}

// The report of --odds, line for line, against the rows the editor showed; the
// heading names what each reports on.
void expectSameReport(const std::vector<std::string>& shown, const LocalGameDir& game) {
    const ProgramRun run = runProgram({ZENTAR_SLOTS_BIN, "--odds"}, game.dir.path().string());
    ASSERT_EQ(run.exitCode, 0) << run.standardError;
    const std::vector<std::string> report = textLines(run.standardOutput);
    ASSERT_EQ(shown.size(), report.size()) << run.standardOutput;
    EXPECT_EQ(report.front(), "Odds of MACHINE.DAT");
    EXPECT_EQ(shown.front(), "Odds of the table in the editor (not saved)");
    for (std::size_t i = 1; i < report.size(); ++i)
        EXPECT_EQ(shown[i], report[i]) << "line " << i + 1;
}

TEST(EditorOdds, TheOddsPageIsTheReportOfTheSavedTable) {
    const struct {
        const char* what;
        const char* keys;  // the edit from field 1, then 4 to the field before
        int column;        // where that field is
        int row;
        const char* returnLine;
    } cases[] = {
        // E and ENTER on a weight change nothing but make the prompt come; field 2,
        // and 4 leads to the last pays.
        {"the default machine", "e\r4", 23, 21,
         "Return to player: 133.84 % before the edits, 133.84 % after them"},
        // One Cherry (one pull in five) pays nothing: its 20.40 % of the return go.
        {"an edited table", "3e0\r4", 24, 6,
         "Return to player: 133.84 % before the edits, 113.44 % after them"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LocalGameDir game;
        PtySession s(game.options());
        openEditor(s);
        s.sendKeys(c.keys);
        const auto onTheField = [&] {
            return s.console().cursorColumn() == c.column && s.console().cursorRow() == c.row;
        };
        ASSERT_TRUE(s.waitUntil(onTheField, kWaitMs)) << text(s);
        const std::vector<std::string> shown = oddsPages(s);
        EXPECT_TRUE(s.waitUntil(onTheField, kWaitMs)) << "the editor is where it was";
        s.sendKeys("\x1b");
        ASSERT_TRUE(s.waitForText("<R>eset from disk", kWaitMs)) << text(s);
        EXPECT_EQ(s.console().findRow(c.returnLine), 12) << text(s);
        s.sendKeys("s");
        ASSERT_TRUE(s.waitForText("turns left today", kWaitMs)) << text(s);
        expectSameReport(shown, game);
        s.sendKeys("\x1b");
        ASSERT_TRUE(s.waitForExit(kWaitMs));
    }
}

TEST(EditorOdds, ResetAfterTheOddsLeavesMachineDatAsItWas) {
    LocalGameDir game;
    PtySession s(game.options());
    openEditor(s);
    const std::string before = game.dir.read("MACHINE.DAT");
    ASSERT_FALSE(before.empty());
    s.sendKeys("3e0\r");
    const std::vector<std::string> shown = oddsPages(s);
    ASSERT_GT(shown.size(), 22u) << "two pages";
    EXPECT_NE(
        std::find(shown.begin(), shown.end(),
                  " 1  One Cherry          0      0  20.40000000 %          4.9          17.98 %"),
        shown.end())
        << "the edit is in the odds before it is saved (the bet kept is its share): "
        << testing::PrintToString(shown);
    s.sendKeys("\x1b");
    ASSERT_TRUE(s.waitForText("<R>eset from disk", kWaitMs)) << text(s);
    s.sendKeys("r");
    ASSERT_TRUE(s.waitForText("turns left today", kWaitMs)) << text(s);
    EXPECT_EQ(game.dir.read("MACHINE.DAT"), before);
    s.sendKeys("\x1b");
    ASSERT_TRUE(s.waitForExit(kWaitMs));
}

}  // namespace
}  // namespace zentar::helpers
