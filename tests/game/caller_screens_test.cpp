// The screens a caller sees, drawn through an independent terminal emulator
// (libvterm) from the bytes the door sends, for one whole call: the main menu, the
// instructions, the odds, the machine screen, 50 pulls with a fixed seed, the
// scores.
//
// Two checks. The frames a caller sees (the screen and the cursor at every wait
// for a key, the screen at every bell, on a terminal whose clear leaves the
// cursor where it was; a blank by what shows of it, its background and blink),
// and the sysop's console at every wait,
// must match the ones recorded from the door's earlier drawing in
// tests/fixtures/caller-screens/, and with ANSI off the bytes must be the recorded
// ones to the byte (the door asks to turn ANSI on, and the caller declines): so
// the door may send fewer bytes, but not a different screen. And with the caller's colour and
// cursor tracked (the fewest colour sequences, the shortest cursor moves) the screens must be the
// ones of every colour and position sent in full.
//
// To record the frames anew (after a change that is meant to change a screen):
//   ZENTAR_RECORD_CALLER_SCREENS=1 build/default/tests/game_tests --gtest_filter='CallerScreens.*'

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "door/output.hpp"
#include "door/receive_ring.hpp"
#include "game/game_flow_fixture.hpp"
#include "game/game_startup.hpp"
#include "helpers/file_bytes.hpp"
#include "helpers/vt_screen.hpp"
#include "platform/line.hpp"
#include "platform/random.hpp"
#include "records/standings.hpp"
#include "records/standings_layout.hpp"
#include "testing/memory_line.hpp"

namespace zentar::game {
namespace {

using namespace test_flow;

constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr const char* kFramesFixture = "caller-screens/frames.txt";
constexpr const char* kPlainFixture = "caller-screens/ansi-off.txt";

// What a cell shows: its character, colours, brightness and blink.
struct Seen {
    std::string text = " ";
    int foreground = -1;
    int background = -1;
    bool bold = false, blink = false;
    bool operator==(const Seen&) const = default;
};

using Screen = std::vector<Seen>;

// A moment the caller can see: the screen at a wait for a key (with the cursor),
// or at a bell (the cursor left out: a bell draws nothing).
struct Frame {
    bool wait = true;
    Screen cells;
    int cursorColumn = 0, cursorRow = 0;
    // At a wait, a hash of the sysop's console as it shows then (the door's window,
    // the status line, the cursor): it must not change either.
    std::string console;
    // Taken while the caller's XOFF held output the door had written: the door
    // was not at a wait for a key but in the middle of a screen, as far as its
    // line buffer had let it get.
    bool held = false;
    bool operator==(const Frame&) const = default;
};

Screen seen(const helpers::VtScreen& vt) {
    Screen cells;
    cells.reserve(kColumns * kRows);
    for (int r = 1; r <= kRows; ++r) {
        for (int c = 1; c <= kColumns; ++c) {
            helpers::VtCell cell = vt.cell(c, r);
            cells.push_back(
                {std::move(cell.text), cell.foreground, cell.background, cell.bold, cell.blink});
        }
    }
    return cells;
}

// What a caller can tell apart: a blank shows its background alone, so its own
// colour and brightness do not count. Its blink is kept: a terminal that takes
// blink for a bright background shows it.
Screen visible(Screen cells) {
    for (Seen& cell : cells) {
        if (cell.text == " ") cell = {" ", 0, cell.background, false, cell.blink};
    }
    return cells;
}

std::uint64_t fnv1a(std::string_view bytes, std::uint64_t hash = 14695981039346656037ull) {
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string hex(std::uint64_t value) {
    std::ostringstream s;
    s << std::hex << value;
    return s.str();
}

// A colour as one character: '-' for the terminal's default, 0-9 a-f for 0-15.
char colourCode(int colour) {
    if (colour == -1) return '-';
    if (colour >= 0 && colour < 16) return "0123456789abcdef"[colour];
    return '?';
}

int colourOf(char code) {
    if (code == '-') return -1;
    if (code >= '0' && code <= '9') return code - '0';
    if (code >= 'a' && code <= 'f') return code - 'a' + 10;
    return -2;
}

// A cell's colours as three characters: foreground, background, then 0-3 for
// bold (1) and blink (2).
std::string attributeCode(const Seen& cell) {
    return {colourCode(cell.foreground), colourCode(cell.background),
            static_cast<char>('0' + (cell.bold ? 1 : 0) + (cell.blink ? 2 : 0))};
}

std::uint64_t screenHash(const Screen& cells) {
    std::uint64_t hash = fnv1a("");
    for (const Seen& cell : cells)
        hash = fnv1a(attributeCode(cell) + cell.text, hash);
    return hash;
}

// The frames as text: for each frame a head line, then the cells that differ from
// the frame before (from a blank screen for the first) in runs along a row of
// one colour, each "row column colours |text|".
std::string framesText(const std::vector<Frame>& frames) {
    std::string out;
    Screen before(kColumns * kRows);
    for (std::size_t f = 0; f < frames.size(); ++f) {
        const Frame& frame = frames[f];
        out += (frame.wait ? "wait " : "bell ") + std::to_string(f);
        if (frame.wait) {
            out += " cursor " + std::to_string(frame.cursorRow) + "," +
                   std::to_string(frame.cursorColumn) + " console " + frame.console;
        }
        out += " cells " + hex(screenHash(frame.cells)) + "\n";
        for (int r = 0; r < kRows; ++r) {
            for (int c = 0; c < kColumns;) {
                const std::size_t at = static_cast<std::size_t>(r * kColumns + c);
                if (frame.cells[at] == before[at]) {
                    ++c;
                    continue;
                }
                const std::string colours = attributeCode(frame.cells[at]);
                std::string text;
                int end = c;
                for (; end < kColumns; ++end) {
                    const std::size_t e = static_cast<std::size_t>(r * kColumns + end);
                    if (frame.cells[e] == before[e] || attributeCode(frame.cells[e]) != colours)
                        break;
                    text += frame.cells[e].text;
                }
                out += "  " + std::to_string(r + 1) + " " + std::to_string(c + 1) + " " + colours +
                       " |" + text + "|\n";
                c = end;
            }
        }
        before = frame.cells;
    }
    return out;
}

// The cells of one UTF-8 text, one character each.
std::vector<std::string> characters(std::string_view text) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = 1;
        while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80)
            ++n;
        out.emplace_back(text.substr(i, n));
        i += n;
    }
    return out;
}

