// The names of the public header stand for the values the library uses: the
// result codes, the last-result states and the error kinds.
#include "engine/ECRCodes.h"
#include "velaecr.h"

#include <gtest/gtest.h>

static_assert(VELA_OK == ECRC_OK && VELA_ERROR == ECRC_ERROR &&
                  VELA_OPEN_PORT_FAILED == ECRC_OPENPORTFAILED &&
                  VELA_ENUM_PORTS_FAILED == ECRC_ENUMPORTSFAILED &&
                  VELA_CONNECT_FAILED == ECRC_CONNECTFAILED &&
                  VELA_PORT_NOT_OPENED == ECRC_PORTNOTOPENED &&
                  VELA_NOT_INITIALISED == ECRC_NOTINITED && VELA_TASK_RUNNING == ECRC_TASKRUNNING &&
                  VELA_NO_DATA == ECRC_NODATA && VELA_MESSAGE_CORRUPTED == ECRC_MSGCORRUPTED &&
                  VELA_SMALL_BUFFER == ECRC_SMALLBUFFER && VELA_DISCONNECTED == ECRC_DISCONNECTED &&
                  VELA_RECEIVE_TIMEOUT == ECRC_RECVTIMEOUT && VELA_SEND_FAILED == ECRC_SENDFAILED &&
                  VELA_TERMINAL_CONNECTION_ERROR == ECRC_TERMCONNERROR &&
                  VELA_UNKNOWN_ERROR == ECRC_UNKNOWN &&
                  VELA_TERMINAL_NO_ANSWER == ECRC_TERMNOANSWER,
              "the header's result codes differ from the library's");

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
