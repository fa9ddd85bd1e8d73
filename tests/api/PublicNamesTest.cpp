// The names of the public header stand for the values the library uses: the
// last-result states and the error kinds. (The result codes are compared with
// the library's own at the library's build.)
#include "velaecr.h"

#include <gtest/gtest.h>

namespace {

// A refused operation and a port that cannot open, read through the names.
TEST(PublicNames, StatesAndKindsOfRefusedCalls) {
    ASSERT_EQ(VELALib_InitializeVELA(), 0);
    EXPECT_EQ(VELALib_Purchase(100, 0, 0), -VELA_PORT_NOT_OPENED);
    EXPECT_EQ(VELALib_LastResult(), VELA_RESULT_FAILED);
    EXPECT_EQ(VELALib_LastErrorCode(), VELA_ERROR_KIND_NOT_CONNECTED);
    EXPECT_EQ(VELALib_CommOpen("/dev/IOS", 115200), -VELA_OPEN_PORT_FAILED);
    EXPECT_EQ(VELALib_LastErrorCode(), VELA_ERROR_KIND_OPEN_PORT);
    EXPECT_EQ(VELALib_SetErrorLang(VELA_LANG_RUSSIAN), 0);
    EXPECT_EQ(VELALib_UninitializeVELA(), 0);
}

} // namespace
