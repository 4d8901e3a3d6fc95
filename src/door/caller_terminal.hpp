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
//
// What is drawn between two flushes is held back, and the flush sends the fewest
// bytes that show the caller the screen drawn, in one write. Where the colour and
// the cursor are tracked, every step's bytes from the first after a flush on
// (sink) are held back until the next flush or bell (sendPending, a bell's text,
// raw) or until a few screens' worth wait; then finishRedraw sends the fewest of:
// the change from what the caller's screen showed at the flush before to what it
// is to show, a clear and the change from the blank screen, or the bytes held
// back as they are (always, where what they draw is not wholly followed, or they
// ring a bell among other bytes). A blank is changed only where its background or
// blink would show different. A text with a glyph that terminals draw differently
// goes in the change as it was drawn, or not at all where the caller's screen
// shows it drawn the same.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "door/text_attribute.hpp"

namespace zentar::door {

// One cell of the caller's screen as known: its CP437 character and the colours
// it was drawn in.
struct ShownCell {
    std::uint8_t character = ' ';
    TerminalColours colours;
    bool operator==(const ShownCell&) const = default;
};

// Whether a caller can tell the two cells apart: a blank shows its background
// alone (and its blink, which some terminals take for a bright background), so
// two blanks look alike whatever their foregrounds and brightness.
inline bool looksAlike(const ShownCell& a, const ShownCell& b) {
    if (a.character == ' ' && b.character == ' ')
        return a.colours.background == b.colours.background && a.colours.blink == b.colours.blink;
    return a == b;
}

class CallerTerminal {
  public:
    // The cells followed: 80 columns of the rows where a line end scrolls nothing.
    static constexpr int kColumns = 80;
    static constexpr int kRows = 24;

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
    // The colour and the cursor move asked for, sent (held back while a redraw is).
    void sendAsked(std::string& bytes);
    // Everything pending sent: what sendAsked sends and a redraw held back.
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

    // The screen is about to be cleared and drawn again: a view of its cells
    // kept until now no longer holds (screensLost). Nothing more: the clear's
    // bytes are held back as every step's are (see the top of this file).
    void screenCleared();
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
    // The colours the next character would be drawn in (the colour pending, else
    // those in force), when known.
    std::optional<TerminalColours> nextColours() const { return pendingColours(); }
    // Whether `text` drawn from (column, row) in `colours` would leave every cell
    // it draws as the caller's screen is known to show it already; false where a
    // cell is not known, or the text's effect is not followed, and when the colour
    // or the cursor is not tracked.
    bool shows(int column, int row, std::string_view text, const TerminalColours& colours) const;
    // What the caller's screen shows at (column, row), when known: a cell drawn,
    // or blanked by a clear, since the screen was last lost, where the cursor and
    // the colours were known. Unknown off the screen. It is the cell as drawn:
    // the caller's may be a blank that only looks alike (looksAlike), since a
    // flush leaves a blank that looks the same where it stands.
    std::optional<ShownCell> cell(int column, int row) const;

  private:
    using Cells = std::array<std::optional<ShownCell>, kColumns * kRows>;
    // A text whose cells terminals do not all draw alike (a PC glyph below the
    // blank, which some draw and others pass over): what it leaves is not known,
    // but the same bytes from the same place and colours leave the same cells on
    // any one terminal, over cells nothing else drew. So a change can draw it as
    // it was drawn, or leave it where the caller's screen shows it already.
    struct Patch {
        int column = 1, row = 1;         // where it starts
        TerminalColours colours;         // in force at its start
        std::string bytes;               // as sent
        std::vector<std::size_t> cells;  // every cell it may draw, in order
        std::optional<TerminalColours> coloursAfter;
        // The caller's screen shows it, drawn the same over the same cells,
        // since nothing drew on them after it.
        bool shown = false;
    };
    // What a text held back did, from `start` in `startColours`, sent as
    // `bytes`: a patch, or the bytes as drawn where it is not one that the
    // change can draw; the cells it drew are drawn for the rest of the hold.
    void heldText(std::optional<std::pair<int, int>> start,
                  std::optional<TerminalColours> startColours, std::string_view bytes);
    // The bytes held back since the last flush, sent to `bytes` in the fewest
    // bytes (nothing when none).
    void finishRedraw(std::string& bytes);
    // The bytes that take a screen that looks like the cells `from` (a cell not
    // known differs from every cell), the cursor at `cursor` and the colours
    // `colours` (each when known) to one that looks like the cells followed now
    // (looksAlike), with the cursor and the colours now. Every cell not known now
    // must not be known in `from` either.
    std::string changeTo(const Cells& from, std::optional<std::pair<int, int>> cursor,
                         std::optional<TerminalColours> colours) const;
    // Where bytes go: held back where the colour and the cursor are tracked (the
    // holding begins with the first step after a flush), else `bytes`.
    std::string& sink(std::string& bytes);
    void follow(std::string_view text, std::uint8_t attributeAfter);
    // Follows the cells and the cursor through `text`, from the cursor and the
    // colours before it.
    void followCells(std::string_view text);
    void forgetCells();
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
    Cells cells_{};
    // Whether the rows below those followed are known to be blank: since the
    // last clear nothing may have drawn there or scrolled them.
    bool belowClear_ = false;
    // The steps held back since the last flush: their bytes, what the caller's
    // screen showed before them, whether they did anything not followed, and
    // whether they cleared the screen.
    bool redrawing_ = false;
    std::string withheld_;
    Cells before_{};
    bool beforeBelowClear_ = false;
    std::optional<std::pair<int, int>> beforeCursor_;
    std::optional<TerminalColours> beforeColours_;
    bool withheldLost_ = false;
    bool clearedSince_ = false;
    // The patches held back, the cells they draw, and the cells any text held
    // back drew; the patches the caller's screen shows (their cells not drawn on
    // since).
    std::vector<Patch> patches_;
    std::array<bool, kColumns * kRows> patchOwned_{};
    std::array<bool, kColumns * kRows> drawnSince_{};
    std::vector<Patch> shownPatches_;
    // What the text being followed drew, and whether a cell of it is not known.
    std::vector<std::size_t> textCells_;
    bool textUnknown_ = false;
    // The colours the last ESC[2J cleared in.
    TerminalColours clearedIn_;
};

// Where the colour sequences that end `text` begin: text.size() when it does not
// end in one. The output hands such colours over on their own, so that a colour
// set after them before anything is drawn takes their place.
std::size_t trailingColours(std::string_view text);

// ESC[{row};{column}H.
std::string fullCursorPosition(int column, int row);

// The shortest bytes that take a cursor at (fromColumn, fromRow), inside 80 by 24,
// to (column, row), of the forms every ANSI terminal takes alike: nothing when it
// is there already, CR, a move along its row or column (ESC[nC, D, A, B; ESC[C
// for one), CR LF
// to the start of the next row, or the full position.
std::string shortestCursorMove(int fromColumn, int fromRow, int column, int row);

}  // namespace zentar::door
