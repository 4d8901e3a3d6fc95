/*
 * Checks how DOS-style names are matched to entries on a file system that tells letter case apart.
 * One part covers wildcard matching on plain strings; the rest builds small directory trees,
 * resolves names in them and compares the error and the path found. Directory listings may be kept
 * between lookups, so some tests change a directory after a lookup and expect the next one to see
 * it.
 */
#include "platform/file_names.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>

#include "helpers/temp_dir.hpp"
#include "platform/dos_errors.hpp"

namespace zentar::platform {
namespace {

using zentar::helpers::TempDir;

void touch(const std::string& path) {
    // The stream is a temporary that closes at the end of the statement, so the entry and its byte
    // are on disk when the function returns.
    std::ofstream(path) << "x";
}

// Base name and extension are matched apart, so "*" alone asks for an empty extension. In
// "DO?RS.TMP" against "DORS.TMP" the ? takes the R, and the pattern's R then meets S and fails; a
// ? past the end of the name matches nothing and is allowed.
TEST(FileNames, WildcardsMatchAsDosFindFirst) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.*", "DOORS.TMP", true},
        {"*.*", "README", true},
        {"*", "README", true},
        {"*", "DOORS.TMP", false},         // no extension asked for
        {"DOORS.TMP", "doors.tmp", true},  // letter case
        {"D?ORS.TMP", "DOORS.TMP", true},
        {"DOORS?.TMP", "DOORS.TMP", true},  // ? at the end
        {"DO?RS.TMP", "DORS.TMP", false},   // ? inside needs a char
        {"D*", "DOORS", true},
        {"D*X", "DOORS", true},  // rest after * ignored
        {"*.T?P", "A.TMP", true},
        {"*.T?P", "A.TMPX", false},
        {"DOORS", "DOORSX", false},
        {"*.TMP", "A.BBS", false},
        {"A?.TXT", "A.TXT", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dosWildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
    }
}

TEST(FileNames, ResolvesComponentsWithoutLetterCase) {
    TempDir dir;
    mkdir((dir / "nwork").c_str(), 0755);
    touch(dir / "nwork/doors.tmp");
    ResolvedName r = resolveDosName(dir.path().string() + "\\NWORK\\DOORS.TMP");
    EXPECT_EQ(r.status.dosError(), 0);
    EXPECT_EQ(r.path, dir / "nwork/doors.tmp");

    // The last component is missing, yet the path is still filled in: directories as spelled on
    // disk, the new name in upper case. A caller can create the file from it despite the error.
    r = resolveDosName(dir.path().string() + "//NWork\\\\new.dat");  // doubled separators too
    EXPECT_EQ(r.status.dosError(), kDosFileNotFound);
    EXPECT_EQ(r.path, dir / "nwork/NEW.DAT");  // where it would be created

    // A missing directory gives a different number from a missing file, so a caller can tell that
    // creating the file would not work either.
    EXPECT_EQ(resolveDosName(dir.path().string() + "/MISSING/X.DAT").status.dosError(),
              kDosPathNotFound);
    EXPECT_EQ(resolveDosName(dir.path().string() + "/nwork/doors.tmp/X").status.dosError(),
              kDosPathNotFound);
    EXPECT_EQ(resolveDosName("").status.dosError(), kDosPathNotFound);
}

TEST(FileNames, TwoEntriesDifferingOnlyInCaseAreAnError) {
    TempDir dir;
    touch(dir / "players.dat");
    touch(dir / "PLAYERS.DAT");
    const ResolvedName r = resolveDosName(dir / "Players.Dat");
    // Neither entry is spelled as asked, and picking one could reach the wrong file. The message
    // names both so that the user can remove one.
    EXPECT_EQ(r.status.dosError(), kDosAccessDenied);
    EXPECT_NE(r.status.message().find("players.dat"), std::string::npos) << r.status.message();
    EXPECT_NE(r.status.message().find("PLAYERS.DAT"), std::string::npos) << r.status.message();
}

// Names are resolved again after the directory changes: a listing kept from an
// earlier lookup never hides an entry made, removed or renamed since.
TEST(FileNames, ChangesToADirectoryAreSeenByTheNextLookup) {
    struct Case {
        const char* name;
        std::function<void(const TempDir&)> change;
        int error;
        const char* path;  // relative to the directory; empty: not checked
    } cases[] = {
        {"made in other case", [](const auto& d) { touch(d / "scores.bbs"); }, kDosAccessDenied,
         ""},
        {"removed", [](const auto& d) { std::remove((d / "SCORES.BBS").c_str()); },
         kDosFileNotFound, "SCORES.BBS"},
        {"renamed to other case",
         [](const auto& d) { std::rename((d / "SCORES.BBS").c_str(), (d / "Scores.Bbs").c_str()); },
         0, "Scores.Bbs"},
        {"made beside it", [](const auto& d) { touch(d / "other.dat"); }, 0, "SCORES.BBS"},
    };
    for (const auto& c : cases) {
        // Drops listings kept by earlier cases or tests, so each case starts from its own
        // directory alone.
        forgetDirectoryListings();
        TempDir dir;
        touch(dir / "SCORES.BBS");
        // Old enough that its listing is kept, as a door's directory is.
        struct timespec pause {
            // 20 milliseconds, given in nanoseconds.
            0, 20'000'000
        };
        nanosleep(&pause, nullptr);
        ASSERT_TRUE(resolveDosName(dir / "scores.bbs").status.ok()) << c.name;
        // The second lookup gives a kept listing the chance to be used before the change, so a
        // stale one would show in the lookup after it.
        ASSERT_TRUE(resolveDosName(dir / "scores.bbs").status.ok()) << c.name;
        c.change(dir);
        const ResolvedName r = resolveDosName(dir / "scores.bbs");
        EXPECT_EQ(r.status.dosError(), c.error) << c.name;
        if (*c.path != 0) {
            EXPECT_EQ(r.path, dir / c.path) << c.name;
        }
    }
}

// A directory on the way replaced by another of the same name (a different
// directory with its own entries) is read afresh.
TEST(FileNames, ADirectoryReplacedOnTheWayIsReadAfresh) {
    forgetDirectoryListings();
    TempDir dir;
    mkdir((dir / "node1").c_str(), 0755);
    touch(dir / "node1/a.dat");
    struct timespec pause {
        0, 20'000'000
    };
    nanosleep(&pause, nullptr);
    ASSERT_EQ(resolveDosName(dir / "NODE1/A.DAT").path, dir / "node1/a.dat");
    std::rename((dir / "node1").c_str(), (dir / "gone").c_str());
    mkdir((dir / "node1").c_str(), 0755);
    // The new node1 holds A.dat where the old one held a.dat. A listing kept under the directory's
    // name would still answer a.dat, which is no longer there.
    touch(dir / "node1/A.dat");
    EXPECT_EQ(resolveDosName(dir / "NODE1/A.DAT").path, dir / "node1/A.dat");
    // Made right after a lookup with no pause between, and still it must be seen: two entries now
    // match, so the name is ambiguous.
    touch(dir / "node1/a.DAT");
    EXPECT_EQ(resolveDosName(dir / "NODE1/A.DAT").status.dosError(), kDosAccessDenied);
}

TEST(FileNames, FindFirstSeesNormalFilesOnly) {
    TempDir dir;
    mkdir((dir / "NWORK").c_str(), 0755);
    mkdir((dir / "NWORK/SUBDIR.TMP").c_str(), 0755);
    touch(dir / "NWORK/.hidden.tmp");
    touch(dir / "NWORK/doors.tmp");
    std::string found;
    // Returns the name as spelled on disk, not the pattern. The second argument may be left out
    // when only the existence of a match matters.
    EXPECT_TRUE(findFirstNormalFile(dir.path().string() + "\\nwork\\DOORS.TMP", &found).ok());
    EXPECT_EQ(found, "doors.tmp");
    EXPECT_TRUE(findFirstNormalFile(dir / "NWORK/*.TMP").ok());
    // The name matches, but a directory is no normal file, so it counts as not found. The same
    // holds for the dot file, even when asked for by name, and for "S*.*", whose only match is
    // SUBDIR.TMP.
    EXPECT_EQ(findFirstNormalFile(dir / "NWORK/SUBDIR.TMP").dosError(), kDosFileNotFound);
    EXPECT_EQ(findFirstNormalFile(dir / "NWORK/.HIDDEN.TMP").dosError(), kDosFileNotFound);
    EXPECT_EQ(findFirstNormalFile(dir / "NWORK/S*.*").dosError(), kDosFileNotFound);
    EXPECT_EQ(findFirstNormalFile(dir / "NOWHERE/*.*").dosError(), kDosPathNotFound);
    EXPECT_EQ(findFirstNormalFile(dir / "NWORK").dosError(), kDosFileNotFound);
}

}  // namespace
}  // namespace zentar::platform
