// Arguments and moments a careless or unusual host produces, through the
// exported C functions against the emulated terminal: a correction made while
// nothing runs, port texts that are not port numbers, a control-mode byte
// from a host whose true is not 1, a log path that only changes the level,
// the description of an approved answer, and a terminal that ignores an
// abort.
#include "DefaultAnswers.h"
#include "Eventually.h"
#include "LibraryDriver.h"
#include "TerminalEmulator.h"
#include "TestText.h"
#include "velaecr.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using velaemu::LeMessage;
using velaemu::Step;
using velatest::waitForResult;

using Clock = std::chrono::steady_clock;

const std::uint32_t kMsgTypeTag = 1, kTxnTypeTag = 2, kAmountTag = 3, kAddAmountTag = 45,
                    kMerchIdxTag = 33, kControlModeTag = 51;
const std::uint32_t kTxnRequest = 1, kPurchase = 1;

using velatest::eventually;

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A log file of its own, removed after the test.
class TempLog {
public:
    TempLog() {
        char pattern[] = "/tmp/velaecr-hostile-log-XXXXXX";
        int fd = mkstemp(pattern);
        if (fd >= 0)
            close(fd);
        m_path = pattern;
    }
    ~TempLog() { unlink(m_path.c_str()); }
    const char* path() const { return m_path.c_str(); }
    std::string text() const { return readFile(m_path); }

private:
    std::string m_path;
};

// The library connected over TCP to the emulated terminal.
class HostileInput : public ::testing::Test {
protected:
    void SetUp() override {
        m_port = m_terminal.startTcp();
        ASSERT_NE(m_port, 0);
        m_portText = std::to_string(m_port);
        ASSERT_EQ(VELALib_InitializeVELA(), 0);
    }
    void TearDown() override {
        VELALib_UninitializeVELA();
        m_terminal.stop();
    }
    void connect() { ASSERT_EQ(VELALib_CommOpenTCP("127.0.0.1", m_portText.c_str()), 0); }
    // Starts a purchase that the terminal holds: one status message and no
    // final answer until the test pushes one.
    // The purchase gets one status message and then nothing; any other
    // request (the guard's look-up of the batch) gets the usual answer.
    void startHeldPurchase() {
        auto held = std::make_shared<bool>(false);
        m_terminal.setResponder([held](const velaemu::Request& request, velaemu::Reply& reply) {
            if (*held || request.number(kMsgTypeTag) != kTxnRequest ||
                request.number(kTxnTypeTag) != kPurchase)
                return false;
            *held = true;
            reply = {Step::status(velaemu::DefaultAnswers::statusMessage(1))};
            return true;
        });
        ASSERT_EQ(VELALib_Purchase(100, 0, 0), 0);
        ASSERT_TRUE(eventually([] { return VELALib_LastStatMsgCode() == 1; }));
    }

    velaemu::TerminalEmulator m_terminal;
    std::uint16_t m_port = 0;
    std::string m_portText;
};

// A correction made while nothing runs must not reach the next payment: the
// terminal gets the purchase's own request and nothing else, and the
// purchase ends normally.
TEST_F(HostileInput, ACorrectionWhileIdleLeavesTheNextPurchaseAlone) {
    connect();
    EXPECT_EQ(VELALib_CorrectTransaction(50, 7), 0);
    m_terminal.clearRecords();
    ASSERT_EQ(VELALib_Purchase(100, 0, 1), 0);
    ASSERT_EQ(waitForResult(), 0);
    EXPECT_EQ(VELALib_Amount(), 100);
    ASSERT_TRUE(m_terminal.waitIdle(5000));
    const std::vector<velaemu::Request> requests = m_terminal.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].number(kMsgTypeTag), kTxnRequest);
    EXPECT_EQ(requests[0].number(kTxnTypeTag), kPurchase);
    EXPECT_EQ(requests[0].number(kAmountTag), 100u);
    EXPECT_EQ(requests[0].number(kAddAmountTag), 0u);
    EXPECT_EQ(requests[0].number(kMerchIdxTag), 1u);
}

// The port is a decimal number from 1 to 65535 with optional spaces around
// it; any other text is refused with -1 before anything is opened.
TEST_F(HostileInput, OnlyADecimalPortFrom1To65535IsUsed) {
    const std::string p = m_portText;
    struct Case {
        std::string text;
        int expected;
    };
    const Case cases[] = {
        {p, 0},
        {" " + p, 0},
        {p + "  ", 0},
        {"\t" + p + " ", 0},
        {"00" + p, 0},
        {std::to_string(m_port + 65536), -1}, // once read as the same port
        {p + "abc", -1},
        {"abc", -1},
        {"", -1},
        {"   ", -1},
        {"0", -1},
        {"65536", -1},
        {"-" + p, -1},
        {"+" + p, -1},
        {p + " 1", -1},
        {"0x10", -1},
        {"99999999999999999999999", -1},
        {p + "\n", -1},
    };
    int connections = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("port text \"" + c.text + "\"");
        EXPECT_EQ(VELALib_CommOpenTCP("127.0.0.1", c.text.c_str()), c.expected);
        if (c.expected == 0) {
            ++connections;
            EXPECT_EQ(VELALib_CommClose(), 0);
        }
    }
    EXPECT_EQ(VELALib_CommOpenTCP("127.0.0.1", nullptr), -1);
    // Only the accepted texts reached the terminal.
    EXPECT_TRUE(eventually([&] { return m_terminal.connections() == connections; }));
    EXPECT_EQ(m_terminal.connections(), connections);
}

