#include "records/time_bank.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "helpers/program_ending.hpp"
#include "helpers/refused_writes.hpp"
#include "records/file_test_support.hpp"
#include "testing/manual_clock.hpp"

namespace zentar::records {
namespace {

using helpers::readBytes;
using helpers::writeBytes;
using test_tools::ShareHolder;

// A record of the BBS's own bytes with `minutes` at offset 6, and bytes after
// the record that are no business of ours either.
std::string bankBytes(std::uint16_t minutes, std::size_t extra = 40) {
    std::string bytes;
    for (std::size_t i = 0; i < 256 + extra; ++i)
        bytes += static_cast<char>((i * 37 + 11) & 0xFF);
    bytes[6] = static_cast<char>(minutes & 0xFF);
    bytes[7] = static_cast<char>(minutes >> 8);
    return bytes;
}

std::uint16_t minutesIn(const std::string& bytes) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[6]) |
                                      static_cast<unsigned char>(bytes[7]) << 8);
}

struct TimeBankFile : test_tools::DataFileTest {
    std::string config = dir / "DOOR.CFG";
    // Spelt in lower case on disk: the names are matched without regard to case.
    std::string bank = dir / "bbs/nwork/doors.tmp";

    TimeBankFile() {
        mkdir((dir / "bbs").c_str(), 0755);
        mkdir((dir / "bbs/nwork").c_str(), 0755);
        // Line 2 as a DOS sysop writes it, with backslashes and a trailing one.
        writeBytes(config, "GAP\r\n" + dir.path().string() + "\\BBS\\\r\nBoard\r\nSysop\r\n0\r\n");
    }
};

TEST(TimeBankPath, IsLineTwoUnchangedThenTheBankFile) {
    EXPECT_EQ(timeBankPath("C:\\BBS"), "C:\\BBS\\NWORK\\DOORS.TMP");
    EXPECT_EQ(timeBankPath("C:\\BBS\\"), "C:\\BBS\\\\NWORK\\DOORS.TMP");
    EXPECT_EQ(timeBankPath(""), "\\NWORK\\DOORS.TMP");
}

// The stored value moves by the minutes gained or lost during the call, 16-bit.
TEST_F(TimeBankFile, CarriesTheMinutesWonOrLostIntoTheStoredValue) {
    struct Case {
        std::uint16_t stored;
        std::int16_t atStart, atExit;
        std::int16_t offset;
        std::uint16_t written;
    };
    const Case cases[] = {
        {100, 60, 70, 40, 110},    // ten minutes won
        {100, 60, 60, 40, 100},    // left without spinning
        {100, 60, 45, 40, 85},     // fifteen minutes used up
        {10, 60, 30, -50, 65516},  // below zero wraps
        {65530, 5, 15, -11, 4},    // past 65535 wraps
        {0, -3, 2, 3, 5},          // a caller already over the limit
        {40000, 100, 100, -25636, 40000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.stored << " " << c.atStart << " " << c.atExit);
        const std::string before = bankBytes(c.stored);
        writeBytes(bank, before);
        const TimeBankStart start = readTimeBank(files, config, c.atStart);
        EXPECT_TRUE(start.present);
        EXPECT_EQ(start.offset, c.offset);
        EXPECT_EQ(readBytes(bank), before);
        writeTimeBank(files, config, c.atExit, start);
        const std::string after = readBytes(bank);
        EXPECT_EQ(minutesIn(after), c.written);
        // Every other byte, inside the record and beyond it, as it was.
        std::string expected = before;
        expected[6] = after[6];
        expected[7] = after[7];
        EXPECT_EQ(after, expected);
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(TimeBankFile, TheValueReadAtExitDoesNotEnterTheSum) {
    writeBytes(bank, bankBytes(100));
    const TimeBankStart start = readTimeBank(files, config, 60);
    // The BBS changes the value and another byte during the call.
    std::string changed = bankBytes(500);
    changed[0] = 'Z';
    writeBytes(bank, changed);
    writeTimeBank(files, config, 70, start);
    std::string expected = changed;
    expected[6] = 110;
    expected[7] = 0;
    EXPECT_EQ(readBytes(bank), expected);
}

TEST_F(TimeBankFile, WithoutABankAtStartUpNothingIsWrittenEvenIfOneAppears) {
    const TimeBankStart start = readTimeBank(files, config, 60);
    EXPECT_FALSE(start.present);
    EXPECT_EQ(start.offset, 0);
    writeBytes(bank, bankBytes(100));
    writeTimeBank(files, config, 70, start);
    EXPECT_EQ(readBytes(bank), bankBytes(100));
    // Not even the configuration file is needed then.
    writeTimeBank(files, dir / "MISSING.CFG", 70, start);
    EXPECT_TRUE(messages.empty());
}

TEST_F(TimeBankFile, ABankGoneByExitIsLeftGone) {
    writeBytes(bank, bankBytes(100));
    const TimeBankStart start = readTimeBank(files, config, 60);
    ASSERT_EQ(std::remove(bank.c_str()), 0);
    writeTimeBank(files, config, 70, start);
    struct stat st;
    EXPECT_NE(stat(bank.c_str(), &st), 0);
    EXPECT_TRUE(messages.empty());
}

TEST_F(TimeBankFile, ADirectoryNamedLikeTheBankIsNoBank) {
    mkdir(bank.c_str(), 0755);
    EXPECT_FALSE(readTimeBank(files, config, 60).present);
}

TEST_F(TimeBankFile, EveryFailureEndsTheCall) {
    writeBytes(bank, bankBytes(100));
    const TimeBankStart start{true, 40};
    {
        ShareHolder other;
        ASSERT_EQ(other.send("open 0 10 " + bank), "ok");  // the BBS denies everyone
        EXPECT_EQ(endingMessage([&] { readTimeBank(files, config, 60); }),
                  "ERROR opening DOORS.TMP");
        EXPECT_EQ(endingMessage([&] { writeTimeBank(files, config, 70, start); }),
                  "ERROR opening DOORS.TMP");
    }
    {
        ShareHolder other;
        ASSERT_EQ(other.send("open 0 42 " + bank), "ok");
        ASSERT_EQ(other.send("lock 0 100 1"), "ok");
        clock.clearPauses();
        EXPECT_EQ(endingMessage([&] { readTimeBank(files, config, 60); }),
                  "ERROR reading DOORS.TMP");
        EXPECT_EQ(clock.pauses().size(), 60u);
        EXPECT_EQ(endingMessage([&] { writeTimeBank(files, config, 70, start); }),
                  "ERROR reading DOORS.TMP");
    }
    EXPECT_EQ(readBytes(bank), bankBytes(100));

    // A missing configuration file is a run-time error.
    EXPECT_EQ(helpers::runTimeErrorOf([&] { readTimeBank(files, dir / "MISSING.CFG", 60); }), 2);
}

// A time bank too short to hold its record is the BBS's damaged file: left as it
// is, the minutes not carried, one console line, and the call goes on. Found
// short at start-up nothing is written at exit; found short only at exit the
// minutes of the call are dropped.
TEST_F(TimeBankFile, ABankTooShortForItsRecordIsLeftAloneAndTheCallGoesOn) {
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{7}, std::size_t{200}, std::size_t{255}}) {
        SCOPED_TRACE(size);
        const std::string shortBank = bankBytes(100).substr(0, size);
        writeBytes(bank, shortBank);
        messages.clear();
        const TimeBankStart start = readTimeBank(files, config, 60);
        EXPECT_FALSE(start.present);
        writeTimeBank(files, config, 70, start);
        EXPECT_EQ(messages, std::vector<std::string>{std::string(kTimeBankShortMessage)});
        EXPECT_EQ(readBytes(bank), shortBank);

        writeBytes(bank, bankBytes(100));
        messages.clear();
        const TimeBankStart whole = readTimeBank(files, config, 60);
        EXPECT_TRUE(whole.present);
        writeBytes(bank, shortBank);  // damaged during the call
        writeTimeBank(files, config, 70, whole);
        EXPECT_EQ(messages, std::vector<std::string>{std::string(kTimeBankShortMessage)});
        EXPECT_EQ(readBytes(bank), shortBank);
    }
}