// framesText read back.
std::vector<Frame> parseFrames(const std::string& text) {
    std::vector<Frame> frames;
    Screen cells(kColumns * kRows);
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("  ", 0) == 0) {
            std::istringstream run(line);
            int row = 0, column = 0;
            std::string colours;
            run >> row >> column >> colours;
            const std::size_t open = line.find('|');
            const std::size_t close = line.rfind('|');
            if (frames.empty() || row < 1 || row > kRows || column < 1 || colours.size() != 3 ||
                open == std::string::npos || close <= open) {
                ADD_FAILURE() << "bad fixture line: " << line;
                return frames;
            }
            int c = column;
            for (const std::string& character :
                 characters(std::string_view(line).substr(open + 1, close - open - 1))) {
                if (c > kColumns) break;
                const int flags = colours[2] - '0';
                frames.back().cells[static_cast<std::size_t>((row - 1) * kColumns + c - 1)] = {
                    character, colourOf(colours[0]), colourOf(colours[1]), (flags & 1) != 0,
                    (flags & 2) != 0};
                ++c;
            }
            cells = frames.back().cells;
            continue;
        }
        std::istringstream head(line);
        std::string kind, word;
        std::size_t number = 0;
        head >> kind >> number;
        Frame frame{kind == "wait", cells, 0, 0, {}};
        if (frame.wait) {
            char comma = 0;
            head >> word >> frame.cursorRow >> comma >> frame.cursorColumn >> word >> frame.console;
        }
        frames.push_back(std::move(frame));
    }
    return frames;
}

std::string rowText(const Screen& cells, int row) {
    std::string out;
    for (int c = 0; c < kColumns; ++c)
        out += cells[static_cast<std::size_t>((row - 1) * kColumns + c)].text;
    return out;
}

std::string rowColours(const Screen& cells, int row) {
    std::string out;
    for (int c = 0; c < kColumns; ++c)
        out +=
            attributeCode(cells[static_cast<std::size_t>((row - 1) * kColumns + c)]).substr(1, 1);
    return out;
}

// A readable account of how `actual` differs from `expected`: the frame, the
// cursor, and each row that differs, as text and as background colours.
// `other` names where `expected` comes from.
std::string frameDifference(std::size_t index, const Frame& expected, const Frame& actual,
                            std::string_view other = "recorded") {
    // A row's name, its text lined up with the others'.
    const auto label = [](std::string_view name) {
        std::string out = "  " + std::string(name) + ":";
        out.resize(std::max<std::size_t>(out.size() + 1, 16), ' ');
        return out + "|";
    };
    std::ostringstream s;
    s << (expected.wait ? "wait" : "bell") << " frame " << index << " differs";
    if (expected.cursorRow != actual.cursorRow || expected.cursorColumn != actual.cursorColumn) {
        s << "; cursor at row " << actual.cursorRow << " column " << actual.cursorColumn << ", "
          << other << " row " << expected.cursorRow << " column " << expected.cursorColumn;
    }
    s << "\n";
    for (int r = 1; r <= kRows; ++r) {
        for (int c = 1; c <= kColumns; ++c) {
            const std::size_t at = static_cast<std::size_t>((r - 1) * kColumns + c - 1);
            if (expected.cells[at] == actual.cells[at]) continue;
            s << "row " << r << " from column " << c << " ('" << actual.cells[at].text << "' "
              << attributeCode(actual.cells[at]) << ", " << other << " '" << expected.cells[at].text
              << "' " << attributeCode(expected.cells[at]) << ")\n"
              << label("now") << rowText(actual.cells, r) << "|\n"
              << label(other) << rowText(expected.cells, r) << "|\n"
              << label("now bg") << rowColours(actual.cells, r) << "|\n"
              << label(std::string(other) + " bg") << rowColours(expected.cells, r) << "|\n";
            break;
        }
    }
    return s.str();
}

// What is pressed at one wait for a key: keys on the sysop's console (a terminal's
// bytes, function keys included), or bytes from the caller's line, or nothing
// while `idleMs` of door time pass.
struct Press {
    enum class From { console, caller };
    std::string keys;
    From from = From::console;
    std::int64_t idleMs = 0;
};

// One whole call in a remote door (a memory line), the frames taken at every wait
// for a key and at every bell.
class RemoteCall : public GameFlowTest {
  public:
    RemoteCall() {
        homingVt.setClearHomes(true);
        line.onSent = [this](std::string_view bytes) { feedWrite(bytes); };
    }
    void TestBody() override {}

    // The keys of the call: the standard one (menu, instructions, odds, 50 pulls,
    // scores) when empty.
    void run(bool tracked, bool ansi = true, std::vector<std::string> keys = {}) {
        std::vector<Press> presses;
        // Without ANSI the door asks to turn it on; the caller says no and leaves.
        if (!ansi) presses.push_back({"n"});
        if (keys.empty()) {
            keys.push_back("i");
            for (int i = 0; i < 4; ++i)
                keys.push_back(" ");
            keys.push_back("o");
            for (int i = 0; i < 3; ++i)
                keys.push_back(" ");
            keys.push_back("p");
            for (int i = 0; i < 50; ++i)
                keys.push_back("\r");
            keys.push_back(kEsc);
            keys.push_back("s");
            for (int i = 0; i < 3; ++i)
                keys.push_back(" ");
            keys.push_back(kEsc);
            keys.push_back(kEsc);
        }
        for (std::string& key : keys)
            presses.push_back({std::move(key)});
        run(tracked, ansi, presses, 20241222);
    }

