// The editor's odds page as rows of the screen: the report of --odds, a line too
// long for 80 columns going on in the next row rather than running off the
// screen.

#include "game/editor_odds.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/odds_report.hpp"

namespace zentar::game {
namespace {

TEST(EditorOdds, ALineLongerThanTheScreenGoesOnInTheNextRow) {
    MachineTable table = defaultMachineTable();
    table.weights.fill(65535);  // counts of some thirty digits
    table.weightTotal = 65535;
    table.combo(1).pays = 32767;
    const std::vector<std::string> rows = editorOddsRows(table);
    std::size_t at = 0;
    while (at < rows.size() && rows[at].rfind("Return to player:", 0) != 0)
        ++at;
    ASSERT_LT(at + 1, rows.size());
    const std::string report = formatOddsReport(computeOdds(table), table, kEditorOddsSource);
    const std::size_t start = report.find("Return to player:");
    const std::string line = report.substr(start, report.find('\n', start) - start);
    ASSERT_GT(line.size(), 80u);
    EXPECT_EQ(rows[at].size(), 80u);
    EXPECT_EQ(rows[at] + rows[at + 1], line);
    EXPECT_EQ(rows[at + 2].rfind("Turns per pull:", 0), 0u) << "the next line on its own row";
    for (const std::string& row : rows)
        EXPECT_LE(row.size(), 80u) << row;
}

}  // namespace
}  // namespace zentar::game