// A write the disk refuses at exit is the run-time error of the write; the bank
// keeps its length and every byte the BBS put there.
TEST_F(TimeBankFile, ARefusedWriteAtExitIsARunTimeErrorAndTheBankKeepsItsBytes) {
    for (const helpers::RefusedWriteCase& c : helpers::refusedWriteCases()) {
        SCOPED_TRACE(c.what);
        writeBytes(bank, bankBytes(100));
        const TimeBankStart start = readTimeBank(files, config, 60);
        int runTimeError = 0;
        {
            helpers::RefusedWrites refused(c.writeError, c.accepted, c.reserveError);
            platform::ScopedSystemCalls install(refused);
            runTimeError =
                helpers::runTimeErrorOf([&] { writeTimeBank(files, config, 70, start); });
        }
        // Nothing of the record lies past the end: no space is set aside, and
        // only the two bytes of the minutes can change.
        EXPECT_EQ(runTimeError, c.runTimeError);
        const std::string after = readBytes(bank);
        EXPECT_EQ(after.size(), bankBytes(100).size());
        EXPECT_EQ(after.substr(8), bankBytes(100).substr(8));
        EXPECT_EQ(after.substr(0, 6), bankBytes(100).substr(0, 6));
    }
}

// Another program holding the record locked makes the exit wait (on the clock)
// and retry; the value is written once it lets go.
TEST_F(TimeBankFile, AnExitWaitsForTheRecordAnotherProgramHoldsLocked) {
    writeBytes(bank, bankBytes(100));
    const TimeBankStart start = readTimeBank(files, config, 60);
    ShareHolder other;
    ASSERT_EQ(other.send("open 0 42 " + bank), "ok");
    // Held by the other program: our write waits on the clock until it lets go.
    ASSERT_EQ(other.send("lock 0 0 256"), "ok");
    struct Hook : platform::Clock {
        test::ManualClock& inner;
        ShareHolder& other;
        int pauses = 0;
        Hook(test::ManualClock& c, ShareHolder& o) : inner(c), other(o) {}
        platform::Date today() override { return inner.today(); }
        platform::TimeOfDay timeOfDay() override { return inner.timeOfDay(); }
        std::int64_t steadyMilliseconds() override { return inner.steadyMilliseconds(); }
        void pause(int ms) override {
            inner.pause(ms);
            if (++pauses == 2) {
                EXPECT_EQ(other.send("unlock 0 0 256"), "ok");
            }
        }
    } hook(clock, other);
    support::FileAccess waiting{hook, support::kInitialOpenMode,
                                [this](std::string_view l) { messages.emplace_back(l); }};
    writeTimeBank(waiting, config, 70, start);
    EXPECT_EQ(hook.pauses, 2);
    EXPECT_EQ(minutesIn(readBytes(bank)), 110);
}

}  // namespace
}  // namespace zentar::records