    // The minutes the caller has for the call (60 unless set).
    void limitTime(std::int16_t minutes) { door.call.timeLimitMinutes = minutes; }
    // The sysop calls, and is offered the machine's editor.
    void sysopCalls() { door.call.userName = door.call.sysopName; }
    // A file of the call's data directory.
    void writeFile(const std::string& name, std::string_view data) { dir.write(name, data); }

    // The presses' call, the game drawn from `seed`.
    void run(bool tracked, bool ansi, const std::vector<Press>& presses, std::uint64_t seed) {
        helpers::attachCaller(door, line, 38400);
        door.call.ansiEnabled = ansi;
        door.out.caller.setTracking(tracked, tracked);
        std::vector<Step> steps;
        for (const Press& press : presses) {
            const bool console = press.from == Press::From::console;
            steps.push_back({console ? press.keys : std::string(), [this, &press, console] {
                                 snapshot();
                                 if (!console) line.type(press.keys);
                                 clock.advance(press.idleMs);
                             }});
        }
        script(std::move(steps));
        platform::SeededRandom random(seed);
        helpers::returns([&] { runGame(door, random, [] {}); });
        // The call is over, as the door's exit routine has it: keys typed
        // ahead of the ending (an XOFF among them) no longer hold the output,
        // and what is still held back for the caller goes in its flush.
        door.out.ending = true;
        door::flushOutput(door.out);
        snapshot();
    }

    // The frames as a terminal whose clear does not home the cursor shows them
    // (a VT100-type one), and as one whose clear does (an ANSI-BBS one).
    std::vector<Frame> frames, homingFrames;
    // The screen at each wait on a terminal that passes over the PC's glyphs
    // below the blank.
    std::vector<Screen> passingScreens;
    // The screens at the waits alone.
    std::vector<Screen> waitScreens() const {
        std::vector<Screen> out;
        for (const Frame& frame : frames) {
            if (frame.wait) out.push_back(frame.cells);
        }
        return out;
    }
    const std::string& bytes() const { return line.sent(); }

  private:
    // The bytes of one write to the caller's line, as both terminals take them:
    // a frame at each bell, and the caller terminal's model checked once the
    // write is shown (every write ends where the model has followed the bytes).
    void feedWrite(std::string_view bytes) {
        std::size_t from = 0;
        for (std::size_t bell = bytes.find('\a'); bell != std::string_view::npos;
             bell = bytes.find('\a', from)) {
            vt.feed(bytes.substr(from, bell + 1 - from));
            homingVt.feed(bytes.substr(from, bell + 1 - from));
            from = bell + 1;
            frames.push_back({false, visible(seen(vt)), 0, 0, {}});
            homingFrames.push_back({false, visible(seen(homingVt)), 0, 0, {}});
        }
        vt.feed(bytes.substr(from));
        homingVt.feed(bytes.substr(from));
        // A terminal that is not an ANSI-BBS one passes over the PC's glyphs
        // below the blank: it draws nothing and leaves the cursor.
        std::string passed(bytes);
        std::erase_if(passed, [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return byte >= 0x10 && byte < 0x20 && byte != 0x1b;
        });
        passingVt.feed(passed);
        ++writesChecked;
        checkModel();
    }

    void snapshot() {
        // While the caller's XOFF holds the output, the screen is what was sent
        // before it (a flush here would wait for an XON that only a later step types).
        const bool held = door.received.xoffReceived && !door.out.lineBuffer.empty();
        if (!door.received.xoffReceived) door::flushOutput(door.out);
        std::string bytes, text;
        bytes.reserve(2 * kColumns * kRows + 8);
        text.reserve(4 * kColumns * kRows);
        for (int r = 1; r <= kRows; ++r) {
            std::string attributes;
            for (int c = 1; c <= kColumns; ++c) {
                bytes += static_cast<char>(door.console.video.character(c, r));
                bytes += static_cast<char>(door.console.video.attribute(c, r));
                attributes += "0123456789abcdef"[door.console.video.attribute(c, r) >> 4];
                attributes += "0123456789abcdef"[door.console.video.attribute(c, r) & 15];
            }
            text += row(r) + " " + attributes + "\n";
        }
        const std::string cursor = std::to_string(door.console.window.column()) + "," +
                                   std::to_string(door.console.window.row());
        bytes += cursor;
        text += "cursor " + cursor + "\n";
        frames.push_back(
            {true, visible(seen(vt)), vt.cursorColumn(), vt.cursorRow(), hex(fnv1a(bytes)), held});
        homingFrames.push_back({true, visible(seen(homingVt)), homingVt.cursorColumn(),
                                homingVt.cursorRow(), hex(fnv1a(bytes)), held});
        passingScreens.push_back(visible(seen(passingVt)));
        consoles.push_back(std::move(text));
    }

