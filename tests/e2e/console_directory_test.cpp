// Every node of a board at a glance: four game doors, each with its caller on
// standard input and output (as Linux BBSes start native doors), serve their
// consoles in one directory (--console=DIR/); `zentar-slots --attach DIR
// --list` prints a line for each, and `--attach DIR` lists them on a terminal
// and steps into one. Every program is a real process in a pseudo-terminal of
// its own, read by libvterm.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "helpers/door_sys.hpp"
#include "helpers/pty_session.hpp"
#include "helpers/temp_dir.hpp"

namespace zentar::helpers {
namespace {

constexpr int kWaitMs = 20'000;
constexpr const char* kMenu = "turns left today";
constexpr const char* kF7 = "\x1b[18~";
constexpr const char* kDetach = "\x1d";

// A board's data directory, its console directory, and one door per node.
struct Board {
    Board() {
        root.write("data/zentar.cfg",
                   "GAP\n/nowhere\nMy BBS\nSysop Name\n0\n\n50\n30\nTIME\n120\nZENTAR\n500\n");
    }

    // Starts the door of `node` for `caller` and waits for the main menu.
    void start(int node, const std::string& caller) {
        std::string drop = doorSys("COM1:", "38400", "GR");
        // Line 4 is the node, line 10 the caller.
        std::vector<std::string> lines;
        std::istringstream in(drop);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        lines[3] = std::to_string(node) + "\r";
        lines[9] = caller + "\r";
        drop.clear();
        for (const std::string& line : lines)
            drop += line + "\n";
        const std::string dropDir = "node" + std::to_string(node);
        root.write(dropDir + "/DOOR.SYS", drop);
        PtyOptions o;
        o.arguments = {ZENTAR_SLOTS_BIN, "zentar.cfg", "--line=stdio",
                       "--drop=" + root.file(dropDir).string(), "--console=" + consoles()};
        o.workingDirectory = root.file("data").string();
        auto door = std::make_unique<PtySession>(o);
        ASSERT_TRUE(door->waitForText(kMenu, kWaitMs)) << door->console().screenText();
        doors.push_back(std::move(door));
    }

    std::string consoles() const { return root.file("consoles").string() + "/"; }

    // The lines of one `--attach DIR --list`.
    std::vector<std::string> list() const {
        PtyOptions o;
        o.arguments = {ZENTAR_SLOTS_BIN, "--attach", consoles(), "--list"};
        o.columns = 120;
        PtySession lister(o);
        const auto status = lister.waitForExit(kWaitMs);
        EXPECT_TRUE(status && status->exitCode == 0);
        std::vector<std::string> lines;
        for (int row = 1; row <= lister.console().rows(); ++row) {
            std::string line = lister.console().writtenRow(row);
            line.erase(line.find_last_not_of(' ') + 1);
            if (!line.empty()) lines.push_back(line);
        }
        return lines;
    }

    // Lists until `ok` holds of the lines (the doors tell what changed at their
    // next wait).
    std::vector<std::string> listUntil(
        const std::function<bool(const std::vector<std::string>&)>& ok) const {
        std::vector<std::string> lines;
        for (int attempt = 0; attempt < 100; ++attempt) {
            lines = list();
            if (ok(lines)) break;
        }
        return lines;
    }

    std::unique_ptr<PtySession> browse() const {
        PtyOptions o;
        o.arguments = {ZENTAR_SLOTS_BIN, "--attach", consoles()};
        o.columns = 100;
        o.rows = 30;
        return std::make_unique<PtySession>(o);
    }

