#pragma once
// The door: everything one run of the program works with, in one context that the
// kit and the game pass around. The program has exactly one (runDoor builds it);
// every test builds a fresh one.
//
// What a Door holds, and who owns it:
//   clock, waiter        borrowed; the real ones or a ManualClock and a ManualWaiter
//   files                the shared-file state; its local messages go to the console,
//                        its retries pause on fileClock, which a stop signal wakes
//   call                 the caller, the BBS and the connection (door_call.hpp)
//   console, out         the sysop's console and the output on it and to the caller
//   status               the sysop status line's state
//   keyboard             the console's keys (headless: only what a test types)
//   out.line             the caller's line; null without one (local call, no port)
//   view                 the console shown on the terminal; null when headless
//   terminal             the console terminal in raw mode; null when headless
//   wakeup               the stop and resize signals; null in tests that need none
//   attached             a sysop's terminal attached from afar; null when none can be
//                        (runDoor's own is in ownedAttached)
//   activity             what the game says the caller is doing, for the doors' list
//
// A test of code that reads keys, without a terminal:
//
//     test::ManualClock clock;
//     test::ManualWaiter waiter{clock};
//     Door door{clock, waiter};           // local call, headless
//     startCall(door);                    // call clock, console cleared, status line
//     test::typeKeys(door.keyboard, "y"); // console keys, as typed on the terminal
//     EXPECT_EQ(readKey(door), 'y');
//
// Every wait of readKey goes through the ManualWaiter, which moves the clock on by
// the time-out asked for (or to the first event scheduled with waiter.after), so
// minutes of door time pass at once. An ending (F9, a limit, a lost carrier) throws
// support::ProgramEnd; a test catches it (EXPECT_THROW or a try block) and may run
// doorExitRoutine(door) to look at the screen it leaves. A remote call: give it a
// test::MemoryLine (`door.attachLine(line); door.call.baudRate = 2400;`); what
// the door sends reaches it at the next wait, or at flushOutput(door.out).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "door/console.hpp"
#include "door/door_call.hpp"
#include "door/door_config.hpp"
#include "door/door_status.hpp"
#include "door/event_loop.hpp"
#include "door/output.hpp"
#include "door/receive_ring.hpp"
#include "platform/clock.hpp"
#include "platform/console_keyboard.hpp"
#include "platform/console_terminal.hpp"
#include "platform/console_view.hpp"
#include "platform/line.hpp"
#include "platform/log_file.hpp"
#include "platform/wait.hpp"
#include "platform/wakeup.hpp"
#include "support/file_access.hpp"

namespace zentar::door {

// The sysop status line's state.
struct StatusLineState {
    // The status line shows the help page of the sysop keys instead of the caller.
    bool helpPageShown = false;
    // Whether the console cursor was shown before the status line first hid it;
    // empty until hideCursor or restoreCursor first looks.
    std::optional<bool> savedCursorVisible;
    // When the status line was last drawn, in whole seconds of the day: a held
    // send redraws it once a minute, as a key wait does.
    std::int32_t drawnAt = 0;
};

// The command line as the door reads it.
struct CommandLine {
    // The positional words, the program name left out: word 1 names the
    // configuration file, word 2 may be LOCAL.
    std::vector<std::string> words;
    // --line=stdio|fd:N|tcp:HOST:PORT|unix:PATH|DEV, or --line with the value as
    // the next word: where the
    // caller's line is, overriding the drop file's port; empty when not given.
    std::string line;
    // --com1=DEV ... --com4=DEV: the device of each COM port; empty: none given.
    std::string comDevices[4];
    // --telnet: the line is a raw telnet connection (see platform/telnet_filter).
    bool telnet = false;
    // --telnet=negotiate: the same where nothing negotiated with the caller's
    // client before the door got the line; the door offers to echo and to
    // suppress go-ahead itself (telnet is set too).
    bool telnetNegotiates = false;

    // --console=PATH, or --console with the path as the next word: the Unix
    // socket a sysop's terminal attaches through, whatever the door's standard
    // streams are (a terminal the door runs on is then left alone); a path that
    // ends in "/", or names a directory, is the directory of every node's
    // socket (nodeN.sock). Empty when not given.
    std::string console;

    // ---- Setting up on a Linux BBS ----
    // --drop=PATH (or --drop PATH): the drop file's directory, or the drop file
    // itself, in place of configuration line 2; empty when not given.
    std::string dropPath;
    // --utf8: the caller's terminal speaks UTF-8, not CP437.
    bool utf8 = false;
    // --log=PATH (or --log PATH): the file every console line and a line for the
    // start and the end of each call are appended to (door_log.hpp); empty when
    // not given.
    std::string logPath;
    // --names=real or --names=handle: which of the drop file's names the game
    // uses (door_config.hpp, NameChoice); boardDefault when not given.
    NameChoice names = NameChoice::boardDefault;

