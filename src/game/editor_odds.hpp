#pragma once
// The odds of the machine's table while the sysop edits it, before anything is
// saved: the same exact report as `zentar-slots --odds` (odds_report.hpp), shown
// on the editor's screen a page at a time, and the line of the editor's exit
// prompt that says what the edits did to the return to player.

#include <string>
#include <string_view>
#include <vector>

#include "door/door.hpp"
#include "game/machine_table.hpp"

namespace zentar::game {

// What the report's heading names: the table as it stands in the editor.
inline constexpr std::string_view kEditorOddsSource = "the table in the editor (not saved)";
// Report rows on a page; row 23 holds the page's prompt.
inline constexpr int kEditorOddsRows = 22;
inline constexpr std::string_view kEditorOddsMore = "Press <Any Key> for more";
inline constexpr std::string_view kEditorOddsBack = "Press <Any Key> to return to the editor";

// The report of `table` as the screen shows it: each line of formatOddsReport a
// row, a line longer than 80 columns cut into rows of 80 (the rest on the rows
// after it), an empty line an empty row.
std::vector<std::string> editorOddsRows(const MachineTable& table);

// Shows editorOddsRows, kEditorOddsRows to a page: the screen cleared, the rows
// from row 1 in light grey, kEditorOddsMore (or kEditorOddsBack on the last
// page) centred on row 23 in light magenta, then a key (readKey, so its limits
// and the sysop's keys go on) before the next page. Leaves the screen to the
// editor, which draws itself again.
void showEditorOdds(door::Door& door, const MachineTable& table);

// "Return to player: 133.84 % before the edits, 98.17 % after them" for the
// table as the editor found it and as it stands.
std::string returnToPlayerLine(const MachineTable& before, const MachineTable& after);

}  // namespace zentar::game
