#include "game/scores_screen.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "game/screen_helpers.hpp"
#include "platform/dos_mode.hpp"
#include "platform/pc_colors.hpp"
#include "records/standings_layout.hpp"
#include "support/file_exists.hpp"
#include "support/locked_region.hpp"
#include "support/program_end.hpp"
#include "support/shared_files.hpp"
#include "support/text_file.hpp"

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

// The bulletin's lines as read under its lock, handed out one by one after the
// lock is gone: past the last, lines read as empty, as the file's do.
class BulletinLines {
  public:
    explicit BulletinLines(std::vector<std::string> lines) : lines_(std::move(lines)) {}
    bool atEnd() const { return next_ >= lines_.size(); }
    std::string readLine() { return atEnd() ? std::string() : std::move(lines_[next_++]); }

  private:
    std::vector<std::string> lines_;
    std::size_t next_ = 0;
};

// Reads every line of the open bulletin, which is locked whole meanwhile; the
// lock and the file are let go before anything waits for a key, so that no other
// node's update waits for a caller who is reading the scores.
BulletinLines readBulletin(door::Door& door, support::TextFile& file) {
    support::LockedRegion lock(door.files, file, kScoresLockError);
    std::vector<std::string> lines;
    while (!file.atEnd())
        lines.push_back(file.readLine());
    lock.unlock();
    file.close();
    return BulletinLines(std::move(lines));
}

// The next line that may be shown: lines holding "@" (the BBS's own codes, and a
// player whose name has one) are passed over wherever they stand.
std::string nextShowableLine(BulletinLines& file) {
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

    support::TextFile bulletin;
    if (!support::openTextShared(door.files, bulletin, name, platform::kAccessRead,
                                 platform::kDenyNone)) {
        support::dataFileError(door.files, kScoresOpenError);
    }
    BulletinLines file = readBulletin(door, bulletin);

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
