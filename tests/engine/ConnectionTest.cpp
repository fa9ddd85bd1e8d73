// The facade's connection calls end to end: the real transports, the worker
// and the emulated terminal.
#include "ClientResults.h"
#include "FacadeTestClient.h"
#include "TerminalHarness.h"

#include <algorithm>

namespace enginetest {
namespace {

using velatest::lastResult;

// Polls the last result as an application does; 2 when it does not end.
unsigned char waitEnd(CVELAECRClient& client) {
    unsigned char value = 2;
    eventually([&] { return (value = lastResult(client)) != 2; });
    return value;
}

class Connection : public ::testing::Test {
protected:
    void SetUp() override {
        m_port = std::to_string(m_terminal.startTcp());
        ASSERT_NE(m_port, "0");
    }

    TerminalEmulator m_terminal;
    std::string m_port;
};

TEST_F(Connection, OpenRunsTheInitialisationAndOperationsFollowAtOnce) {
    FacadeTestClient client;
    for (int round = 0; round < 20; ++round) {
        ASSERT_EQ(client.CommOpenTCP("127.0.0.1", m_port.c_str()), 0) << round;
        EXPECT_TRUE(client.isInited());
        // Initialised before the open returned: the next call is accepted.
        ASSERT_EQ(client.Ping(), 0) << round;
        EXPECT_EQ(waitEnd(client), 0) << round;
        EXPECT_EQ(client.CommClose(), 0);
        EXPECT_FALSE(client.workerRuns());
    }
}

TEST_F(Connection, SerialOpenOverAPseudoTerminal) {
    TerminalEmulator serial;
    std::string path = serial.startPty();
    if (path.empty())
        GTEST_SKIP() << "no pseudo-terminals on this machine";
    FacadeTestClient client;
    ASSERT_EQ(client.CommOpen(path.c_str(), 115200), 0);
    ASSERT_EQ(client.Ping(), 0);
    EXPECT_EQ(waitEnd(client), 0);
    ASSERT_EQ(client.Confirm(), 0);
    EXPECT_EQ(waitEnd(client), 0);
}

TEST_F(Connection, OpenWhileConnectedClosesTheOldConnectionFirst) {
    FacadeTestClient client;
    ASSERT_EQ(client.CommOpenTCP("127.0.0.1", m_port.c_str()), 0);
    // An operation is still running on the old connection.
    m_terminal.queueReply({Step::status(DefaultAnswers::statusMessage(1))});
    ASSERT_EQ(client.Ping(), 0);
    ASSERT_TRUE(m_terminal.waitForRequests(1, kWaitMs));
    ASSERT_EQ(client.CommOpenTCP("127.0.0.1", m_port.c_str()), 0);
    EXPECT_TRUE(eventually([&] { return m_terminal.connections() == 2; }));
    ASSERT_EQ(client.Ping(), 0);
    EXPECT_EQ(waitEnd(client), 0);
}

TEST_F(Connection, AWorkerThatCannotStartFailsTheOpenAndClosesTheTransport) {
    FacadeTestClient client;
    client.workerAllowed = false;
    EXPECT_EQ(client.CommOpenTCP("127.0.0.1", m_port.c_str()), 6);
    EXPECT_EQ(lastResult(client), 1);
    EXPECT_NE(client.transportState(), 0);
    EXPECT_FALSE(client.isInited());
    EXPECT_EQ(client.Ping(), 5);
}

TEST_F(Connection, SecondOperationIsRefusedAndTheFirstGoesOn) {
    FacadeTestClient client;
    ASSERT_EQ(client.CommOpenTCP("127.0.0.1", m_port.c_str()), 0);
    m_terminal.queueReply({Step::status(DefaultAnswers::statusMessage(1))});
    ASSERT_EQ(client.Ping(), 0);
    ASSERT_TRUE(m_terminal.waitForRequests(1, kWaitMs));
    EXPECT_EQ(client.Confirm(), 7);
    EXPECT_EQ(lastResult(client), 2);
    m_terminal.push({Step::frame(LeMessage().num(1, 12))});
    EXPECT_EQ(waitEnd(client), 0);
    EXPECT_EQ(m_terminal.requests().size(), 1u);
}

TEST_F(Connection, CancelAndCloseWhileAnOperationWaits) {
    FacadeTestClient client;
    ASSERT_EQ(client.CommOpenTCP("127.0.0.1", m_port.c_str()), 0);
    m_terminal.queueReply({Step::status(DefaultAnswers::statusMessage(1))});
    ASSERT_EQ(client.Ping(), 0);
    ASSERT_TRUE(m_terminal.waitForRequests(1, kWaitMs));
    std::size_t sentBefore = m_terminal.received().size();
    EXPECT_EQ(client.Cancel(), 0);
    // The abort goes out right after the status frame's acknowledgement,
    // which the terminal may record after it.
    ASSERT_TRUE(eventually([&] {
        Bytes received = m_terminal.received();
        return received.size() > sentBefore &&
               std::find(received.begin() + static_cast<std::ptrdiff_t>(sentBefore), received.end(),
                         0x04) != received.end();
    }));
    EXPECT_EQ(lastResult(client), 2);
    EXPECT_EQ(client.CommClose(), 0); // ends the waiting exchange
    // The cut-off operation reads as failed, never as success.
    EXPECT_EQ(lastResult(client), 1);
    unsigned char kind = 0;
    client.get_LastErrorCode(kind);
    EXPECT_EQ(kind, 3);
    EXPECT_FALSE(client.workerRuns());
}

} // namespace
} // namespace enginetest
