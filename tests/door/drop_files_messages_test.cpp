// Every start-up message of the drop-file readers, one line of the table per
// file and failure, with the exact text the console shows.

#include <gtest/gtest.h>

#include <string>

#include "door/drop_files.hpp"
#include "door/drop_files_test_support.hpp"
#include "platform/cp437.hpp"

namespace zentar::door {
namespace {

using namespace zentar::platform::literals;
using test_files::MemoryFiles;
using Status = FileRead::Status;
using Reader = std::optional<StartupError> (*)(DoorCall&, const DropFileSource&);

// Drives the drop-file readers into their failures and compares each message with its full text. A
// Case pairs a reader with a set-up function that fills an empty MemoryFiles; allCases builds the
// table, using textCases for the line-based formats and single rows for PCBOARD.SYS with USERS.
// The first test runs each row on new files and a new call, and also looks at the paths the reader
// asked for. The second varies only the directory and checks how a message shows it. Files are
// stored under this slash form, while the call gives the same directory with backslashes.
constexpr const char* kDir = "c:/bbs/node1/";

// A PCBOARD.SYS naming USERS record `record`, and a USERS of one record.
std::string pcboardSys(std::int16_t record) {
    // Blanks up to the full record size, so that a row which does not cut the record gets past
    // PCBOARD.SYS and can fail on USERS.
    std::string r(kPcboardSysSize, ' ');
    r[23] = static_cast<char>(record);
    r[125] = '1';
    return r;
}
const std::string kOneUser(kUsersRecordSize, ' ');

struct Case {
    std::string what;
    Reader reader;
    // Runs later, in the test loop, on files of its own, so nothing one row stores or breaks is
    // seen by the next.
    std::function<void(MemoryFiles&)> setUp;
    // A view that owns no text, so whatever it refers to must outlive the table; the rows take it
    // from _cp437 literals.
    std::string_view message;
};

void add(MemoryFiles& files, const char* name, std::string bytes) {
    files.add(std::string(kDir) + name, std::move(bytes));
}
// Marks a path as failing with `status`. It also works on a path that already has contents: the
// rows that call it after `both` expect the failure, not the stored bytes.
void fail(MemoryFiles& files, const char* name, Status status) {
    files.fail(std::string(kDir) + name, status);
}

// The files of a text format: `bad` holds a number field that is not a number.
std::vector<Case> textCases(const char* name, Reader reader, std::string bad,
                            std::string_view notFound, std::string_view cannotOpen,
                            std::string_view readFailed) {
    // Four rows for each format. The "missing" set-up does nothing, since an empty MemoryFiles has
    // no such file. A bad number and a disk error share `readFailed`, because the reader reports
    // both with the same text. The closures copy `name` and `bad`, as they run after this function
    // has returned; `name` is only a pointer, so callers must pass a string that lives on, such as
    // a literal.
    return {
        {std::string(name) + " missing", reader, [](MemoryFiles&) {}, notFound},
        {std::string(name) + " locked away", reader,
         [name](MemoryFiles& f) { fail(f, name, Status::cannotOpen); }, cannotOpen},
        {std::string(name) + " bad number", reader,
         [name, bad](MemoryFiles& f) { add(f, name, bad); }, readFailed},
        {std::string(name) + " disk error", reader,
         [name](MemoryFiles& f) { fail(f, name, Status::readFailed); }, readFailed},
    };
}

// Six text formats with four rows each and seven rows for PCBOARD.SYS and USERS make 31 cases.
std::vector<Case> allCases() {
    std::vector<Case> cases;
    auto append = [&](std::vector<Case> more) {
        cases.insert(cases.end(), more.begin(), more.end());
    };
    // The wording after a failed read is not uniform: this format says "Could not read from file"
    // and has no exclamation mark at the end. The bad field is the word on the second line.
    append(textCases("DOOR.SYS", &readDoorSys, "COM1:\r\nfast\r\n",
                     "■ ERROR: C:\\BBS\\NODE1\\DOOR.SYS not found!"_cp437,
                     "■ ERROR opening file:  C:\\BBS\\NODE1\\DOOR.SYS!"_cp437,
                     "■ ERROR: Could not read from file: C:\\BBS\\NODE1\\DOOR.SYS"_cp437));
    // The fifth line starts with digits, yet the file must be refused: "2400,N,8,1" does not count
    // as the number 2400. This read message also ends without an exclamation mark, unlike the two
    // above it.
    append(textCases("DORINFO1.DEF", &readDorinfoDef, "a\nb\nc\nCOM1\n2400,N,8,1\n",
                     "■ ERROR: C:\\BBS\\NODE1\\DORINFO1.DEF not found!"_cp437,
                     "■ ERROR opening file:  C:\\BBS\\NODE1\\DORINFO1.DEF!"_cp437,
                     "■ ERROR reading from file: C:\\BBS\\NODE1\\DORINFO1.DEF"_cp437));
    append(textCases("CALLINFO.BBS", &readCallinfoBbs, "JOHN\n0\nCITY\nfifty\n",
                     "■ ERROR: C:\\BBS\\NODE1\\CALLINFO.BBS not found!"_cp437,
                     "■ ERROR opening file:  C:\\BBS\\NODE1\\CALLINFO.BBS!"_cp437,
                     "■ ERROR reading from file: C:\\BBS\\NODE1\\CALLINFO.BBS!"_cp437));
    append(textCases("SFDOORS.DAT", &readSfdoorsDat, "1\nJOHN\nx\nx\n2400\nCOM1\n",
                     "■ ERROR: C:\\BBS\\NODE1\\SFDOORS.DAT not found!"_cp437,
                     "■ ERROR opening file:  C:\\BBS\\NODE1\\SFDOORS.DAT!"_cp437,
                     "■ ERROR reading from file: C:\\BBS\\NODE1\\SFDOORS.DAT!"_cp437));
    // Ten filler lines bring the reader to the eleventh, where a word stands in place of the
    // number.
    append(textCases("CHAIN.TXT", &readChainTxt, "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\nhigh\n",
                     "■ ERROR: C:\\BBS\\NODE1\\CHAIN.TXT not found!"_cp437,
                     "■ ERROR opening file:  C:\\BBS\\NODE1\\CHAIN.TXT!"_cp437,
                     "■ ERROR reading from file: C:\\BBS\\NODE1\\CHAIN.TXT!"_cp437));
    append(textCases("HALVIK.SYS", &readHalvikSys, "1\nJOHN\n3\n4\n5\nY\n7\n8\n9\n10\n11\nCOM1\n",
                     "■ ERROR: C:\\BBS\\NODE1\\HALVIK.SYS not found!"_cp437,
                     "■ ERROR opening file:  C:\\BBS\\NODE1\\HALVIK.SYS!"_cp437,
                     "■ ERROR reading from file: C:\\BBS\\NODE1\\HALVIK.SYS!"_cp437));

    const Reader pcb = &readPcboardSys;
    // A sound pair of files, from which a row then breaks one, so that the message can only come
    // from the broken one. The closures capture it by value because it is a local that is gone
    // when they run.
    auto both = [](MemoryFiles& f) {
        add(f, "PCBOARD.SYS", pcboardSys(1));
        add(f, "USERS", kOneUser);
    };
    // USERS is present, so the message has to name PCBOARD.SYS as the missing file.
    cases.push_back({"PCBOARD.SYS missing", pcb, [](MemoryFiles& f) { add(f, "USERS", kOneUser); },
                     "■ ERROR: C:\\BBS\\NODE1\\PCBOARD.SYS not found!"_cp437});
    cases.push_back({"PCBOARD.SYS locked away", pcb,
                     [both](MemoryFiles& f) {
                         both(f);
                         fail(f, "PCBOARD.SYS", Status::cannotOpen);
                     },
                     "■ ERROR opening file:  C:\\BBS\\NODE1\\PCBOARD.SYS!"_cp437});
    cases.push_back({"PCBOARD.SYS short", pcb,
                     [](MemoryFiles& f) {
                         // Cut to 100 bytes, less than a whole record. A short file is reported as
                         // a read error, with the same text as a disk error.
                         add(f, "PCBOARD.SYS", pcboardSys(1).substr(0, 100));
                         add(f, "USERS", kOneUser);
                     },
                     "■ ERROR reading from file: C:\\BBS\\NODE1\\PCBOARD.SYS!"_cp437});
    cases.push_back({"PCBOARD.SYS disk error", pcb,
                     [both](MemoryFiles& f) {
                         both(f);
                         fail(f, "PCBOARD.SYS", Status::readFailed);
                     },
                     "■ ERROR reading from file: C:\\BBS\\NODE1\\PCBOARD.SYS!"_cp437});
    // USERS has no "missing" row, because readPcboardSys accepts its absence and goes on with
    // PCBOARD.SYS alone. A USERS that exists but cannot be opened is still an error.
    cases.push_back({"USERS locked away", pcb,
                     [both](MemoryFiles& f) {
                         both(f);
                         fail(f, "USERS", Status::cannotOpen);
                     },
                     "■ ERROR opening file:  C:\\BBS\\NODE1\\USERS!"_cp437});
    cases.push_back({"USERS record 0", pcb,
                     [](MemoryFiles& f) {
                         add(f, "PCBOARD.SYS", pcboardSys(0));
                         add(f, "USERS", kOneUser);
                     },
                     "■ ERROR reading from file: C:\\BBS\\NODE1\\USERS!"_cp437});
    cases.push_back({"USERS disk error", pcb,
                     [both](MemoryFiles& f) {
                         both(f);
                         fail(f, "USERS", Status::readFailed);
                     },
                     "■ ERROR reading from file: C:\\BBS\\NODE1\\USERS!"_cp437});
    return cases;
}

TEST(DropFileMessages, EveryFileAndFailure) {
    for (const Case& c : allCases()) {
        MemoryFiles files;
        c.setUp(files);
        DoorCall call;
        // One directory appears in two forms: the reader must ask for "c:/bbs/node1/..." but show
        // "C:\BBS\NODE1\..." in the message.
        call.dropFilePath = "c:\\bbs\\node1\\";
        const auto error = c.reader(call, files.source());
        ASSERT_TRUE(error.has_value()) << c.what;
        EXPECT_EQ(error->message, c.message) << c.what;
        // Some bad files carry a good name ahead of the bad field, such as JOHN on the first line
        // of CALLINFO.BBS, so an empty name shows that nothing was stored before the failure.
        EXPECT_EQ(call.userName, "") << c.what;
        for (const std::string& asked : files.asked()) {
            // With start position 0, rfind can match only at the beginning, so this tests for a
            // prefix.
            EXPECT_EQ(asked.rfind(kDir, 0), 0u) << asked;  // the Linux form of the directory
        }
    }
}

// A message names the directory as the sysop knows it: a DOS directory
// upper-cased with backslashes, a Linux one as written, with slashes.
TEST(DropFileMessages, TheDirectoryIsShownInItsOwnForm) {
    // A drive letter or a backslash besides the added one marks a DOS directory: "bbs\node1\" is
    // shown upper-cased, while "node1\" becomes "node1/". Upper-casing leaves slashes already in a
    // DOS path alone, so "c:/bbs/node1\" gives "C:/BBS/NODE1\". A Linux path that already ends in
    // a slash does not get a second one.
    struct Case {
        std::string dropFilePath;  // as the configuration gives it, backslash added
        std::string shown;
    } cases[] = {
        {"c:\\bbs\\node1\\", "C:\\BBS\\NODE1\\"},
        {"c:/bbs/node1\\", "C:/BBS/NODE1\\"},
        {"bbs\\node1\\", "BBS\\NODE1\\"},
        {"/var/bbs/Node8\\", "/var/bbs/Node8/"},
        {"/var/bbs/Node8/\\", "/var/bbs/Node8/"},
        {"./\\", "./"},
        {"node1\\", "node1/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dropFilePath);
        // Left empty on purpose: the lookup then fails in each row, and the "not found" message
        // shows the directory.
        MemoryFiles files;
        DoorCall call;
        call.dropFilePath = c.dropFilePath;
        const auto error = readDoorSys(call, files.source());
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->message, std::string("■ ERROR: "_cp437) + c.shown + "DOOR.SYS not found!");
    }
}

}  // namespace
}  // namespace zentar::door
