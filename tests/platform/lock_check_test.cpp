// The start-up's test of a data directory's locks, on this machine's file
// system and on file systems whose locks do not work, acted out through the
// system calls: the answer, its reason, and a directory left as it was.

#include "platform/lock_check.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "helpers/lock_faults.hpp"
#include "helpers/temp_dir.hpp"

namespace zentar::platform {
namespace {

using helpers::LockFault;

TEST(LockCheck, TellsWhetherTheDirectorysFileSystemKeepsTheLocks) {
    struct Case {
        const char* name;
        LockFault fault;
        int error;
        bool enforced;
        std::string reason;
        int unlinks;  // the named file made where no unnamed one can be, removed
    };
    const Case cases[] = {
        {"this machine's file system", LockFault::none, 0, true, "", 0},
        {"no unnamed files: a named one serves", LockFault::noUnnamedFiles, 0, true, "", 1},
        {"locks had but never in the way", LockFault::locksIgnored, 0, false,
         "its file system does not keep a lock from one open out of another", 0},
        {"no lock daemon", LockFault::locksRefused, ENOLCK, false,
         "its file system refuses byte-range locks (No locks available)", 0},
        {"no file can be made", LockFault::noNewFiles, EACCES, false,
         "no file can be made there to test its locks (Permission denied)", 0},
    };
    for (const Case& c : cases) {
        helpers::TempDir dir;
        helpers::LockFaults faults(c.fault, c.error);
        Status check;
        {
            ScopedSystemCalls installed(faults);
            check = checkLocksEnforced(dir.path().string());
        }
        EXPECT_EQ(check.ok(), c.enforced) << c.name;
        EXPECT_EQ(check.message(), c.reason) << c.name;
        EXPECT_EQ(faults.unlinks, c.unlinks) << c.name;
        EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << c.name << ": nothing left behind";
    }
}

TEST(LockCheck, ANameInUseAlreadyIsPassedOver) {
    helpers::TempDir dir;
    // What a node of the same process number left, killed in the middle of its
    // test (or another machine's node, on a shared directory).
    const std::string left = ".zentar-lock-check." + std::to_string(::getpid()) + ".0";
    dir.write(left, "not ours");
    helpers::LockFaults faults(LockFault::noUnnamedFiles);
    Status check;
    {
        ScopedSystemCalls installed(faults);
        check = checkLocksEnforced(dir.path().string());
    }
    EXPECT_TRUE(check.ok()) << check.message();
    EXPECT_EQ(faults.unlinks, 1);
    EXPECT_EQ(dir.read(left), "not ours") << "another's file is left alone";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(LockCheck, ADirectoryThatIsNotThereCannotBeTested) {
    helpers::TempDir dir;
    const Status check = checkLocksEnforced(dir / "gone");
    EXPECT_FALSE(check.ok());
    EXPECT_EQ(check.message(),
              "no file can be made there to test its locks (No such file or directory)");
}

}  // namespace
}  // namespace zentar::platform
