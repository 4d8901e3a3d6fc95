#include "platform/file_names.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "helpers/temp_dir.hpp"
#include "platform/dos_errors.hpp"

namespace zentar::platform {
namespace {

using zentar::helpers::TempDir;

void touch(const std::string& path) {
    std::ofstream(path) << "x";
}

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
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.path, dir / "nwork/doors.tmp");

    r = resolveDosName(dir.path().string() + "//NWork\\\\new.dat");  // doubled separators too
    EXPECT_EQ(r.error, kDosFileNotFound);
    EXPECT_EQ(r.path, dir / "nwork/NEW.DAT");  // where it would be created

    EXPECT_EQ(resolveDosName(dir.path().string() + "/MISSING/X.DAT").error, kDosPathNotFound);
    EXPECT_EQ(resolveDosName(dir.path().string() + "/nwork/doors.tmp/X").error, kDosPathNotFound);
    EXPECT_EQ(resolveDosName("").error, kDosPathNotFound);
}

TEST(FileNames, TwoEntriesDifferingOnlyInCaseAreAnError) {
    TempDir dir;
    touch(dir / "players.dat");
    touch(dir / "PLAYERS.DAT");
    const ResolvedName r = resolveDosName(dir / "Players.Dat");
    EXPECT_EQ(r.error, kDosAccessDenied);
    EXPECT_NE(r.problem.find("players.dat"), std::string::npos) << r.problem;
    EXPECT_NE(r.problem.find("PLAYERS.DAT"), std::string::npos) << r.problem;
}

TEST(FileNames, FindFirstSeesNormalFilesOnly) {
    TempDir dir;
    mkdir((dir / "NWORK").c_str(), 0755);
    mkdir((dir / "NWORK/SUBDIR.TMP").c_str(), 0755);
    touch(dir / "NWORK/.hidden.tmp");
    touch(dir / "NWORK/doors.tmp");
    std::string found;
    EXPECT_EQ(findFirstNormalFile(dir.path().string() + "\\nwork\\DOORS.TMP", &found), 0);
    EXPECT_EQ(found, "doors.tmp");
    EXPECT_EQ(findFirstNormalFile(dir / "NWORK/*.TMP"), 0);
    EXPECT_EQ(findFirstNormalFile(dir / "NWORK/SUBDIR.TMP"), kDosFileNotFound);
    EXPECT_EQ(findFirstNormalFile(dir / "NWORK/.HIDDEN.TMP"), kDosFileNotFound);
    EXPECT_EQ(findFirstNormalFile(dir / "NWORK/S*.*"), kDosFileNotFound);
    EXPECT_EQ(findFirstNormalFile(dir / "NOWHERE/*.*"), kDosPathNotFound);
    EXPECT_EQ(findFirstNormalFile(dir / "NWORK"), kDosFileNotFound);
}

}  // namespace
}  // namespace zentar::platform
