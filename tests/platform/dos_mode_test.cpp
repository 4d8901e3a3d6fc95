#include "platform/dos_mode.hpp"

#include <gtest/gtest.h>

namespace zentar::platform {
namespace {

TEST(DosMode, SharingConflictsAsDosDecidesThem) {
    struct Case {
        std::uint8_t held;
        std::uint8_t wanted;
        bool conflict;
    } cases[] = {
        {0x40, 0x40, false}, {0x42, 0x42, false},  // deny-none with deny-none
        {0x02, 0x42, false}, {0x02, 0x02, false},  // compatibility is deny-none here
        {0x40, 0x10, true},  {0x10, 0x40, true},   // deny-all keeps everybody out
        {0x20, 0x40, false}, {0x20, 0x41, true},   // deny-write: readers yes, writers no
        {0x41, 0x20, true},                        // a writer is open: deny-write refused
        {0x30, 0x41, false}, {0x30, 0x40, true},   // deny-read: writers yes, readers no
        {0x20, 0x20, false},                       // two readers denying writes
        {0x11, 0x40, true},  {0x00, 0x30, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sharingConflicts(shareModeOf(c.held), shareModeOf(c.wanted)), c.conflict)
            << std::hex << "held " << int(c.held) << " wanted " << int(c.wanted);
    }
}

TEST(DosMode, InvalidModes) {
    for (std::uint8_t mode : {0x03, 0x07, 0x50, 0x70, 0x08, 0x80})
        EXPECT_FALSE(isValidDosMode(mode)) << int(mode);
    for (std::uint8_t mode : {0x00, 0x02, 0x10, 0x22, 0x31, 0x42})
        EXPECT_TRUE(isValidDosMode(mode)) << int(mode);
}

}  // namespace
}  // namespace zentar::platform