    // What the caller terminal holds as known must be what the terminal shows
    // once a write is shown: its cells, its colours and its cursor. The first
    // difference is kept.
    void checkModel() {
        if (!modelDifference.empty()) return;
        const door::CallerTerminal& caller = door.out.caller;
        std::ostringstream s;
        if (const auto colours = caller.colours()) {
            const helpers::VtCell pen = vt.pen();
            const door::TerminalColours shown{pen.foreground, pen.background, pen.bold, pen.blink};
            if (!(shown == *colours)) {
                s << "the caller's colours are taken as " << colours->foreground << "/"
                  << colours->background << (colours->bold ? " bold" : "")
                  << (colours->blink ? " blink" : "") << ", the terminal's are " << shown.foreground
                  << "/" << shown.background << (shown.bold ? " bold" : "")
                  << (shown.blink ? " blink" : "") << "\n";
            }
        }
        // Each CP437 character as the emulator shows it.
        static const std::array<std::string, 256> glyphs = [] {
            std::array<std::string, 256> out;
            for (int b = 0; b < 256; ++b)
                out[static_cast<std::size_t>(b)] =
                    platform::cp437ToUtf8(std::string(1, static_cast<char>(b)));
            return out;
        }();
        std::size_t known = 0;
        for (int r = 1; r <= door::CallerTerminal::kRows && s.str().empty(); ++r) {
            for (int c = 1; c <= door::CallerTerminal::kColumns; ++c) {
                const std::optional<door::ShownCell> cell = caller.cell(c, r);
                if (!cell) continue;
                ++known;
                const helpers::VtCell shown = vt.cell(c, r);
                const door::ShownCell seenThere{
                    cell->character, {shown.foreground, shown.background, shown.bold, shown.blink}};
                const std::string& character = glyphs[cell->character];
                // A blank is known by its background and blink alone.
                if (shown.text == character && door::looksAlike(seenThere, *cell)) continue;
                s << "row " << r << " column " << c << " is taken as '" << character << "' "
                  << cell->colours.foreground << "/" << cell->colours.background
                  << (cell->colours.bold ? " bold" : "") << (cell->colours.blink ? " blink" : "")
                  << ", the terminal shows '" << shown.text << "' " << shown.foreground << "/"
                  << shown.background << (shown.bold ? " bold" : "")
                  << (shown.blink ? " blink" : "") << "\n";
                break;
            }
        }
        cellsKnown += known;
        if (const auto cursor = caller.cursor()) {
            if (cursor->first != vt.cursorColumn() || cursor->second != vt.cursorRow()) {
                s << "the caller's cursor is taken as row " << cursor->second << " column "
                  << cursor->first << ", the terminal's is row " << vt.cursorRow() << " column "
                  << vt.cursorColumn() << "\n";
            }
        }
        if (!s.str().empty()) {
            modelDifference = "after " + std::to_string(frames.size()) + " frames and " +
                              std::to_string(writesChecked) + " writes: " + s.str();
        }
    }

  public:
    // The first way the caller terminal's model differed from the terminal, at a
    // wait; empty when it never did.
    std::string modelDifference;
    // The cells the model knew, summed over the writes checked.
    std::size_t cellsKnown = 0;
    // The writes to the caller's line, each checked against the model.
    std::size_t writesChecked = 0;
    // The console at each wait as text: each row's characters and attributes, the cursor.
    std::vector<std::string> consoles;

  private:
    test::MemoryLine line;
    helpers::VtScreen vt{kColumns, kRows, helpers::VtEncoding::cp437};
    helpers::VtScreen homingVt{kColumns, kRows, helpers::VtEncoding::cp437};
    helpers::VtScreen passingVt{kColumns, kRows, helpers::VtEncoding::cp437};
};

bool recording() {
    return std::getenv("ZENTAR_RECORD_CALLER_SCREENS") != nullptr;
}

std::string plainSummary(const std::string& bytes) {
    return "bytes " + std::to_string(bytes.size()) + " fnv1a " + hex(fnv1a(bytes)) + "\n";
}

TEST(CallerScreens, FramesAreTheRecordedOnes) {
    RemoteCall call;
    call.run(true);
    ASSERT_GT(call.frames.size(), 60u);
    EXPECT_EQ(call.modelDifference, "");
    EXPECT_GT(call.cellsKnown, 60u * 500u) << "the model knew few of the cells it checked";
    if (recording()) {
        helpers::writeBytes(std::filesystem::path(ZENTAR_FIXTURES_DIR) / kFramesFixture,
                            framesText(call.frames));
        GTEST_SKIP() << "recorded " << call.frames.size() << " frames";
    }
    const std::vector<Frame> recorded = parseFrames(helpers::fixtureBytes(kFramesFixture));
    // A bell frame is one of the meter's: their number is the number of bells.
    std::size_t bells = 0;
    for (const Frame& frame : recorded)
        bells += frame.wait ? 0 : 1;
    EXPECT_GT(bells, 10u);
    for (std::size_t f = 0; f < std::min(recorded.size(), call.frames.size()); ++f) {
        ASSERT_EQ(recorded[f].wait, call.frames[f].wait)
            << "frame " << f << " is a " << (call.frames[f].wait ? "wait" : "bell")
            << ", recorded as a " << (recorded[f].wait ? "wait" : "bell");
        ASSERT_TRUE(recorded[f].cells == call.frames[f].cells &&
                    recorded[f].cursorColumn == call.frames[f].cursorColumn &&
                    recorded[f].cursorRow == call.frames[f].cursorRow)
            << frameDifference(f, recorded[f], call.frames[f]);
        if (recorded[f].console != call.frames[f].console) {
            std::size_t wait = 0;
            for (std::size_t k = 0; k < f; ++k)
                wait += call.frames[k].wait ? 1 : 0;
            FAIL() << "frame " << f << ": the console differs from the recorded one; it shows\n"
                   << call.consoles[wait];
        }
    }
    ASSERT_EQ(call.frames.size(), recorded.size());
}

TEST(CallerScreens, WithAnsiOffTheBytesAreTheRecordedOnes) {
    RemoteCall call;
    call.run(true, false);
    ASSERT_NE(call.bytes().find("Activate ANSI?"), std::string::npos) << call.bytes();
    if (recording()) {
        helpers::writeBytes(std::filesystem::path(ZENTAR_FIXTURES_DIR) / kPlainFixture,
                            plainSummary(call.bytes()));
        GTEST_SKIP() << "recorded";
    }
    EXPECT_EQ(plainSummary(call.bytes()), helpers::fixtureBytes(kPlainFixture));
    EXPECT_EQ(call.bytes().find('\x1b'), std::string::npos) << call.bytes();
}

