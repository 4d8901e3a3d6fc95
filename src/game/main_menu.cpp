/*
 * Runs the main menu as two nested loops steered by flags in GameState. The outer loop draws the
 * menu while menuOpen holds; the inner one reads keys while awaitingMenuKey holds. P and ESC are
 * the keys that end the inner loop, and `playing` then tells whether the play loop runs before the
 * menu is drawn again. The start-up's ANSI question and the one-key screens are here too.
 */
#include "game/main_menu.hpp"

#include "game/ansi_prompt_screen.hpp"
#include "game/caller_activity.hpp"
#include "game/combo_editor.hpp"
#include "game/error_line.hpp"
#include "game/instructions_screen.hpp"
#include "game/main_menu_screen.hpp"
#include "game/odds_screen.hpp"
#include "game/play_loop.hpp"
#include "game/scores_screen.hpp"
#include "game/screen_helpers.hpp"
#include "platform/ascii.hpp"

namespace zentar::game {

namespace {

constexpr char kEscape = 27;

// The activity is told on each drawing, so coming back from a small screen replaces that screen's
// entry with "menu".
void drawMenu(door::Door& door, const GameState& state) {
    tellActivity(door, state, "menu");
    showMainMenu(door.out, state.player.turnsLeft, state.offersEditor);
}

}  // namespace

bool askForAnsi(door::Door& door) {
    if (door.call.ansiEnabled) return true;
    drawAnsiPrompt(door.out);
    for (;;) {
        // The test is whether the key was an answer, not which one: a "no" is a set optional
        // holding false and ends the loop as well.
        if (const std::optional<bool> answer = ansiPromptAnswer(door::readKey(door))) {
            door.call.ansiEnabled = *answer;
            writeAnsiAnswer(door.out, *answer);
            return *answer;
        }
    }
}

// The key is dropped rather than kept in state.lastKey, so ESC here goes back to the menu and does
// not leave it.
void showInstructions(door::Door& door) {
    drawInstructions(door.out);
    door::readKey(door);
}

void showOdds(door::Door& door, const MachineTable& machine) {
    drawOdds(door.out, paysColumn(machine), turnsColumn(machine));
    door::readKey(door);
}

// The first reason found wins: a caller with neither money nor turns is told about the money. An
// empty result means play may start, so a refusal text must not be empty.
std::string_view playRefusal(const GameState& state) {
    if (state.timeLeft < kFewestMinutesToPlay) return kNoTimeRefusal;
    if (state.player.money <= 0) return kNoMoneyRefusal;
    if (state.player.turnsLeft < 1) return kNoTurnsRefusal;
    return {};
}

void runMainMenu(door::Door& door, GameState& state) {
    while (state.menuOpen) {
        state.awaitingMenuKey = true;
        drawMenu(door, state);
        while (state.awaitingMenuKey) {
            state.lastKey = door::readKey(door);
            // lastKey keeps the key as typed; only the comparison is in upper case, so p and P act
            // alike.
            switch (platform::asciiUpper(state.lastKey)) {
                case 'P':
                    if (const std::string_view refusal = playRefusal(state); !refusal.empty()) {
                        showErrorLine(door.out, refusal);
                    } else {
                        state.awaitingMenuKey = false;
                        state.playing = true;
                    }
                    break;
                case kEscape:
                    state.menuOpen = false;
                    state.awaitingMenuKey = false;
                    // Must be false here, because the test after the inner loop runs on this way
                    // out too and would start play.
                    state.playing = false;
                    break;
                case 'I':
                    tellActivity(door, state, "instructions");
                    showInstructions(door);
                    drawMenu(door, state);
                    break;
                case 'O':
                    tellActivity(door, state, "odds");
                    door::clearScreen(door.out);
                    showOdds(door, state.machine);
                    drawMenu(door, state);
                    break;
                case 'S':
                    tellActivity(door, state, "scores");
                    showScores(door, state.bulletinName);
                    drawMenu(door, state);
                    break;
                case 'C':
                    // Only the sysop is offered the editor; for anyone else C only
                    // redraws the menu.
                    if (callerIsSysop(door.call)) {
                        tellActivity(door, state, "editor");
                        editMachineTable(door, state.machine);
                    }
                    drawMenu(door, state);
                    break;
                default:
                    break;
            }
        }
        // menuOpen is looked at again only once the play loop has returned.
        if (state.playing) runPlayLoop(door, state);
    }
}

}  // namespace zentar::game
