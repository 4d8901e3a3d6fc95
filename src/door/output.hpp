#pragma once
// Output of the door: every text goes to the sysop's console through its ANSI
// interpreter and, in a remote call (baudRate not 0), to the caller. Colour and
// cursor operations are expressed only as ANSI sequences, so the console and the
// caller's terminal show the same screen. With ansiEnabled off, colours and cursor
// positioning are skipped on both sides, clearing the screen is a form feed, and
// the caller gets every byte as written.
//
// What is known of the caller's terminal (its cells, colours, cursor, what is
// pending for it, a redraw held back after a clear) is kept by the CallerTerminal
// `caller`, which gives the bytes each caller-side step needs, in the fewest it
// can; the output puts them in the line buffer.
//
// The caller's bytes are collected in the output's line buffer and handed to the
// line in large pieces, never one system call per byte: when the buffer is full,
// before every wait for input and at the end of the call (flushOutput). Code that
// reads what a line received (a test on a MemoryLine) flushes first.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "door/caller_terminal.hpp"
#include "door/console.hpp"
#include "door/door_call.hpp"
#include "door/receive_ring.hpp"
#include "door/text_attribute.hpp"
#include "platform/clock.hpp"
#include "platform/line.hpp"

namespace zentar::door {

class EventLoop;

// The line buffer's size: a step's bytes that take it to this many or more flush
// it, the step's bytes all in the one write.
inline constexpr std::size_t kLineBufferBytes = 4096;
// A flush that the line does not take at once waits for the line to drain. When
// it takes no byte at all for kSendTimeoutMs (CTS held low, a caller who stopped
// reading, a full socket), the rest of the buffer is dropped and the door goes
// on, as a byte whose send timed out always was; the next flush waits afresh.
// A wait lasts at most kLineDrainWaitMs, so that a hang-up is seen within it.
inline constexpr int kSendTimeoutMs = 119'000;
inline constexpr int kLineDrainWaitMs = 1000;

// What output needs: the call (baudRate, ansiEnabled) and the console, borrowed,
// and, once its door attaches one (Door::attachLine), the caller's line with the
// loop a send waits in. An Output of its own, outside a door, draws on the
// console alone.
struct Output {
    Output(DoorCall& theCall, Console& theConsole) : call(theCall), console(theConsole) {
        lineBuffer.reserve(kLineBufferBytes);
    }

    DoorCall& call;
    Console& console;
    // The caller's line; null when there is none (a local call, or a remote call
    // without a port): then nothing is sent and no device is touched.
    // REQUIRES: ring and loop are set whenever line is (the Door wires them).
    platform::Line* line = nullptr;
    // Redraws the status line without clearing it first; clearScreen calls it. Set by
    // start-up once the status line exists; empty: nothing is redrawn.
    std::function<void()> redrawStatusLine;
    // Everything known of the caller's terminal.
    CallerTerminal caller;
    // Bytes for the caller not yet handed to the line.
    std::string lineBuffer;

    // What a flush needs to honour the caller's XOFF and to wait for a slow line,
    // borrowed; the Door wires them.
    ReceiveRing* ring = nullptr;
    // Set once the call is ending: the caller's XOFF no longer holds a flush, and
    // a line that takes nothing is given up after one wait (kLineDrainWaitMs)
    // instead of kSendTimeoutMs, so that a terminal that never sends XON or a
    // caller who stopped reading cannot keep the node when the sysop quits or a
    // limit ends the call.
    bool ending = false;
    // The door's event loop: a held flush waits in it, so that the sysop's console
    // is served, the call's limits kept and a stop signal or a hang-up seen while
    // the caller holds the output (EventLoop::waitInHeldSend).
    EventLoop* loop = nullptr;
};

// Sends the caller the colour and the cursor move still pending, if any, and a
// redraw held back since a clear.
void sendPending(Output& out);

// Hands the line buffer to the line, first byte to last (after sendPending);
// the buffer is empty afterwards. While the caller's XOFF holds (XON or any other byte from the
// caller ends it) nothing is sent, for as long as it takes; a line that takes
// nothing is waited for up to kSendTimeoutMs, then the rest is dropped. Once the
// call is ending (Output::ending) the XOFF is not waited for and a line that
// takes nothing is given up after one wait. A hang-up or a stop signal drops
// the rest at once. It waits in the door's event loop, which serves the sysop's
// console and keeps the call's limits meanwhile; should that end the program,
// the buffer holds what was not sent yet (and what the ending wrote after it)
// for the exit routine's flush. Nothing happens without a line. Called before every wait for input
// and by the exit routine; a buffer that fills goes out through flushLineBuffer.
void flushOutput(Output& out);
// flushOutput without sendPending: the buffer as it stands. A buffer that fills
// goes this way, so that nothing pending is sent before the step that filled it
// has had its say.
void flushLineBuffer(Output& out);

// Sends `text` to the caller as it stands: it joins the line buffer, which is
// flushed when it is full; without a line it is dropped at once. Nothing goes to
// the console. The caller's cursor counts as unknown afterwards.
void sendText(Output& out, std::string_view text);

// localWrite of the text, then, when baudRate is not 0, sendText of it. The text is
// passed on unaltered: escape sequences in it reach the caller whatever ansiEnabled
// says, and the console interprets them.
void writeText(Output& out, std::string_view text);

// writeText of the text, then the line end: the attribute the text left is
// remembered, CR LF is written (console and caller) in light grey on black, and the
// remembered colour is set again. With ansiEnabled off only CR LF follows. The
// caller gets the grey and the restore only where the line end could show them:
// when the colour in force has a background other than black (a scroll fills the
// new line with it); over black, CR LF alone leaves the same screen.
void writeLine(Output& out, std::string_view text);

// writeText of n in decimal, "-" in front of a negative number, no padding.
void writeInteger(Output& out, std::int16_t n);

// Nothing when ansiEnabled is off. Otherwise localSetColor(foreground, background)
// and, in a remote call, the colour for the caller (once something is drawn in
// it, when the colour is tracked): nothing when the caller's
// terminal is in it already, else the shortest SGR sequence from the known colour
// (changeSequence), or colorSequence when it is not known. A background of 8-15
// blinks.
void setColor(Output& out, int foreground, int background);

// setColor of `colours` where both colours are set; else (a colour left at the
// terminal's own default) the reset and what `colours` sets on top of it, which
// the console takes as light grey on black for the default. Nothing when
// ansiEnabled is off.
void setColours(Output& out, const TerminalColours& colours);

// The caller's terminal and the console ring their bell: it draws nothing and
// moves nothing, and the caller sees the screen drawn so far when it rings.
void ringBell(Output& out);

// writeText of ESC[2J ESC[H (form feed when ansiEnabled is off): the screen
// cleared and the cursor at the top left on every terminal, whether its clear
// homes the cursor or not; then redrawStatusLine. For the caller (ANSI on) the
// clear and what is drawn after it are held back until the next flush or bell,
// as everything drawn for the caller is (CallerTerminal).
void clearScreen(Output& out);

// Nothing when ansiEnabled is off. Otherwise the console gets ESC[{row};{column}H
// and, in a remote call, the caller (once something is drawn there or at the next
// flush, when the cursor is tracked) the shortest move that every ANSI terminal
// takes alike: nothing when its cursor is there already, CR, a move along its
// row or column (ESC[nC, D, A, B), CR LF to the start of the next row, or the
// full position when the cursor is not known.
void gotoXY(Output& out, int column, int row);

}  // namespace zentar::door
