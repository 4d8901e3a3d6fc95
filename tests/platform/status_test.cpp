#include "platform/status.hpp"

#include <gtest/gtest.h>

#include "platform/dos_errors.hpp"

namespace zentar::platform {
namespace {

// What a caller reads off each kind of result. A failure that has no DOS number
// must still be a failure, or a caller that tests ok() and one that tests the
// number disagree.
TEST(Status, EachKindOfResultReadsAsItWasMade) {
    const struct {
        const char* name;
        Status status;
        bool ok;
        int dosError;
        const char* message;
        bool retryMayHelp;
    } cases[] = {
        {"success", Status(), true, 0, "", false},
        {"a DOS number", Status::dosFailure(kDosPathNotFound), false, kDosPathNotFound, "", false},
        {"a held lock", Status::dosFailure(kDosLockViolation, {}, Retry::mayHelp), false,
         kDosLockViolation, "", true},
        {"an explained refusal", Status::dosFailure(kDosAccessDenied, "X is a symbolic link"),
         false, kDosAccessDenied, "X is a symbolic link", false},
        {"no DOS number", Status::failure("the socket is gone"), false, 0, "the socket is gone",
         false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.status.ok(), c.ok) << c.name;
        EXPECT_EQ(c.status.dosError(), c.dosError) << c.name;
        EXPECT_EQ(c.status.message(), c.message) << c.name;
        EXPECT_EQ(c.status.retryMayHelp(), c.retryMayHelp) << c.name;
    }
    EXPECT_NE(Status::failure(""), Status()) << "a failure without words is still a failure";
}

}  // namespace
}  // namespace zentar::platform