// The screens of the keys' call, drawn with every colour and position sent in
// full and every part of the machine screen written whole, as the door once did,
// and with the caller's colour and cursor tracked and only what differs written,
// must be the same at every wait; returns the bytes of both.
std::pair<std::size_t, std::size_t> expectSameScreens(const std::vector<std::string>& keys) {
    std::vector<Screen> reference, tracked;
    std::vector<std::string> referenceConsoles, trackedConsoles;
    std::size_t referenceBytes = 0, trackedBytes = 0;
    {
        RemoteCall call;
        call.run(false, true, keys);
        reference = call.waitScreens();
        referenceConsoles = call.consoles;
        referenceBytes = call.bytes().size();
    }
    {
        RemoteCall call;
        call.run(true, true, keys);
        tracked = call.waitScreens();
        trackedConsoles = call.consoles;
        trackedBytes = call.bytes().size();
    }
    EXPECT_EQ(tracked.size(), reference.size());
    EXPECT_GT(reference.size(), 10u);
    for (std::size_t s = 0; s < std::min(reference.size(), tracked.size()); ++s) {
        const Screen &a = reference[s], &b = tracked[s];
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (a[i] == b[i]) continue;
            ADD_FAILURE() << "screen " << s << ", row " << i / kColumns + 1 << ", column "
                          << i % kColumns + 1 << ": '" << a[i].text << "' " << attributeCode(a[i])
                          << " against '" << b[i].text << "' " << attributeCode(b[i]);
            return {referenceBytes, trackedBytes};
        }
    }
    // The sysop's console shows the same too.
    for (std::size_t s = 0; s < std::min(referenceConsoles.size(), trackedConsoles.size()); ++s) {
        if (referenceConsoles[s] == trackedConsoles[s]) continue;
        ADD_FAILURE() << "console at wait " << s << ":\n"
                      << trackedConsoles[s] << "against\n"
                      << referenceConsoles[s];
        break;
    }
    // The screens differ from each other (the keys did reach the game).
    if (!reference.empty()) {
        EXPECT_NE(reference.front(), reference[reference.size() / 2]);
    }
    return {referenceBytes, trackedBytes};
}

TEST(CallerScreens, FewerColourBytesShowTheSameScreens) {
    const auto [referenceBytes, trackedBytes] = expectSameScreens({});
    EXPECT_LT(trackedBytes * 10, referenceBytes * 9)
        << trackedBytes << " against " << referenceBytes;
}

// The keys that rewrite the machine screen besides a pull: a bet typed (its
// field then holds the typed digits until the panel is written again, even with
// the same bet), the play mode switched (its message, the panel), the sound. A
// bet typed long runs its echo over the fields beside and below the bet's.
TEST(CallerScreens, PlayKeysShowWhatTheWholeDrawingShows) {
    std::vector<std::string> keys = {"p",  "\r", "\r", "b",  "1", "0",  "\r", "\r", "b",  "2",
                                     "5",  "\r", "\r", "\r", "P", "\r", "\r", "s",  "\r", "P",
                                     "\r", "s",  "b",  "1",  "0", "\r", "\r", "s",  "\r"};
    keys.push_back("b");
    keys.push_back(std::string(70, '0') + "5");
    keys.push_back("\r");
    keys.push_back("\r");
    for (int i = 0; i < 20; ++i)
        keys.push_back("\r");
    keys.push_back(kEsc);
    keys.push_back(kEsc);
    expectSameScreens(keys);
}

// ---- Random calls, each drawn twice -------------------------------------------
//
// Many calls of random presses: bets of any length with Backspace, DEL and odd
// bytes among the digits, typed at once or key by key; the play mode and the
// sound; every menu choice and back; the caller's XOFF and what lets it go; the
// sysop's F6/F7 (time), F8, Home, F10's chat and its ESC, F9; door time passing
// (the time limit, the inactivity limit); pulls that win and lose. Each call runs twice on the same
// seed and presses: as the door draws (only what differs, the caller's colour and cursor tracked)
// and with everything drawn in full. The caller's screen (every cell's character and colours, the
// cursor) and the console must be the same at every wait.
//
// The normal run draws kRandomCalls calls; ZENTAR_RANDOM_CALLS=N draws N,
// ZENTAR_RANDOM_CALLS_FROM=S starts at seed S (to replay one).

constexpr std::uint64_t kRandomCalls = 60;

const char* const kF6 = "\x1b[17~";
const char* const kF7 = "\x1b[18~";
const char* const kF8 = "\x1b[19~";
const char* const kF9 = "\x1b[20~";
const char* const kF10 = "\x1b[21~";
const char* const kHome = "\x1b[H";

std::uint64_t environmentNumber(const char* name, std::uint64_t otherwise) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != 0 ? std::strtoull(value, nullptr, 10) : otherwise;
}

// One call's presses and time limit, drawn from `seed`.
struct RandomCall {
    std::vector<Press> presses;
    std::int16_t timeLimitMinutes = 60;
    bool sysop = false;
};

