#include "records/scores_screen.hpp"

#include <cstdint>
#include <string>

#include "records/standings_layout.hpp"
#include "support/file_exists.hpp"
#include "support/program_end.hpp"
#include "support/shared_files.hpp"
#include "support/text_file.hpp"

namespace zentar::records {

namespace {

constexpr std::uint16_t kReadAccess = 0x00;
constexpr std::uint16_t kDenyNone = 0x40;
constexpr int kLinesPerPage = 20;
// Top line, date line and the five header lines of a new page; its first player
// line follows them uncounted, so a further page holds up to 14 players.
constexpr int kNewPageCount = 7;
constexpr int kPromptRow = 23;
constexpr std::string_view kContinuePrompt = "Press <any key> to continue";

void waitForKeyAt23(door::Door& door, const CenteredWriter& writeCentered) {
    door::setColor(door.out, 11, 0);
    writeCentered(door.out, kPromptRow, kContinuePrompt);
    door::readKey(door);
}

bool contains(std::string_view line, char c) {
    return line.find(c) != std::string_view::npos;
}

// The next line that may be shown: lines holding "@" (the BBS's own codes, and a
// player whose name has one) are passed over wherever they stand.
std::string nextShowableLine(support::TextFile& file) {
    std::string line;
    do {
        line = file.readLine();
    } while (contains(line, '@') && !file.atEnd());
    return contains(line, '@') ? std::string() : line;
}

}  // namespace

void showScores(door::Door& door, std::string_view bulletinName,
                const CenteredWriter& writeCentered) {
    door::Output& out = door.out;
    door::clearScreen(out);
    const std::string name = standingsFileNames(bulletinName).ansi;
    if (!support::fileExists(door.files, name)) {
        writeCentered(out, 2, "No Scores are currently posted");
        door::writeLine(out, " ");
        writeCentered(out, 4, "Press <any key> to return to menu");
        door::readKey(door);
        return;
    }

    support::TextFile file;
    if (!support::openTextShared(door.files, file, name, kReadAccess, kDenyNone)) {
        support::dataFileError(door.files, kScoresOpenError);
    }
    if (support::lockTextFile(door.files, file) != 0)
        support::dataFileError(door.files, kScoresLockError);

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

        if (line != kAnsiFooterRule) door::writeLine(out, kAnsiFooterRule);
        waitForKeyAt23(door, writeCentered);
        line = nextShowableLine(file);
        if (contains(line, '$')) {
            door::clearScreen(out);
            door::writeLine(out, top);
            door::writeLine(out, date);
            door::gotoXY(out, 1, 3);
            for (std::string_view header : kAnsiHeaderLines)
                door::writeLine(out, header);
            door::writeLine(out, line);
            shown = kNewPageCount;
        } else {
            shown = 0;
        }
    }
    support::unlockTextFile(door.files, file);
    file.close();

    if (shown > 1) waitForKeyAt23(door, writeCentered);
}

}  // namespace zentar::records
