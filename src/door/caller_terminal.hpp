#pragma once
// What the door knows of the caller's terminal, in one place: the colour it draws
// in, where its cursor stands, the colour and the cursor move asked for but not
// yet sent, and how many times what its screen showed was lost. Nothing else
// keeps any of it; the output hands every caller-side step to this type, which
// answers with the bytes that step needs, and the one invalidate forgets all
// that is known.
//
// The caller's line is slow, so the caller is sent a colour only when it changes
// what the next character looks like: the terminal's colour is kept once a colour
// sequence has set it (unknown at the start and after a text whose own SGR
// sequences leave it in doubt); nothing is sent for a colour already in force,
// and the fewest SGR parameters for one that differs (the reset form only where
// brightness or blink must go off, as every ANSI terminal knows it). Colours and
// cursor moves go out only once something is drawn with them, or at a flush, so
// those that nothing used are never sent. The cursor is followed through plain
// text, CR, LF, the home and steps within the screen, and lost at anything whose
// effect terminals do not agree on.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "door/text_attribute.hpp"

namespace zentar::door {

class CallerTerminal {
  public:
    // Off (colour): every colour goes out in full at once and every line end
    // with its reset and restore; off (cursor): every position goes out in full
    // at once; as the caller's bytes once were (the reference the tests compare
    // the screens against). Both are on to begin with.
    void setTracking(bool colour, bool cursor);
    bool tracksColour() const { return trackColour_; }
    bool tracksCursor() const { return trackCursor_; }

    // setColor's side for the caller: asked for (sent when something is drawn
    // in it) when the colour is tracked, else sent now. Bytes to send go to `bytes`.
    void colour(std::uint8_t attribute, std::string& bytes);
    // gotoXY's side for the caller: asked for when the cursor is tracked, else sent
    // now (the shortest move, or the full position when the cursor is not known).
    void move(int column, int row, std::string& bytes);
    // A text written on both screens (its colour sequences and cursor moves as
    // written); `attributeAfter` is the console's colour once it has taken the text.
    // Bells alone leave what is pending; colours alone are asked for; anything else
    // sends what is pending that it needs, then the text, and follows both.
    void text(std::string_view text, std::uint8_t attributeAfter, std::string& bytes);
    // Bytes for the caller alone: what is pending, then the bytes; the cursor
    // counts as unknown afterwards.
    void raw(std::string_view text, std::string& bytes);
    // The colour and the cursor move pending, sent.
    void sendPending(std::string& bytes);
    // The colour sent at once, pending or not (the grey of a line end, and its
    // restore).
    void sendColour(std::uint8_t attribute, std::string& bytes);
    // Whether a line end must be drawn in grey and the colour restored after it:
    // unless the colour is tracked and its background known to be black (then a
    // scroll fills the new line with black anyway).
    bool lineEndNeedsGrey() const;
    // Whether a line end may scroll the caller's screen (its row not known to be
    // above the last), so that the grey shows; with the colour or the cursor not
    // tracked, always.
    bool lineEndMayScroll() const;

    // The screen was cleared: what was drawn before is gone (the colour and the
    // cursor stay as followed).
    void screenCleared() { ++screensLost_; }
    // Everything known is forgotten: bytes meant for the caller were dropped, so
    // neither its screen, nor its colour, nor its cursor is what was sent.
    void invalidate();

    // How many times what the caller's screen showed was lost (a clear, a drop):
    // a view of its cells kept since an earlier count no longer holds.
    std::uint32_t screensLost() const { return screensLost_; }
    // The colour the caller's next character is drawn in, when known: the colour
    // pending, else the one the terminal is in.
    std::optional<std::uint8_t> nextColour() const;
    // The colour the terminal is in, when known as a PC attribute.
    std::optional<std::uint8_t> attribute() const { return attribute_; }
    // The colours the terminal is in, when known (as an attribute or with one of
    // the terminal's own defaults).
    std::optional<TerminalColours> colours() const;
    // Where the terminal's cursor stands (column, row from 1), when known.
    std::optional<std::pair<int, int>> cursor() const;

  private:
    void follow(std::string_view text, std::uint8_t attributeAfter);
    // The text with each colour sequence, where the colours before it are known,
    // given in the fewest bytes that leave the same colours (none where it
    // changes nothing).
    void appendRecoloured(std::string_view text, std::string& bytes) const;
    // The colours the terminal would be in once what is pending went out, when known.
    std::optional<TerminalColours> pendingColours() const;
    // Whether the text sets the colours, before it draws anything, so that the
    // terminal ends the same with the colours pending as without: a reset, or a
    // colour sequence that leaves the same colours from either.
    bool pendingColourOverridden(std::string_view text) const;
    void followCursor(std::string_view text);
    bool stepCursor(std::string_view parameter, char final);
    void followColours(std::string_view text, std::uint8_t attributeAfter);
    void sendMove(int column, int row, std::string& bytes);
    void sendPendingColour(std::uint8_t attributeAfter, std::string& bytes);
    void sendPendingCursor(std::string& bytes);
    void forgetCursor();

    bool trackColour_ = true;
    bool trackCursor_ = true;
    // The attribute the terminal draws in, when known.
    std::optional<std::uint8_t> attribute_;
    // Its colours when they are known but attribute_ is not: after a reset that
    // left one of the terminal's own default colours.
    std::optional<TerminalColours> colours_;
    std::optional<int> column_, row_;
    // The colour of the last setColor and the colour sequences of texts asked for
    // after it, as written; the place of the last gotoXY.
    std::optional<std::uint8_t> pendingAttribute_;
    std::string pendingColours_;
    // The console's colour once it took pendingColours_.
    std::uint8_t pendingColoursAttribute_ = 0;
    std::optional<int> pendingColumn_, pendingRow_;
    std::uint32_t screensLost_ = 0;
};

// Where the colour sequences that end `text` begin: text.size() when it does not
// end in one. The output hands such colours over on their own, so that a colour
// set after them before anything is drawn takes their place.
std::size_t trailingColours(std::string_view text);

// ESC[{row};{column}H.
std::string fullCursorPosition(int column, int row);

// The shortest bytes that take a cursor at (fromColumn, fromRow), inside 80 by 24,
// to (column, row), of the forms every ANSI terminal takes alike: nothing when it
// is there already, CR, a move along its row or column (ESC[nC, D, A, B), CR LF
// to the start of the next row, or the full position.
std::string shortestCursorMove(int fromColumn, int fromRow, int column, int row);

}  // namespace zentar::door
