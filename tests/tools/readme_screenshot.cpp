// Makes the README's pictures from a real run: the program in a pseudo-terminal
// of 80 x 25 as a sysop starts a local game, its screen read through libvterm
// (as the end-to-end tests read it) and written as SVG. One picture of the main
// menu, one of the machine after a winning pull of the default machine.
//
//     readme_screenshot PROGRAM CONFIG OUTPUT_DIR
//
// scripts/readme-screenshots builds and runs it.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "game/machine_table.hpp"
#include "helpers/pty_session.hpp"
#include "helpers/svg_screen.hpp"
#include "helpers/temp_dir.hpp"
#include "platform/cp437.hpp"

using namespace zentar::helpers;

namespace {

constexpr int kWaitMs = 10'000;
// Enough pulls that a win beyond a single cherry comes up with the default odds.
constexpr int kMostPulls = 40;

bool fail(const std::string& what, const PtySession& session) {
    std::fprintf(stderr, "readme_screenshot: %s\n%s\n", what.c_str(),
                 session.console().screenText().c_str());
    return false;
}

// A win worth showing: any paying line of the default machine but a lone cherry.
bool winShown(const PtySession& session) {
    const zentar::game::MachineTable table = zentar::game::defaultMachineTable();
    for (int combo = 2; combo <= zentar::game::kComboCount; ++combo) {
        const std::string message = zentar::platform::cp437ToUtf8(table.combo(combo).message);
        if (session.console().findRow(message) != 0) return true;
    }
    return false;
}

void write(const std::filesystem::path& file, const std::string& svg) {
    std::ofstream(file, std::ios::binary) << svg;
    std::printf("wrote %s\n", file.string().c_str());
}

bool run(const std::string& program, const std::string& config,
         const std::filesystem::path& output) {
    TempDir data;
    std::filesystem::copy_file(config, data.file("zentar.cfg"));
    PtyOptions options;
    options.arguments = {program, "zentar.cfg", "LOCAL"};
    options.workingDirectory = data.path().string();
    PtySession session(options);
    if (!session.waitForText("Please enter your name", kWaitMs)) return fail("no logon", session);
    session.sendKeys("Ann Lee\r");
    if (!session.waitForText("turns left today", kWaitMs) || !session.waitUntilIdle(kWaitMs))
        return fail("no menu", session);
    write(output / "main-menu.svg", screenSvg(session.console(), "Zentar Slots: the main menu"));

    session.sendKeys("p");
    if (!session.waitUntil([&] { return session.console().textAt(60, 17, 6) == "POINTS"; },
                           kWaitMs))
        return fail("no machine", session);
    bool won = false;
    for (int pull = 0; pull < kMostPulls && !won; ++pull) {
        const std::string before = session.console().screenText();
        session.sendKeys("\r");
        session.waitUntil([&] { return session.console().screenText() != before; }, kWaitMs);
        session.waitUntilIdle(kWaitMs);  // the reels and the panel are drawn
        won = winShown(session);
    }
    if (!won) return fail("no win in " + std::to_string(kMostPulls) + " pulls", session);
    write(output / "winning-pull.svg",
          screenSvg(session.console(), "Zentar Slots: the machine after a winning pull"));
    session.sendKeys("\x1b");
    session.waitForText("turns left today", kWaitMs);
    session.sendKeys("\x1b");
    session.waitForExit(kWaitMs);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: readme_screenshot PROGRAM CONFIG OUTPUT_DIR\n");
        return 2;
    }
    return run(argv[1], argv[2], argv[3]) ? 0 : 1;
}
