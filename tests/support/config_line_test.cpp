/*
 * Checks that one line of a text file can be fetched by its number, whichever line ends it uses,
 * and that a file which cannot be read ends the program with a run-time error number. Successful
 * reads are compared as text. Failing ones run through a helper that hands the ending back as a
 * value, so its number and message can be examined while the tests go on.
 */
#include "support/config_line.hpp"
#include "helpers/file_bytes.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "helpers/program_ending.hpp"
#include "helpers/temp_dir.hpp"
#include "support/program_end.hpp"

namespace zentar::support {
namespace {

using helpers::writeBytes;

using zentar::helpers::TempDir;

// The run-time error number readConfigLine ends with, or 0.
int endingError(const std::string& name, int n = 1) {
    const std::optional<ProgramEnd> end = helpers::endingOf([&] { readConfigLine(name, n); });
    if (!end) return 0;
    EXPECT_EQ(end->exitCode, end->runTimeError);
    return end->runTimeError;
}

TEST(ReadConfigLine, LinesByNumber) {
    const std::string longLine(300, 'L');
    struct Case {
        std::string data;
        int n;
        std::string line;
    } cases[] = {
        {"only\r\n", 1, "only"},
        {"1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n", 12, ""},  // past the end: empty
        {"1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n", 8, "8"},
        {"a\nb\nc\n", 2, "b"},     // written on Linux
        {"a\rb\rc\r", 3, "c"},     // CR alone
        {"a\r\nlast", 2, "last"},  // no final line end
        {longLine + "\r\nnext\r\n", 1, std::string(255, 'L')},
        {longLine + "\r\nnext\r\n", 2, "next"},  // not the rest of the long line
        {"a\r\n\x1A"
         "b\r\n",
         2, ""},  // Ctrl-Z ends the data
        {"\x1A\x1A\x1A", 1, ""},
        {"", 1, ""},
        {"a\r\nb\r\n", 0, ""},
        {"  spaced  \r\n", 1, "  spaced  "},
    };
    TempDir dir;
    for (const auto& c : cases) {
        writeBytes(dir / "ZENTAR.CFG", c.data);
        EXPECT_EQ(readConfigLine(dir / "zentar.cfg", c.n), c.line)
            << testing::PrintToString(c.data) << " line " << c.n;
    }
}

TEST(ReadConfigLine, FilesThatCannotBeReadEndTheProgram) {
    TempDir dir;
    mkdir((dir / "ADIR").c_str(), 0755);
    writeBytes(dir / "FILE", "x");
    EXPECT_EQ(endingError(dir / "MISSING.CFG"), 2);
    // A missing directory gives 3, where a missing file in an existing directory gives 2.
    EXPECT_EQ(endingError(dir / "NODIR/ZENTAR.CFG"), 3);
    EXPECT_EQ(endingError(dir / "FILE/ZENTAR.CFG"), 3);
    EXPECT_EQ(endingError(dir / "ADIR"), 5);
    const std::optional<ProgramEnd> missing =
        helpers::endingOf([&] { readConfigLine(dir / "MISSING.CFG", 7); });
    ASSERT_TRUE(missing);
    EXPECT_NE(runTimeErrorLine(*missing).find("MISSING.CFG"), std::string::npos);
    // The name asked for below matches neither spelling exactly, so there is no telling which file
    // is meant.
    writeBytes(dir / "zentar.cfg", "a");
    writeBytes(dir / "ZENTAR.CFG", "b");
    const std::optional<ProgramEnd> twoCases =
        helpers::endingOf([&] { readConfigLine(dir / "Zentar.Cfg", 1); });
    ASSERT_TRUE(twoCases);
    EXPECT_EQ(twoCases->runTimeError, 5);
    EXPECT_NE(runTimeErrorLine(*twoCases).find("differ only in letter case"), std::string::npos)
        << runTimeErrorLine(*twoCases);
}

TEST(ReadConfigLine, UnreadableFileEndsWithAccessDenied) {
    TempDir dir;
    // The child below runs as another user and must be able to search the directory, so that only
    // the file's own mode refuses it.
    chmod(dir.path().c_str(), 0755);
    writeBytes(dir / "SECRET.CFG", "line\r\n");
    chmod((dir / "SECRET.CFG").c_str(), 0000);
    if (geteuid() != 0) {
        EXPECT_EQ(endingError(dir / "SECRET.CFG"), 5);
        return;
    }
    // Root reads anything, so the reader is a child that gives up root first.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first: once the user is no longer root, the process may not change its
        // group.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(99);
        // The error number travels to the parent as the exit status. _exit skips destructors, so
        // the child does not run TempDir's.
        _exit(endingError(dir / "SECRET.CFG"));
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 99) GTEST_SKIP() << "cannot drop root privileges here";
    EXPECT_EQ(WEXITSTATUS(status), 5);
}

}  // namespace
}  // namespace zentar::support
