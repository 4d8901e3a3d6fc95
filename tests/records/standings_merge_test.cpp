#include "records/standings_merge.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpers/file_bytes.hpp"
#include "records/standings_layout.hpp"
#include "support/text_lines.hpp"
#include "testing/standings_reference.hpp"

namespace zentar::records {
namespace {

constexpr std::string_view kToday = "07-05-93";

StandingsData fixture(const std::string& name) {
    return {helpers::fixtureBytes("standings/" + name + ".BBS"),
            helpers::fixtureBytes("standings/" + name + ".ANS")};
}

// Bulletins of the given callers, merged one after the other.
StandingsData bulletinsOf(std::initializer_list<StandingsCaller> callers) {
    StandingsData data = standingsData(clearStandings({"Nobody yet!", "0"}, "07-04-93"));
    for (const StandingsCaller& caller : callers)
        data = mergeStandingsData(data.ascii, data.ansi, caller, "07-04-93");
    return data;
}

// The merge as defined, built from lines: the first eight lines of each
// bulletin, the entries in the order of the literal exchange sort, the footer.
StandingsData literalMerge(const StandingsData& data, const StandingsCaller& caller) {
    const StandingsLines current{bulletinLines(data.ascii), bulletinLines(data.ansi)};
    std::vector<test::StandingsEntry> entries = test::mergeEntries(current, caller, kToday);
    test::exchangeSortLiteral(entries);
    StandingsLines out;
    for (std::size_t i = 0; i < kHeaderLines; ++i) {
        const bool inAscii = i < current.ascii.size();
        out.ascii.push_back(inAscii ? current.ascii[i] : "");
        out.ansi.push_back(inAscii && i < current.ansi.size() ? current.ansi[i] : "");
    }
    for (const test::StandingsEntry& e : entries) {
        out.ascii.push_back(e.ascii);
        out.ansi.push_back(e.ansi);
    }
    out.ascii.insert(out.ascii.end(), {std::string(kAsciiFooterRule), std::string(kMoreLine)});
    out.ansi.insert(out.ansi.end(), {std::string(kAnsiFooterRule), std::string(kMoreLine)});
    return standingsData(out);
}

// A merged bulletin as write hands it over: its pieces, each checked to be of
// whole lines.
std::string written(const StandingsMerge& merge, BulletinForm form, std::string_view bytes,
                    std::size_t piece, std::optional<BulletinShape>* shape = nullptr) {
    std::string out;
    const auto got = merge.write(
        form, bytes,
        [&](std::string_view p) {
            EXPECT_TRUE(p.ends_with("\r\n")) << "a piece of " << p.size() << " bytes";
            out.append(p);
        },
        piece);
    if (shape != nullptr) *shape = got;
    return out;
}

// Each bulletin is taken and written on its own, from bytes in a buffer of its
// own, in pieces of any size: the bytes are the merge's as defined.
TEST(StandingsMerge, OneBulletinAtATimeInPiecesOfAnySizeGivesTheWholeMerge) {
    StandingsData ansiShort = fixture("insert");
    ansiShort.ansi =
        ansiShort.ansi.substr(0, ansiShort.ansi.find("\r\n", ansiShort.ansi.find("Alice")) + 2);
    // Ann's lines twice in both bulletins.
    StandingsData twice = bulletinsOf({{"Ann", 30}, {"Bob", 20}, {"Cy", 10}});
    for (std::string* bytes : {&twice.ascii, &twice.ansi}) {
        const std::size_t at = bytes->rfind("\r\n", bytes->find("Ann")) + 2;
        bytes->insert(at, bytes->substr(at, bytes->find("\r\n", at) + 2 - at));
    }
    const struct Case {
        const char* what;
        StandingsData data;
        StandingsCaller caller;
    } cases[] = {
        {"a new caller", fixture("insert"), {"Newcomer", 150}},
        {"a caller listed", fixture("replace_before"), {"Bob", 5}},
        {"ties", fixture("ties_before"), {"Zed", 20}},
        {"negative amounts", fixture("negative"), {"Neg", -40}},
        {"an ANSI bulletin shorter than the ASCII one", ansiShort, {"Newcomer", 150}},
        {"a short ASCII bulletin", {"@CLS@\r\nonly two\r\n", fixture("insert").ansi}, {"Al", 1}},
        {"a caller on two lines", twice, {"Ann", 25}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const StandingsData& data = c.data;
        const StandingsData expected = literalMerge(data, c.caller);
        StandingsMerge merge(c.caller, kToday);
        std::string ascii = data.ascii;
        merge.takeAscii(ascii);
        merge.takeAnsi(data.ansi);
        // The ASCII bytes read again into another buffer, as the file side does.
        ascii.assign(ascii.size(), '\0');
        const std::string again = data.ascii;
        for (const std::size_t piece : {std::size_t{1}, std::size_t{97}, std::size_t{1} << 20}) {
            EXPECT_EQ(written(merge, BulletinForm::ascii, again, piece), expected.ascii) << piece;
            EXPECT_EQ(written(merge, BulletinForm::ansi, data.ansi, piece), expected.ansi) << piece;
        }
        EXPECT_EQ(merge.mergedSize(BulletinForm::ascii, again), expected.ascii.size());
        EXPECT_EQ(merge.mergedSize(BulletinForm::ansi, data.ansi), expected.ansi.size());
    }
}

// The shape write gives is what bulletinShape finds in the bytes it wrote, so
// that the state an update leaves vouches only for files of that shape.
TEST(StandingsMerge, TheShapeItGivesIsTheShapeOfWhatItWrote) {
    const StandingsData three = bulletinsOf({{"Ann", 30}, {"Bob", 20}, {"Cy", 10}});
    StandingsData ansiShort = three, ansiCut = three;
    ansiShort.ansi =
        ansiShort.ansi.substr(0, ansiShort.ansi.rfind("\r\n", ansiShort.ansi.find("Cy")) + 2);
    ansiCut.ansi = ansiCut.ansi.substr(0, ansiCut.ansi.find("Cy"));
    StandingsData moreInAnsi = three;
    const std::size_t bob = moreInAnsi.ansi.find("\x1b[36mBob") - 4;
    moreInAnsi.ansi.replace(bob, moreInAnsi.ansi.find("\r\n", bob) - bob, kMoreLine);
    StandingsData narrowAnsi = three;
    const std::size_t cy = narrowAnsi.ansi.find("\x1b[36mCy");
    narrowAnsi.ansi.erase(cy, 5);
    const struct Case {
        const char* what;
        StandingsData data;
        bool shaped;
    } cases[] = {
        {"as an update writes it", three, true},
        {"a long name", bulletinsOf({{"Ann", 30}, {std::string(32, 'L'), 5}}), false},
        {"an empty ANSI line beside a player", ansiShort, false},
        {"an ANSI line cut short", ansiCut, false},
        {"an ANSI player line that reads @MORE@", moreInAnsi, false},
        {"one ANSI line narrower", narrowAnsi, false},
        {"a short header", {"@CLS@\r\n", "@CLS@\r\n"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StandingsMerge merge({"Dee", 15}, kToday);
        merge.takeAscii(c.data.ascii);
        merge.takeAnsi(c.data.ansi);
        for (const auto& [form, bytes] : {std::pair{BulletinForm::ascii, c.data.ascii},
                                          std::pair{BulletinForm::ansi, c.data.ansi}}) {
            std::optional<BulletinShape> shape;
            const std::string out = written(merge, form, bytes, 64, &shape);
            EXPECT_EQ(shape, bulletinShape(out, form));
        }
        const bool bothShaped =
            bulletinShape(written(merge, BulletinForm::ascii, c.data.ascii, 64),
                          BulletinForm::ascii) &&
            bulletinShape(written(merge, BulletinForm::ansi, c.data.ansi, 64), BulletinForm::ansi);
        EXPECT_EQ(bothShaped, c.shaped);
    }
}

}  // namespace
}  // namespace zentar::records
