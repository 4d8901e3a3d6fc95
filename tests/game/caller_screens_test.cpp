// The screens a caller sees, drawn through an independent terminal emulator
// (libvterm) from the bytes the door sends, for one whole call: the main menu, the
// instructions, the odds, the machine screen, 50 pulls with a fixed seed, the
// scores.
//
// Two checks. The frames a caller sees (the screen and the cursor at every wait
// for a key, the screen at every bell), and the sysop's console at every wait,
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

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "door/output.hpp"
#include "game/game_flow_fixture.hpp"
#include "game/game_startup.hpp"
#include "helpers/file_bytes.hpp"
#include "helpers/vt_screen.hpp"
#include "platform/line.hpp"
#include "platform/random.hpp"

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
    bool operator==(const Frame&) const = default;
};

Screen seen(const helpers::VtScreen& vt) {
    Screen cells;
    for (int r = 1; r <= kRows; ++r) {
        for (int c = 1; c <= kColumns; ++c) {
            const helpers::VtCell cell = vt.cell(c, r);
            cells.push_back({cell.text, cell.foreground, cell.background, cell.bold, cell.blink});
        }
    }
    return cells;
}

// What a caller can tell apart: a blank's own colour, brightness and blink do not show.
Screen visible(Screen cells) {
    for (Seen& cell : cells) {
        if (cell.text == " ") cell = {" ", 0, cell.background, false, false};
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
std::string frameDifference(std::size_t index, const Frame& expected, const Frame& actual) {
    std::ostringstream s;
    s << (expected.wait ? "wait" : "bell") << " frame " << index << " differs";
    if (expected.cursorRow != actual.cursorRow || expected.cursorColumn != actual.cursorColumn) {
        s << "; cursor at row " << actual.cursorRow << " column " << actual.cursorColumn
          << ", recorded row " << expected.cursorRow << " column " << expected.cursorColumn;
    }
    s << "\n";
    for (int r = 1; r <= kRows; ++r) {
        for (int c = 1; c <= kColumns; ++c) {
            const std::size_t at = static_cast<std::size_t>((r - 1) * kColumns + c - 1);
            if (expected.cells[at] == actual.cells[at]) continue;
            s << "row " << r << " from column " << c << " ('" << actual.cells[at].text << "' "
              << attributeCode(actual.cells[at]) << ", recorded '" << expected.cells[at].text
              << "' " << attributeCode(expected.cells[at]) << ")\n  now:      |"
              << rowText(actual.cells, r) << "|\n  recorded: |" << rowText(expected.cells, r)
              << "|\n  now bg:   |" << rowColours(actual.cells, r) << "|\n  rec. bg:  |"
              << rowColours(expected.cells, r) << "|\n";
            break;
        }
    }
    return s.str();
}

// One whole call in a remote door (a memory line), the frames taken at every wait
// for a key and at every bell.
class RemoteCall : public GameFlowTest {
  public:
    void TestBody() override {}

    // The keys of the call: the standard one (menu, instructions, odds, 50 pulls,
    // scores) when empty.
    void run(bool tracked, bool ansi = true, std::vector<std::string> keys = {}) {
        helpers::attachCaller(door, line, 38400);
        door.call.ansiEnabled = ansi;
        door.out.trackCallerColour = tracked;
        door.out.trackCallerCursor = tracked;
        std::vector<Step> steps;
        const auto take = [this] { snapshot(); };
        const auto add = [&](std::string keys) { steps.push_back({std::move(keys), take}); };
        // Without ANSI the door asks to turn it on; the caller says no and leaves.
        if (!ansi) add("n");
        if (keys.empty()) {
            add("i");
            for (int i = 0; i < 4; ++i)
                add(" ");
            add("o");
            for (int i = 0; i < 3; ++i)
                add(" ");
            add("p");
            for (int i = 0; i < 50; ++i)
                add("\r");
            add(kEsc);
            add("s");
            for (int i = 0; i < 3; ++i)
                add(" ");
            add(kEsc);
            add(kEsc);
        }
        for (std::string& key : keys)
            add(std::move(key));
        script(std::move(steps));
        platform::SeededRandom random(20241222);
        helpers::returns([&] { runGame(door, random, [] {}); });
        snapshot();
    }

    std::vector<Frame> frames;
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
    void snapshot() {
        door::flushOutput(door.out);
        const std::string_view fresh = std::string_view(line.sent()).substr(fed);
        fed = line.sent().size();
        std::size_t from = 0;
        for (std::size_t bell = fresh.find('\a'); bell != std::string_view::npos;
             bell = fresh.find('\a', from)) {
            vt.feed(fresh.substr(from, bell + 1 - from));
            from = bell + 1;
            frames.push_back({false, seen(vt), 0, 0, {}});
        }
        vt.feed(fresh.substr(from));
        std::string bytes, text;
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
        frames.push_back({true, seen(vt), vt.cursorColumn(), vt.cursorRow(), hex(fnv1a(bytes))});
        consoles.push_back(std::move(text));
    }

  public:
    // The console at each wait as text: each row's characters and attributes, the cursor.
    std::vector<std::string> consoles;

  private:
    platform::MemoryLine line;
    helpers::VtScreen vt{kColumns, kRows, helpers::VtEncoding::cp437};
    std::size_t fed = 0;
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
        const Screen a = visible(reference[s]), b = visible(tracked[s]);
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

}  // namespace
}  // namespace zentar::game