    // ---- Commands that run instead of a call ----
    bool helpWanted = false;     // --help or -h
    bool versionWanted = false;  // --version
    // The game's own options that were given (each a word of its own, without a
    // value), in their order: the kit knows only the names the game registers.
    std::vector<std::string> gameOptions;
    // `option`, one of the game's, was given.
    bool has(std::string_view option) const;

    // The first word that looks like an option ("-" and more) but names none;
    // empty when every option was known. The program refuses to start with one.
    std::string unknownOption;
    // unknownOption is --line, --drop, --console or --log given as the last word,
    // without its value.
    bool valueMissing = false;
};

// Splits argv (argv[0] left out) into positional words, the kit's options above
// and the game's own (`gameOptions`, the names the game registers). A word that
// starts with "-" and names no option is kept in unknownOption (the first one
// only), not as a word.
CommandLine parseCommandLine(int argc, char** argv,
                             std::span<const std::string_view> gameOptions = {});

struct AttachedConsole;

struct Door;

// The clock the door's shared files wait on between two attempts: the door's own
// clock, except that a pause is a wait of the door's event loop, so that a stop
// signal (SIGHUP, SIGTERM, SIGINT), the caller's hang-up or the sysop's F9 ends
// the call at once instead of after a minute of retries
// (EventLoop::pauseBeforeRetry).
class FileRetryClock final : public platform::Clock {
  public:
    explicit FileRetryClock(Door& door) : door_(door) {}
    platform::Date today() override;
    platform::TimeOfDay timeOfDay() override;
    std::int64_t steadyMilliseconds() override;
    void pause(int milliseconds) override;
    bool isRealTime() const override;

  private:
    Door& door_;
};

// The door context (door.cpp: its constructor and the line it holds).
struct Door {
    // A local, headless door: no line, no view, no terminal, no signals. runDoor
    // attaches those it has.
    Door(platform::Clock& clock, platform::Waiter& waiter,
         platform::ConsoleTerminal* terminal = nullptr);
    ~Door();
    Door(const Door&) = delete;  // out and files refer to this door's members
    Door& operator=(const Door&) = delete;

    platform::Clock& clock;
    platform::Waiter& waiter;
    // Every wait of the door runs through it (event_loop.hpp).
    EventLoop loop{*this};
    FileRetryClock fileClock;
    support::FileAccess files;
    DoorCall call;
    Console console;
    Output out{call, console};
    StatusLineState status;
    platform::ConsoleKeyboard keyboard;
    platform::ConsoleTerminal* terminal = nullptr;
    platform::ConsoleView* view = nullptr;
    platform::SignalWakeup* wakeup = nullptr;
    // The socket a sysop's terminal attaches through, and the terminal attached
    // (attached_console.hpp); null without --console or when the door has a
    // terminal of its own.
    AttachedConsole* attached = nullptr;
    std::unique_ptr<AttachedConsole> ownedAttached;
    // Set by the game whenever the caller moves on (the main menu, the machine,
    // the scores...); read only to tell a sysop listing the doors.
    CallerActivity activity;
    CommandLine commandLine;
    // A caller on a line rather than at the console (DoorCall::isRemote).
    bool isRemote() const { return call.isRemote(); }
    // Makes `line` the caller's line, owned by the door (out.line points at it);
    // a line attached before is let go.
    void attachLine(std::unique_ptr<platform::Line> line);
    // The same for a line owned elsewhere, which outlives the door's use of it.
    void attachLine(platform::Line& line);
    // Lets go of the caller's line: out.line null, an owned line closed.
    void detachLine();