RandomCall randomCall(std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    const auto below = [&rng](std::uint64_t n) { return static_cast<int>(rng() % n); };
    const auto either = [&below] {
        return below(2) == 0 ? Press::From::console : Press::From::caller;
    };
    RandomCall call;
    // A short limit for half the calls: it runs out while they play, or is too
    // short to play at all.
    if (below(2) == 0) call.timeLimitMinutes = static_cast<std::int16_t>(3 + below(8));
    call.sysop = below(4) == 0;
    std::vector<Press>& out = call.presses;
    bool chatOpen = false;  // a chat may still run
    bool held = false;      // the caller's last byte was an XOFF: the output waits
    // While the output is held the door is wherever its line buffer let it get,
    // a different place in each drawing; a console key or time passing then would
    // race the caller's bytes differently in each. So the caller's next byte comes
    // first.
    const auto release = [&](Press::From from) {
        if (!held || from == Press::From::caller) return;
        out.push_back({std::string(1, door::kXon), Press::From::caller});
        held = false;
    };
    const auto idle = [&](std::int64_t ms) {
        release(Press::From::console);
        out.push_back({"", Press::From::console, ms});
    };
    const auto key = [&](std::string keys, Press::From from) {
        release(from);
        if (keys == kF10) chatOpen = true;
        if (keys == kEsc && from == Press::From::console) chatOpen = false;
        if (from == Press::From::caller && !keys.empty()) held = keys.back() == door::kXoff;
        out.push_back({std::move(keys), from});
    };
    // A bet's keys: mostly digits, of any length, with erasing and odd bytes.
    const auto betText = [&] {
        std::string text;
        const int length = below(4) == 0 ? below(90) : below(6);
        for (int i = 0; i < length; ++i) {
            const int r = below(20);
            if (r < 14)
                text += static_cast<char>('0' + below(10));
            else if (r < 16)
                text += '\b';
            else if (r < 17)
                text += '\x7f';
            else if (r < 18)
                text += static_cast<char>('a' + below(26));
            else
                text += static_cast<char>(1 + below(255));
        }
        return text;
    };
    // Most calls go straight to the machine (an ESC at the menu ends the call).
    if (below(3) != 0) key("p", either());
    const int count = 10 + below(150);
    for (int i = 0; i < count; ++i) {
        const int r = below(100);
        if (r < 30) {
            key("\r", either());
        } else if (r < 38) {
            key(below(2) == 0 ? "b" : "B", either());
            const std::string text = betText();
            // Odd bytes come from the caller's line: on the console an ESC would
            // begin an Alt key. The bet typed at once, or key by key.
            if (below(2) == 0) {
                key(text + "\r", Press::From::caller);
            } else {
                for (const char c : text)
                    key(std::string(1, c), Press::From::caller);
                key(below(8) == 0 ? kEsc : "\r", either());
            }
            // Only a bet the caller can pay ends the entry: mostly one follows.
            if (below(4) != 0) key(std::to_string(1 + below(9)) + "\r", either());
        } else if (r < 44) {
            key(below(2) == 0 ? "p" : "P", either());
        } else if (r < 49) {
            key(below(2) == 0 ? "s" : "S", either());
        } else if (r < 54) {
            key(kEsc, either());
        } else if (r < 61) {
            key(std::string(1, "piosqcPIOSQC"[below(12)]), either());
        } else if (r < 66) {
            key(" ", either());
        } else if (r < 70) {
            key(std::string(1, static_cast<char>(below(256))), Press::From::caller);
        } else if (r < 74) {
            key(below(2) == 0 ? kF7 : kF6, Press::From::console);
        } else if (r < 76) {
            key(kF8, Press::From::console);
        } else if (r < 79) {
            key(kHome, Press::From::console);
        } else if (r < 82) {
            // A chat: both type, then the sysop's ESC.
            key(kF10, Press::From::console);
            for (int k = below(6); k > 0; --k)
                key(std::string(1, static_cast<char>(' ' + below(95))), either());
            if (below(6) != 0) key(kEsc, Press::From::console);
        } else if (r < 86) {
            idle(5000 + 1000 * below(235));
        } else if (r < 87) {
            key(kF9, Press::From::console);
        } else if (r < 89) {
            // The caller's XOFF holds the output until the caller's next byte.
            key(std::string(1, door::kXoff), Press::From::caller);
        } else {
            key(std::string(1, static_cast<char>(' ' + below(95))), either());
        }
    }
    // The call ends: a chat left open ends (only the sysop's ESC ends it, and no
    // limit acts in it), then the caller leaves play and the menu, or waits until
    // the inactivity limit ends the call.
    // A held output waits for the caller (no limit acts then): an XON lets it go.
    release(Press::From::console);
    if (below(3) == 0) {
        if (chatOpen) key(kEsc, Press::From::console);
        for (int i = 0; i < 3; ++i)
            idle(61000 + 1000 * below(10));
    } else {
        for (int i = 0; i < 6; ++i)
            key(kEsc, Press::From::console);
    }
    return call;
}

// A press as readable text.
std::string pressText(const Press& press) {
    if (press.idleMs > 0) return "(" + std::to_string(press.idleMs) + " ms pass)";
    std::string out = press.from == Press::From::console ? "console " : "caller ";
    const std::pair<const char*, const char*> names[] = {
        {kF6, "F6"}, {kF7, "F7"}, {kF8, "F8"}, {kF9, "F9"}, {kF10, "F10"}, {kHome, "Home"}};
    for (const auto& [keys, name] : names) {
        if (press.keys == keys) return out + name;
    }
    out += '"';
    for (const char c : press.keys) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f && c != '"' && c != '\\') {
            out += c;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            out += escaped;
        }
    }
    return out + '"';
}

// The frames of one call of `random`'s presses on `seed`: the screen and the
// console at every wait, the screen at every bell, and after which wait each bell
// rang.
struct DrawnCall {
    std::vector<Frame> waits;
    std::vector<std::string> consoles;
    std::vector<Frame> bells;  // of a winning pull's meter with the sound on
    std::vector<std::size_t> bellAfter;
    std::string modelDifference;         // RemoteCall::modelDifference
    std::vector<Screen> passingScreens;  // RemoteCall::passingScreens
};

DrawnCall drawCall(bool tracked, const RandomCall& random, std::uint64_t seed) {
    RemoteCall call;
    call.limitTime(random.timeLimitMinutes);
    if (random.sysop) call.sysopCalls();
    call.run(tracked, true, random.presses, seed);
    DrawnCall drawn;
    for (Frame& frame : call.frames) {
        frame.console.clear();  // compared as text, below
        if (!frame.wait) {
            drawn.bellAfter.push_back(drawn.waits.empty() ? 0 : drawn.waits.size() - 1);
            drawn.bells.push_back(std::move(frame));
        } else {
            drawn.waits.push_back(std::move(frame));
        }
    }
    drawn.consoles = call.consoles;
    drawn.modelDifference = call.modelDifference;
    drawn.passingScreens = call.passingScreens;
    return drawn;
}