    TempDir root;
    std::vector<std::unique_ptr<PtySession>> doors;
};

bool has(const std::string& line, const std::string& text) {
    return line.find(text) != std::string::npos;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines)
        all += line + "\n";
    return all;
}

bool listShows(const std::vector<std::string>& lines, std::vector<std::vector<std::string>> want) {
    if (lines.size() != want.size()) return false;
    for (std::size_t i = 0; i < want.size(); ++i) {
        for (const std::string& text : want[i]) {
            if (!has(lines[i], text)) return false;
        }
    }
    return true;
}

TEST(ConsoleDirectory, EveryNodeListedAndOneSteppedInto) {
    Board board;
    const char* names[] = {"Ann Smith", "Bob Jones", "Carla Diaz", "Dan Wu"};
    for (int node = 1; node <= 4; ++node)
        board.start(node, names[node - 1]);
    struct stat info {};
    ASSERT_EQ(::stat(board.consoles().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << "the directory is made for its user alone";

    // Node 2 goes to the machine, node 4 to the scores.
    board.doors[1]->sendKeys("p");
    board.doors[3]->sendKeys("s");
    const auto lines = board.listUntil([](const std::vector<std::string>& l) {
        return listShows(l, {{"1", "Ann Smith", "menu"},
                             {"2", "Bob Jones", "machine"},
                             {"3", "Carla Diaz", "menu"},
                             {"4", "Dan Wu", "scores"}});
    });
    ASSERT_TRUE(listShows(lines, {{"1", "Ann Smith", " 44 left", "500", "menu", " -"},
                                  {"2", "Bob Jones", "machine"},
                                  {"3", "Carla Diaz", "menu"},
                                  {"4", "Dan Wu", "scores"}}))
        << joined(lines);

    // A door killed outright leaves its socket; the list drops it, and the socket.
    board.doors[0]->sendSignal(SIGKILL);
    ASSERT_TRUE(board.doors[0]->waitForExit(kWaitMs));
    const auto afterKill = board.list();
    EXPECT_TRUE(listShows(afterKill, {{"Bob Jones"}, {"Carla Diaz"}, {"Dan Wu"}}))
        << joined(afterKill);
    EXPECT_TRUE(board
                    .listUntil([&](const std::vector<std::string>&) {
                        return !std::filesystem::exists(board.consoles() + "node1.sock");
                    })
                    .size() == 3);

    // Into node 3 from the list: its caller and status line; F7 there; back.
    auto sysop = board.browse();
    PtySession& s = *sysop;
    ASSERT_TRUE(s.waitUntil([&] { return s.console().findRow("Carla Diaz") != 0; }, kWaitMs))
        << s.console().screenText();
    // A door that starts meanwhile joins the list, in node order.
    board.start(5, "Eve Park");
    ASSERT_TRUE(s.waitUntil(
        [&] {
            const int row = s.console().findRow("Eve Park");
            return row != 0 && row == s.console().findRow("Dan Wu") + 1;
        },
        kWaitMs))
        << s.console().screenText();
    s.sendKeys("3\r");
    ASSERT_TRUE(s.waitUntil([&] { return s.console().findInRow(26, "Carla Diaz") != 0; }, kWaitMs))
        << s.console().screenText();
    ASSERT_TRUE(
        s.waitUntil([&] { return s.console().findInRow(27, "Time Left : 44") != 0; }, kWaitMs));
    EXPECT_NE(s.console().findRow("turns left today"), 0) << "the caller's screen as well";
    s.sendKeys(kF7);
    ASSERT_TRUE(
        s.waitUntil([&] { return s.console().findInRow(27, "Time Left : 49") != 0; }, kWaitMs))
        << s.console().screenText();
    const auto attached = board.listUntil(
        [](const std::vector<std::string>& l) { return l.size() == 3 && has(l[1], "attached"); });
    EXPECT_TRUE(has(attached[1], " 49 left")) << joined(attached);

    // A second sysop is refused node 3, and served on node 2.
    auto second = board.browse();
    PtySession& t = *second;
    ASSERT_TRUE(t.waitUntil([&] { return t.console().findRow("Carla Diaz") != 0; }, kWaitMs));
    t.sendKeys("3\r");
    // Told in the list, which is still there.
    ASSERT_TRUE(t.waitUntil(
        [&] {
            return t.console().findRow("The door's console is taken: another sysop is attached.") !=
                       0 &&
                   t.console().findRow("Doors with a console in") != 0;
        },
        kWaitMs))
        << t.console().screenText();
    t.sendKeys("\x1b[A\r");  // node 2 stands above node 3
    ASSERT_TRUE(t.waitUntil([&] { return t.console().findInRow(26, "Bob Jones") != 0; }, kWaitMs))
        << t.console().screenText();

    // Leaving returns to the list.
    s.sendKeys(kDetach);
    ASSERT_TRUE(
        s.waitUntil([&] { return s.console().findRow("Doors with a console in") != 0; }, kWaitMs))
        << s.console().screenText();
    EXPECT_EQ(s.console().findRow("Time Left"), 0);
    s.sendKeys("q");
    const auto quit = s.waitForExit(kWaitMs);
    ASSERT_TRUE(quit);
    EXPECT_EQ(quit->exitCode, 0);
    EXPECT_TRUE(s.consoleModeRestored());
    EXPECT_EQ(s.console().findRow("Doors with a console in"), 0) << "the terminal given back";
}

}  // namespace
}  // namespace zentar::helpers
