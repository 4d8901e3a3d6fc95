/*
 * Turns the odds of a machine table into text for the editor. editorOddsRows cuts the formatted
 * report into screen rows, showEditorOdds pages through them with a key press after each page, and
 * returnToPlayerLine computes the odds of two tables to set their returns side by side. The tables
 * are only read.
 */
#include "game/editor_odds.hpp"

#include <algorithm>
#include <cstddef>

#include "game/odds_report.hpp"
#include "game/screen_helpers.hpp"
#include "platform/pc_colors.hpp"

namespace zentar::game {

namespace {

constexpr std::size_t kScreenColumns = 80;
constexpr int kPromptRow = 23;

std::string returnText(const MachineTable& table) {
    const OddsReport report = computeOdds(table);
    return percentText(report.returned, report.all, 2) + " %";
}

}  // namespace

std::vector<std::string> editorOddsRows(const MachineTable& table) {
    const std::string report = formatOddsReport(computeOdds(table), table, kEditorOddsSource);
    std::vector<std::string> rows;
    std::size_t start = 0;
    while (start < report.size()) {
        std::size_t end = report.find('\n', start);
        if (end == std::string::npos) end = report.size();
        std::string_view line(report.data() + start, end - start);
        // The body runs once even for an empty line, which keeps its blank row. A line of 200
        // characters gives rows of 80, 80 and 40; one of exactly 80 gives a single row.
        do {
            rows.emplace_back(line.substr(0, kScreenColumns));
            line.remove_prefix(std::min(line.size(), kScreenColumns));
        } while (!line.empty());
        // Steps over the line end, so one that closes the report adds no blank row.
        start = end + 1;
    }
    return rows;
}

void showEditorOdds(door::Door& door, const MachineTable& table) {
    const std::vector<std::string> rows = editorOddsRows(table);
    const auto perPage = static_cast<std::size_t>(kEditorOddsRows);
    // With 45 rows the pages start at 0, 22 and 44, and the last one holds a single row.
    for (std::size_t first = 0; first < rows.size(); first += perPage) {
        door::setColor(door.out, pc::kLightGrey, pc::kBlack);
        door::clearScreen(door.out);
        const std::size_t last = std::min(rows.size(), first + perPage);
        for (std::size_t i = first; i < last; ++i) {
            if (rows[i].empty()) continue;
            door::gotoXY(door.out, 1, static_cast<int>(i - first) + 1);
            door::writeText(door.out, rows[i]);
        }
        door::setColor(door.out, pc::kLightMagenta, pc::kBlack);
        writeCentered(door.out, kPromptRow, last < rows.size() ? kEditorOddsMore : kEditorOddsBack);
        door::readKey(door);
    }
}

std::string returnToPlayerLine(const MachineTable& before, const MachineTable& after) {
    return "Return to player: " + returnText(before) + " before the edits, " + returnText(after) +
           " after them";
}

}  // namespace zentar::game