// What the random calls are meant to reach, each told by what the console shows
// at some wait: how many calls reached it.
struct Reached {
    const char* what;
    const char* shown;
    std::size_t calls = 0;
};

std::vector<Reached> reachable() {
    return {{"the main menu", "Main Menu"},
            {"the instructions", "Welcome to"},
            {"the odds", "┌──────"},
            {"the scores", "Press <any key> to continue"},
            {"the machine screen", "Current Bet"},
            {"play for time", "Playing for Time!"},
            {"play refused for lack of time", "You do not have enough time left"},
            {"a chat", "Chat mode entered"},
            {"the machine's editor", "<E>Edit <2/8>Next/Prev"},
            {"the end of play for time", "Sorry!  You're running out of time!"},
            {"the time limit", "Sorry, your time has expired!"},
            {"the inactivity limit", "Keyboard input time has expired!"},
            {"a winning pull (its meter's bells)", nullptr}};
}

void countReached(std::vector<Reached>& reached, const DrawnCall& call) {
    for (Reached& r : reached) {
        if (r.shown == nullptr) {
            r.calls += call.bells.empty() ? 0 : 1;
            continue;
        }
        for (const std::string& console : call.consoles) {
            if (console.find(r.shown) == std::string::npos) continue;
            ++r.calls;
            break;
        }
    }
}

// How the tracked drawing of seed `seed` differs from the full one, at its first
// wait that differs; empty when they are alike. What the call reached is counted
// in `reached`, its waits in `waitsCompared`.
std::string randomCallDifference(std::uint64_t seed, std::vector<Reached>& reached,
                                 std::size_t& waitsCompared) {
    const RandomCall random = randomCall(seed);
    const DrawnCall full = drawCall(false, random, seed);
    const DrawnCall tracked = drawCall(true, random, seed);
    countReached(reached, full);
    const auto presses = [&random](std::size_t wait) {
        std::string out;
        for (std::size_t p = 0; p < std::min(wait, random.presses.size()); ++p)
            out += "  " + std::to_string(p + 1) + ": " + pressText(random.presses[p]) + "\n";
        return out;
    };
    const std::string head = "seed " + std::to_string(seed) + (random.sysop ? ", the sysop" : "") +
                             ", time limit " + std::to_string(random.timeLimitMinutes) + " minutes";
    for (const DrawnCall* call : {&full, &tracked}) {
        if (!call->modelDifference.empty()) {
            return head + (call == &full ? ", drawn in full" : "") +
                   ": the caller terminal's model " + call->modelDifference;
        }
    }
    const std::size_t waits = std::min(full.waits.size(), tracked.waits.size());
    for (std::size_t w = 0; w < waits; ++w) {
        const Frame &a = full.waits[w], &b = tracked.waits[w];
        // Held in the middle of a screen, each drawing is as far as its own bytes
        // let it get; they meet again at the wait after the caller's next byte.
        if (a.held || b.held) continue;
        ++waitsCompared;
        if (!(a == b)) {
            return head + ": the caller's screen at wait " + std::to_string(w) + " after\n" +
                   presses(w) + frameDifference(w, a, b, "full");
        }
        if (full.passingScreens[w] != tracked.passingScreens[w]) {
            Frame a, b;
            a.cells = full.passingScreens[w];
            b.cells = tracked.passingScreens[w];
            return head + ": on a terminal that passes over the glyphs below the blank, the " +
                   "caller's screen at wait " + std::to_string(w) + " after\n" + presses(w) +
                   frameDifference(w, a, b, "full");
        }
        if (full.consoles[w] != tracked.consoles[w]) {
            return head + ": the console at wait " + std::to_string(w) + " after\n" + presses(w) +
                   "shows\n" + tracked.consoles[w] + "where drawn in full it shows\n" +
                   full.consoles[w];
        }
    }
    // Held output moves where a limit finds the door (in the middle of a screen
    // no limit acts): a call can end a wait sooner or later, but on the same screen.
    const auto wasHeld = [](const DrawnCall& call) {
        return std::any_of(call.waits.begin(), call.waits.end(),
                           [](const Frame& frame) { return frame.held; });
    };
    if (full.waits.size() != tracked.waits.size() && (wasHeld(full) || wasHeld(tracked)) &&
        full.waits.back() == tracked.waits.back() &&
        full.consoles.back() == tracked.consoles.back()) {
        return {};
    }
    if (full.waits.size() != tracked.waits.size()) {
        return head + ": " + std::to_string(tracked.waits.size()) + " waits, drawn in full " +
               std::to_string(full.waits.size()) + ", after\n" + presses(waits) +
               frameDifference(waits, full.waits.back(), tracked.waits.back(), "full") +
               "the console at the end shows\n" + tracked.consoles.back() +
               "where drawn in full it shows\n" + full.consoles.back();
    }
    const std::size_t bells = std::min(full.bells.size(), tracked.bells.size());
    for (std::size_t n = 0; n < bells; ++n) {
        if (full.bells[n] == tracked.bells[n]) continue;
        const std::size_t after = tracked.bellAfter[n];
        return head + ": the caller's screen at bell " + std::to_string(n) + " after wait " +
               std::to_string(after) + " after\n" + presses(after + 1) +
               frameDifference(n, full.bells[n], tracked.bells[n], "full");
    }
    if (full.bells.size() != tracked.bells.size()) {
        return head + ": " + std::to_string(tracked.bells.size()) + " bells, drawn in full " +
               std::to_string(full.bells.size());
    }
    return {};
}

