// The text file read a block of lines at a time: the lines are those of reading
// the whole file, whatever the block size and wherever a page restarts; a page
// after a change goes on at the same line; a file that cannot be had ends the
// call with its line.

#include "support/paged_text_file.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "helpers/file_bytes.hpp"
#include "helpers/program_ending.hpp"
#include "helpers/temp_dir.hpp"
#include "support/text_lines.hpp"
#include "testing/manual_clock.hpp"
#include "tools/share_holder_client.hpp"

namespace zentar::support {
namespace {

using helpers::writeBytes;

struct PagedTextFiles : ::testing::Test {
    helpers::TempDir dir;
    std::string path = dir / "ZENTAR.ANS";
    test::ManualClock clock;
    std::vector<std::string> messages;
    FileAccess files{clock, kInitialOpenMode,
                     [this](std::string_view line) { messages.emplace_back(line); }};

    PagedTextFile open(std::size_t blockBytes = PagedTextFile::kBlockBytes) {
        return PagedTextFile(files, path, "open failed", "lock failed", blockBytes);
    }
};

// Text of random lines: every line end (CR LF, LF, CR), empty lines, lines over
// 255 characters and over the block, and now and then a Ctrl-Z with bytes after it.
std::string randomText(std::mt19937& random) {
    std::string text;
    const int lines = static_cast<int>(random() % 60);
    for (int i = 0; i < lines; ++i) {
        const std::size_t length =
            random() % 8 == 0 ? 200 + random() % 400 : static_cast<std::size_t>(random() % 40);
        for (std::size_t k = 0; k < length; ++k)
            text += static_cast<char>('a' + random() % 26);
        static const char* const kEnds[] = {"\r\n", "\n", "\r", "\r\n"};
        if (i + 1 < lines || random() % 2 == 0) text += kEnds[random() % 4];
    }
    if (random() % 6 == 0) text.insert(random() % (text.size() + 1), "\x1Atail\r\n");
    return text;
}

TEST_F(PagedTextFiles, GiveTheLinesOfTheWholeFileWhateverTheBlockAndRestarts) {
    std::mt19937 random(2024);
    for (int round = 0; round < 300; ++round) {
        const std::string data = randomText(random);
        SCOPED_TRACE(testing::Message()
                     << "round " << round << ": " << testing::PrintToString(data));
        writeBytes(path, data);
        const std::size_t block = 1 + random() % 64;
        PagedTextFile file = open(block);
        std::vector<std::string> lines;
        while (!file.atEnd()) {
            lines.push_back(file.readLine());
            if (random() % 5 == 0) file.restartPage();
        }
        EXPECT_EQ(lines, textLines(data)) << "block " << block;
        EXPECT_EQ(file.readLine(), "");
        EXPECT_TRUE(file.atEnd());
    }
    EXPECT_TRUE(messages.empty());
}

// A file changed while a page is shown: after restartPage the lines go on at the
// same line number of the file as it is now, whether or not the bytes before that
// point are still where they were.
TEST_F(PagedTextFiles, AfterAChangeTheNextPageStartsAtTheSameLine) {
    struct Case {
        const char* name;
        std::string rewritten;
        std::vector<std::string> rest;  // the lines read after the restart
    };
    const Case cases[] = {
        {"the same bytes", "one\r\ntwo\r\nthree\r\nfour\r\n", {"three", "four"}},
        {"lines grown ahead", "one one one\r\ntwo two two\r\nTHREE\r\nFOUR\r\n", {"THREE", "FOUR"}},
        {"lines shrunk ahead", "1\n2\n3\n4\n5\n", {"3", "4", "5"}},
        {"a shorter file", "one\r\n", {}},
        {"an empty file", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(path, "one\r\ntwo\r\nthree\r\nfour\r\n");
        PagedTextFile file = open();
        EXPECT_EQ(file.readLine(), "one");
        EXPECT_EQ(file.readLine(), "two");
        writeBytes(path, c.rewritten);
        file.restartPage();
        std::vector<std::string> rest;
        while (!file.atEnd())
            rest.push_back(file.readLine());
        EXPECT_EQ(rest, c.rest);
    }
}

TEST_F(PagedTextFiles, AFileThatCannotBeHadEndsTheCallWithItsLine) {
    writeBytes(path, "one\r\ntwo\r\n");
    {
        PagedTextFile file = open(4);
        EXPECT_EQ(file.readLine(), "one");
        file.restartPage();
        std::remove(path.c_str());
        EXPECT_EQ(helpers::exitCodeOf([&] { file.readLine(); }), 0);
        EXPECT_EQ(messages, std::vector<std::string>{"open failed"});
    }
    messages.clear();
    writeBytes(path, "one\r\ntwo\r\n");
    test_tools::ShareHolder other;
    ASSERT_EQ(other.send("open 0 40 " + path), "ok");
    ASSERT_EQ(other.send("lock 0 0 999999999"), "ok");
    PagedTextFile file = open();
    EXPECT_EQ(helpers::exitCodeOf([&] { file.atEnd(); }), 0);
    EXPECT_EQ(messages, std::vector<std::string>{"lock failed"});
    EXPECT_EQ(clock.pauses().size(), 60u) << "the minute of the retries first";
}

}  // namespace
}  // namespace zentar::support