// A refused port changes nothing: the connection in use stays in use.
TEST_F(HostileInput, ARefusedPortLeavesTheOpenConnectionAlone) {
    connect();
    EXPECT_EQ(VELALib_CommOpenTCP("127.0.0.1", "x"), -1);
    ASSERT_EQ(VELALib_Ping(), 0);
    EXPECT_EQ(waitForResult(), 0);
    EXPECT_EQ(m_terminal.connections(), 1);
}

// Hosts whose true is -1 or 255 pass that byte: any non-zero byte switches
// control on, and the terminal is always sent 0 or 1.
TEST_F(HostileInput, AnyNonZeroControlModeByteMeansOn) {
    connect();
    const std::pair<unsigned char, std::uint32_t> cases[] = {
        {0, 0}, {1, 1}, {2, 1}, {0x80, 1}, {0xFF, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.first));
        m_terminal.clearRecords();
        ASSERT_EQ(VELALib_SetControlMode(c.first), 0);
        ASSERT_EQ(waitForResult(), 0);
        ASSERT_TRUE(m_terminal.waitForRequests(1, 5000));
        EXPECT_EQ(m_terminal.requests()[0].number(kControlModeTag, 99), c.second);
    }
}

// An empty log path keeps the file in use and changes only the level.
TEST_F(HostileInput, AnEmptyLogPathChangesOnlyTheLevel) {
    TempLog log;
    ASSERT_EQ(VELALib_useLogging(1, log.path()), 0);
    ASSERT_EQ(VELALib_useLogging(0, ""), 0);
    VELALib_SetErrorLang(0);
    EXPECT_EQ(log.text().find("call SetErrorLang()"), std::string::npos);
    ASSERT_EQ(VELALib_useLogging(1, ""), 0);
    VELALib_SetErrorLang(0);
    EXPECT_NE(log.text().find("call SetErrorLang()"), std::string::npos);
}

// After an approval the description is the terminal's own text of its
// answer; with no text in the answer there is nothing to describe (-8).
TEST_F(HostileInput, TheApprovalTextDescribesASuccess) {
    connect();
    ASSERT_EQ(VELALib_Purchase(100, 0, 0), 0);
    ASSERT_EQ(waitForResult(), 0);
    char text[VELA_TEXT_SIZE] = {};
    EXPECT_EQ(VELALib_LastErrorDescription(text), 0);
    EXPECT_EQ(std::string(text), velatest::utf8Of("\xD1\xD5\xC2\xC0\xCB\xC5\xCD\xCE"));

    m_terminal.queueReply({Step::frame(LeMessage().num(1, 2).num(14, 0))});
    ASSERT_EQ(VELALib_Purchase(100, 0, 0), 0);
    ASSERT_EQ(waitForResult(), 0);
    EXPECT_EQ(VELALib_LastErrorDescription(text), -8);
}

// A terminal that ignores the abort holds the till only for the bound (60 s):
// the operation then ends failed with code 17 and no final answer, and the
// next operation works on a new connection.
// With the outcome guard on, the purchase cut off by the bound had its
// request taken by the terminal, so its outcome is in doubt until the batch
// settles it: here the terminal never committed it, so it was not charged.
TEST_F(HostileInput, ATerminalIgnoringTheAbortReleasesTheTillAfterTheBound) {
    TempLog log;
    ASSERT_EQ(VELALib_useLogging(1, log.path()), 0);
    ASSERT_EQ(VELALib_SetOutcomeGuard(""), 0);
    connect();
    startHeldPurchase();
    ASSERT_EQ(VELALib_Cancel(), 0);
    EXPECT_EQ(waitForResult(std::chrono::seconds(90)), 1);
    EXPECT_EQ(VELALib_LastErrorCode(), 3);
    EXPECT_EQ(VELALib_LastStatMsgCode(), 1); // no final answer came
    EXPECT_NE(log.text().find("error: no answer to the abort | rc = 17"), std::string::npos);
    EXPECT_EQ(VELALib_OutcomeState(), VELA_OUTCOME_IN_DOUBT);

    ASSERT_EQ(VELALib_CommClose(), 0);
    connect();
    ASSERT_EQ(VELALib_ResolveOutcome(), 0);
    EXPECT_EQ(waitForResult(), 0);
    EXPECT_EQ(VELALib_OutcomeState(), VELA_OUTCOME_NOT_CHARGED);
    EXPECT_TRUE(m_terminal.batch().entries.empty());
    ASSERT_EQ(VELALib_Purchase(200, 0, 0), 0);
    EXPECT_EQ(waitForResult(), 0);
    EXPECT_EQ(VELALib_Amount(), 200);
}

} // namespace