// Every screen of a call, as a terminal whose clear leaves the cursor where it
// was shows it, is the screen of one whose clear homes the cursor: the scores'
// pages, the instructions, the odds, the machine's editor, the machine, a chat
// and the way back from the shell. The sysop calls, so that the editor is offered.
TEST(CallerScreens, EveryScreenStartsAtTheTopWhetherTheClearHomesOrNot) {
    RemoteCall call;
    call.sysopCalls();
    std::vector<std::string> players = records::clearStandings({"Ann", "900"}, "05-01-24").ansi;
    for (int i = 1; i <= 30; ++i) {
        players.insert(players.end() - 2, records::ansiPlayerLine("Player " + std::to_string(i),
                                                                  "05-17-24", 9000 - i));
    }
    call.writeFile("ZENTAR.ANS", records::bulletinData(players));
    call.run(true, true,
             {"s",
              " ",
              " ",
              " ",
              "i",
              " ",
              "o",
              " ",
              " ",
              " ",
              "c",
              kEsc,
              "p",
              "\r",
              "\r",
              kF10,
              "h",
              "i",
              kEsc,
              "\x1b"
              "d",
              "\r",
              kEsc,
              kEsc});
    ASSERT_EQ(call.frames.size(), call.homingFrames.size());
    for (std::size_t f = 0; f < call.frames.size(); ++f) {
        ASSERT_TRUE(call.frames[f].cells == call.homingFrames[f].cells &&
                    call.frames[f].cursorColumn == call.homingFrames[f].cursorColumn &&
                    call.frames[f].cursorRow == call.homingFrames[f].cursorRow)
            << frameDifference(f, call.homingFrames[f], call.frames[f], "homing");
    }
    // The call did reach every screen, each on a page of its own.
    const char* const screens[] = {
        "Current Standings",      "Player 30",   "Welcome to",       "┌──────",
        "<E>Edit <2/8>Next/Prev", "Current Bet", "Chat mode entered"};
    for (const char* screen : screens) {
        EXPECT_TRUE(std::any_of(call.consoles.begin(), call.consoles.end(),
                                [screen](const std::string& console) {
                                    return console.find(screen) != std::string::npos;
                                }))
            << screen;
    }
    const auto pages =
        std::count_if(call.consoles.begin(), call.consoles.end(), [](const std::string& console) {
            return console.find("Current Standings") != std::string::npos;
        });
    EXPECT_GE(pages, 2) << "the scores took one page";
    // The shell does not wait for a key here: the caller was told of it, then
    // shown the machine again.
    EXPECT_NE(call.bytes().find("Your sysop has dropped to DOS"), std::string::npos);
}

// A call the caller ends with an XOFF typed after the key that ends it: the ended
// call sends what is left whatever the XOFF held, so the caller's last screen is
// the one of the same call without the XOFF.
TEST(CallerScreens, ACallEndedWithTheCallersXoffLastShowsItsLastScreenWhole) {
    const auto lastFrame = [](std::string keys) {
        RemoteCall call;
        call.run(true, true, {{std::move(keys), Press::From::caller}}, 1);
        return call.frames.back();
    };
    const Frame plain = lastFrame(kEsc), held = lastFrame(std::string(kEsc) + "\x13");
    EXPECT_TRUE(held == plain) << frameDifference(0, plain, held, "without the XOFF");
}

// Seeds that once found a fault, run in every test run.
TEST(CallerScreens, RandomCallsThatFoundAFaultShowWhatTheWholeDrawingShows) {
    const std::pair<std::uint64_t, const char*> seeds[] = {
        // The line buffer filled in the middle of a colour sequence (the machine's
        // editor in full), and the flush sent the cursor move waiting after the
        // colour inside it: the caller saw "5m" before "<E>Edit".
        {8645, "a move sent inside a colour sequence"},
        // A call ended with an XOFF typed ahead: the last screen, still held
        // back for the caller, goes in the exit routine's flush.
        {18936, "the last screen held back at the ending"},
        {3982, "the last screen held back at the ending"},
        {42047, "the last screen held back at the ending"},
        // The time ran out in a chat and the caller's XOFF came in its closing
        // pause: drawn in full, the repaint filled the line buffer and the time
        // limit acted in its held send; drawn tracked, the repaint fitted and
        // the next chat ran first. The limit now waits for readKey.
        {41601, "a time limit acting part way through the chat's repaint"},
    };
    for (const auto& [seed, what] : seeds) {
        std::vector<Reached> reached = reachable();
        std::size_t waits = 0;
        const std::string difference = randomCallDifference(seed, reached, waits);
        EXPECT_TRUE(difference.empty()) << what << "\n" << difference;
        EXPECT_GT(waits, 10u) << what;
    }
}

TEST(CallerScreens, RandomCallsShowWhatTheWholeDrawingShows) {
    const std::uint64_t first = environmentNumber("ZENTAR_RANDOM_CALLS_FROM", 1);
    const std::uint64_t calls = environmentNumber("ZENTAR_RANDOM_CALLS", kRandomCalls);
    std::vector<Reached> reached = reachable();
    std::size_t waits = 0;
    for (std::uint64_t seed = first; seed < first + calls; ++seed) {
        std::string difference;
        try {
            difference = randomCallDifference(seed, reached, waits);
        } catch (const std::exception& e) {
            difference = "seed " + std::to_string(seed) + ": " + e.what();
        } catch (const support::ProgramEnd& end) {
            difference = "seed " + std::to_string(seed) + ": the call ended: " + end.why + " " +
                         end.what + " (error " + std::to_string(end.runTimeError) + ")";
        }
        ASSERT_TRUE(difference.empty()) << difference;
    }
    std::cout << calls << " calls from seed " << first << ", " << waits
              << " waits alike, and the bells; calls that reached:";
    for (const Reached& r : reached)
        std::cout << " " << r.what << " " << r.calls << ",";
    std::cout << "\n";
    // The presses do reach every part they are meant to test.
    if (calls >= kRandomCalls) {
        for (const Reached& r : reached)
            EXPECT_GT(r.calls, 0u) << r.what;
    }
}

}  // namespace
}  // namespace zentar::game
