#include "game/scores_screen.hpp"

#include <cstdint>
#include <string>
#include <utility>

#include "game/screen_helpers.hpp"
#include "platform/dos_mode.hpp"
#include "platform/pc_colors.hpp"
#include "records/standings_layout.hpp"
#include "support/file_exists.hpp"
#include "support/paged_text_file.hpp"
#include "support/program_end.hpp"

namespace zentar::game {

namespace {

constexpr int kLinesPerPage = 20;
// Top line, date line and the five header lines of a new page; its first player
// line follows them uncounted, so a further page holds up to 14 players.
constexpr int kNewPageCount = 7;
constexpr int kPromptRow = 23;
constexpr std::string_view kContinuePrompt = "Press <any key> to continue";

void waitForKeyAt23(door::Door& door) {
    door::setColor(door.out, pc::kLightCyan, pc::kBlack);
    writeCentered(door.out, kPromptRow, kContinuePrompt);
    door::readKey(door);
}

bool contains(std::string_view line, char c) {
    return line.find(c) != std::string_view::npos;
}

// The next line that may be shown: lines holding "@" (the BBS's own codes, and a
// player whose name has one) are passed over wherever they stand.
std::string nextShowableLine(support::PagedTextFile& file) {
    std::string line;
    do {
        line = file.readLine();
    } while (contains(line, '@') && !file.atEnd());
    return contains(line, '@') ? std::string() : line;
}

}  // namespace

void showScores(door::Door& door, std::string_view bulletinName) {
    door::Output& out = door.out;
    door::clearScreen(out);
    const std::string name = records::standingsFileNames(bulletinName).ansi;
    if (!support::fileExists(door.files, name)) {
        writeCentered(out, 2, "No Scores are currently posted");
        door::writeLine(out, " ");
        writeCentered(out, 4, "Press <any key> to return to menu");
        door::readKey(door);
        return;
    }

    support::PagedTextFile file(door.files, name, kScoresOpenError, kScoresLockError);

    file.readLine();  // "@CLS@": the screen is cleared already
    const std::string top = file.readLine();
    const std::string date = file.readLine();
    door::writeLine(out, top);
    door::writeLine(out, date);
    int shown = 2;
    while (!file.atEnd()) {
        std::string line = file.readLine();
        if (contains(line, '@')) continue;
        ++shown;
        door::writeLine(out, line);
        if (shown != kLinesPerPage) continue;

        if (line != records::kAnsiFooterRule) door::writeLine(out, records::kAnsiFooterRule);
        waitForKeyAt23(door);
        file.restartPage();
        line = nextShowableLine(file);
        if (contains(line, '$')) {
            door::clearScreen(out);
            door::writeLine(out, top);
            door::writeLine(out, date);
            door::gotoXY(out, 1, 3);
            for (std::string_view header : records::kAnsiHeaderLines)
                door::writeLine(out, header);
            door::writeLine(out, line);
            shown = kNewPageCount;
        } else {
            shown = 0;
        }
    }

    if (shown > 1) waitForKeyAt23(door);
}

}  // namespace zentar::game