    // The caller's line opened at start-up (out.line points at it); null otherwise.
    // Set through attachLine and detachLine, which keep out.line in step.
    std::unique_ptr<platform::Line> ownedLine;
    // The serial driver's receive ring: the caller's bytes not yet read, and the
    // caller's XOFF.
    ReceiveRing received;
    // A chat runs (F10 is ignored meanwhile).
    bool chatActive = false;
    // Console lines (start-up failures, run-time errors, file messages) go to
    // standard error as well: runDoor sets it when there is no view, so that the
    // sysop of a headless door still reads them.
    bool echoToStandardError = false;
    // Standard error is the caller's terminal (--line=stdio): the lines written
    // there are in the caller's character set, CP437 or UTF-8 with --utf8, as
    // the BBS passes them on.
    bool standardErrorIsCaller = false;
    // The sysop's log (--log); null without one. While there is one, console
    // lines go to it instead of standard error.
    platform::LogFile* log = nullptr;
    // The exit routine has run; it never runs twice.
    bool exitRoutineDone = false;
    // The event loop has ended the call already (a stop signal, a hang-up, F9 in a
    // wait): what the ending still saves waits for a busy file as any save does,
    // instead of ending again at once.
    bool stopActedOn = false;
};

// ---- Console lines (door_startup.cpp) ------------------------------------------

// Writes `text` and a line end on the console, and appends it to the sysop's log
// (door.log) when there is one; otherwise, when door.echoToStandardError, to
// standard error, in UTF-8 or, where standard error is the caller's terminal, in
// the caller's character set.
void consoleLine(Door& door, std::string_view text);

// ---- Start-up and ending (door_startup.cpp; runDoor in door.cpp) --------------

// The door's start-up, as the program's first action: the data directory's locks
// tested (requireEnforcedLocks), the configuration file and
// either the local logon or the drop file (readDoorConfig), firstName, the port,
// then startCall. A failure shows two bells, its message and a line end on the
// console (on standard error too when headless) and ends the program with exit
// code 0 (support::endProgram). Words come from door.commandLine.
void initDoorCall(Door& door);
// The same with the files given (tests); initDoorCall reads them from disk.
void initDoorCall(Door& door, const DoorConfigFiles& files);

// The end of start-up: callStart from the clock, the console cleared in light grey
// on black, the door window set to rows 1-23, the status line drawn (cleared
// first), and Output::redrawStatusLine wired so clearScreen redraws it.
void startCall(Door& door);

// Puts the console back; runs once, whatever ends the program, and does nothing the
// second time: light grey on black (console and caller), the caller's bytes
// flushed, the port closed, rows 24 and 25 cleared with the cursor left at row 24,
// column 1, the cursor shown, the view brought up to date and given back, the
// terminal's mode restored.
void doorExitRoutine(Door& door);

// Builds the real door and runs `game` in it: SystemClock, PollWaiter,
// SignalWakeup, the console terminal in raw mode with a ConsoleView when standard
// input and output are a terminal (headless otherwise), the caller's line of
// --line; then initDoorCall, the game, and doorExitRoutine exactly once. A
// support::ProgramEnd from anywhere ends it (a run-time error's line shown on the
// console first); returns the exit code for main.
int runDoor(int argc, char** argv, const std::function<void(Door&)>& game);
// The same with the command line already parsed.
int runDoor(CommandLine commandLine, const std::function<void(Door&)>& game);

// ---- Input and time limits (read_key.cpp) -------------------------------------

// Waits for the next key, from the console (served first) or the caller, and
// returns it. While it waits it keeps the inactivity limit (three periods of more
// than 60 seconds without a key), the time limit (tested only while no key waits),
// the carrier (in a remote call: tested at each start of readKey and around every
// wait, which a hang-up wakes, so a caller who leaves frees the node at once) and
// the sysop's keys (readLocalKey; a function key restarts the wait). It blocks in door.waiter,
// never spinning, and refreshes the view before every wait. A limit, a lost
// carrier, F9, a stop signal or a console hang-up ends the program
// (support::ProgramEnd). The console's extended keys never come out; a 0 byte
// from the caller does.
char readKey(Door& door);

// Whole minutes since callStart, one midnight bridged.
std::int16_t minutesOnline(Door& door);
// timeLimitMinutes - minutesOnline; may be 0 or negative.
std::int16_t minutesLeft(Door& door);

// A byte from the caller waits in the receive ring (an empty ring is first
// filled from the line, as far as it has room, without waiting).
bool remoteKeyWaiting(Door& door);
// Takes the next byte from the caller. REQUIRES: remoteKeyWaiting (0 otherwise).
char readReceivedByte(Door& door);
// The caller is still connected; false without a line.
bool carrierDetected(Door& door);

// ---- Sysop status line and keys (status_line.cpp) -----------------------------

// Draws the status line on rows 24 and 25 of the console (the caller page, or the
// help page when status.helpPageShown), cleared first when `clear`. The cursor,
// the window and the attribute are as they were afterwards. Nothing of it reaches
// the caller.
void drawStatusLine(Door& door, bool clear);

// Takes one console key (REQUIRES: door.keyboard.keyWaiting()). An ordinary key is
// returned as its character; a sysop key (F6, F7, F9, Home, F10 for a chat
// unless one runs, Alt-D for the shell) is carried out and any other extended
// key dropped, and the result is 0.
char readLocalKey(Door& door);

// The sysop's keys while a send to the caller is held (EventLoop::waitInHeldSend)
// and during a file retry pause:
// F6, F7 and Home are carried out and F9 ends the call, wherever they wait among
// the console's keys; every other key (typed text, F10's chat, Alt-D's shell,
// which write to the caller) stays waiting, in its order, for the next wait for
// a key. A console that hung up ends the call, as in any wait. The view is
// brought up to date when the status line changed.
void serveSysopKeysInHeldSend(Door& door);

// Hides the console cursor, remembering the first time whether it was shown.
void hideCursor(Door& door);
// Gives the console cursor back the visibility remembered.
void restoreCursor(Door& door);

}  // namespace zentar::door
