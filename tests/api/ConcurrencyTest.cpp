// The exported functions called from several threads at once, against the
// emulated terminal: results that end at once keep their error kind,
// connection calls racing each other and other calls, a close racing a
// purchase, a cancel that holds, and the instance made and freed while other
// threads call in. Every wait is bounded.
#include "DefaultAnswers.h"
#include "Eventually.h"
#include "LibraryDriver.h"
#include "TerminalEmulator.h"
#include "velaecr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using velatest::waitForResult;

using velaemu::Bytes;
using velaemu::LeMessage;
using velaemu::Step;
using Clock = std::chrono::steady_clock;

const std::uint32_t kMsgTypeTag = 1;
const std::uint32_t kPingRequest = 11;
const std::uint32_t kTxnRequest = 1;
const std::uint8_t kEOT = 0x04;

using velatest::eventually;

// A final purchase answer the terminal declines.
LeMessage decline() {
    return LeMessage().num(1, 2).num(14, 51).num(49, 2);
}

class Concurrency : public ::testing::Test {
protected:
    void SetUp() override {
        std::uint16_t port = m_terminal.startTcp();
        ASSERT_NE(port, 0);
        m_port = std::to_string(port);
        ASSERT_EQ(VELALib_InitializeVELA(), 0);
    }
    void TearDown() override {
        VELALib_UninitializeVELA();
        m_terminal.stop();
    }

    int open() { return VELALib_CommOpenTCP("127.0.0.1", m_port.c_str()); }

    // True once the terminal has received an EOT after the first `from` bytes.
    bool abortReceivedAfter(std::size_t from, int timeoutMs = 10000) {
        return eventually(
            [&] {
                Bytes received = m_terminal.received();
                return received.size() > from &&
                       std::find(received.begin() + static_cast<std::ptrdiff_t>(from),
                                 received.end(), kEOT) != received.end();
            },
            timeoutMs);
    }

    velaemu::TerminalEmulator m_terminal;
    std::string m_port;
};

// A task that ends as soon as it starts must not have its error kind
// overwritten by the caller's own record of the start.
TEST_F(Concurrency, TasksThatEndAtOnceKeepTheirErrorKind) {
    m_terminal.setResponder([](const velaemu::Request& request, velaemu::Reply& reply) {
        if (request.number(kMsgTypeTag) != kTxnRequest)
            return false;
        reply = {Step::frame(decline())};
        return true;
    });
    ASSERT_EQ(open(), 0);
    struct Case {
        const char* name;
        std::function<int()> start;
        int kind;
    };
    char noRrn[1] = "";
    const Case cases[] = {
        {"declined purchase", [] { return VELALib_Purchase(100, 0, 0); }, 4},
        // An empty reference cannot be sent: the task ends before any byte.
        {"unsendable refund", [&] { return VELALib_Refund(100, 0, 0, noRrn); }, 3},
    };
    for (const Case& c : cases) {
        for (int round = 0; round < 150; ++round) {
            ASSERT_EQ(c.start(), 0) << c.name << " " << round;
            ASSERT_EQ(waitForResult(), 1) << c.name << " " << round;
            ASSERT_EQ(VELALib_LastErrorCode(), c.kind) << c.name << " " << round;
        }
    }
}

// Four threads open and close the connection and make other calls in
// between: nothing crashes or hangs, and the connection works afterwards.
TEST_F(Concurrency, ConnectionCallsFromFourThreads) {
    const int kRounds = 60;
    std::atomic<int> unexpected{0};
    auto caller = [&](int seed) {
        for (int round = 0; round < kRounds; ++round) {
            int rc = 0;
            switch ((round + seed) % 6) {
            case 0:
                rc = open();
                if (rc != 0 && rc != -2 && rc != -7)
                    ++unexpected;
                break;
            case 1:
                if (VELALib_CommClose() != 0)
                    ++unexpected;
                break;
            case 2:
                rc = VELALib_Purchase(100, 0, 0);
                if (rc != 0 && rc != -5 && rc != -7)
                    ++unexpected;
                break;
            case 3:
                rc = VELALib_LastResult();
                if (rc < 0 || rc > 2)
                    ++unexpected;
                break;
            case 4:
                VELALib_Amount();
                VELALib_LastErrorCode();
                break;
            default:
                rc = VELALib_Cancel();
                if (rc != 0 && rc != -5)
                    ++unexpected;
                break;
            }
        }
    };
    std::vector<std::thread> threads;
    for (int seed = 0; seed < 4; ++seed)
        threads.emplace_back(caller, seed);
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(unexpected.load(), 0);

    // Whatever the last call was, the state is consistent: a close and an
    // open give a working connection that starts idle.
    EXPECT_EQ(VELALib_CommClose(), 0);
    EXPECT_NE(waitForResult(), 2);
    EXPECT_EQ(VELALib_Purchase(100, 0, 0), -5);
    ASSERT_EQ(open(), 0);
    ASSERT_EQ(VELALib_Ping(), 0);
    EXPECT_EQ(waitForResult(), 0);
}

// A purchase racing a close either runs on the closing connection or ends
// as failed; it is never left running, nor carried into the next connection.
TEST_F(Concurrency, PurchaseRacingCloseLeavesNoTaskBehind) {
    // The terminal serves one connection at a time: once it has taken the
    // latest, everything the earlier ones carried is recorded.
    int opened = 0;
    auto allTaken = [&] { return eventually([&] { return m_terminal.connections() == opened; }); };
    for (int round = 0; round < 80; ++round) {
        ASSERT_EQ(open(), 0) << round;
        ++opened;
        std::thread purchaser([] { VELALib_Purchase(100, 0, 0); });
        VELALib_CommClose();
        purchaser.join();
        int state = waitForResult();
        ASSERT_NE(state, 2) << round;
        ASSERT_EQ(open(), 0) << round;
        ++opened;
        ASSERT_TRUE(allTaken()) << round;
        m_terminal.clearRecords();
        ASSERT_EQ(VELALib_Ping(), 0) << round;
        ASSERT_EQ(waitForResult(), 0) << round;
        std::vector<velaemu::Request> requests = m_terminal.requests();
        ASSERT_EQ(requests.size(), 1u) << round;
        EXPECT_EQ(requests[0].number(kMsgTypeTag), kPingRequest) << round;
        ASSERT_EQ(VELALib_CommClose(), 0);
    }
}

// An interrupted purchase reads as failed, with the kind of a lost
// connection, never as success.
TEST_F(Concurrency, CloseDuringAPurchaseEndsItAsFailed) {
    ASSERT_EQ(open(), 0);
    m_terminal.queueReply({Step::status(velaemu::DefaultAnswers::statusMessage(1))});
    ASSERT_EQ(VELALib_Purchase(100, 0, 0), 0);
    ASSERT_TRUE(eventually([] { return VELALib_LastStatMsgCode() == 1; }));
    EXPECT_EQ(VELALib_CommClose(), 0);
    EXPECT_EQ(VELALib_LastResult(), 1);
    EXPECT_EQ(VELALib_LastErrorCode(), 3);
}

// After the abort the cancelled purchase still runs: another operation is
// refused until the terminal's answer ends it.
TEST_F(Concurrency, CancelledOperationHoldsUntilItsAnswer) {
    ASSERT_EQ(open(), 0);
    m_terminal.queueReply({Step::status(velaemu::DefaultAnswers::statusMessage(1))});
    ASSERT_EQ(VELALib_Purchase(100, 0, 0), 0);
    ASSERT_TRUE(eventually([] { return VELALib_LastStatMsgCode() == 1; }));
    std::size_t sentBefore = m_terminal.received().size();
    ASSERT_EQ(VELALib_Cancel(), 0);
    ASSERT_TRUE(abortReceivedAfter(sentBefore));
    EXPECT_EQ(VELALib_Void(5, 0), -7);
    EXPECT_EQ(VELALib_LastResult(), 2);
    m_terminal.push({Step::frame(decline())});
    EXPECT_EQ(waitForResult(), 1);
    EXPECT_EQ(VELALib_ResponseCode(), 51);
    // Now the next operation runs.
    ASSERT_EQ(VELALib_Ping(), 0);
    EXPECT_EQ(waitForResult(), 0);
}

// Status messages closer together than any receive time-out must not hold
// the abort back: it goes out while they still come, so the terminal refuses
// the purchase instead of sending the approval at the end of its script.
TEST_F(Concurrency, CancelIsSentWhileStatusMessagesKeepComing) {
    ASSERT_EQ(open(), 0);
    velaemu::Reply reply;
    for (int i = 0; i < 60; ++i) {
        reply.push_back(Step::status(velaemu::DefaultAnswers::statusMessage(1)));
        reply.push_back(Step::delay(100));
    }
    reply.push_back(Step::frame(LeMessage().num(1, 2).num(14, 0)));
    m_terminal.queueReply(reply);
    ASSERT_EQ(VELALib_Purchase(100, 0, 0), 0);
    ASSERT_TRUE(eventually([] { return VELALib_LastStatMsgCode() == 1; }));
    std::size_t sentBefore = m_terminal.received().size();
    ASSERT_EQ(VELALib_Cancel(), 0);
    ASSERT_TRUE(abortReceivedAfter(sentBefore, 5000));
    // The terminal answers the abort with its own refusal.
    EXPECT_EQ(waitForResult(), 1);
    EXPECT_EQ(VELALib_ResponseCode(), 1000);
}

// Making and freeing the instance while other threads call in: the calls
// finish or find no instance (-1), and nothing crashes.
TEST(ConcurrentLifecycle, InitialiseAndUninitialiseWhileOthersCall) {
    std::atomic<bool> stop{false};
    std::atomic<int> unexpected{0};
    auto poller = [&] {
        while (!stop) {
            int state = VELALib_LastResult();
            if (state < -1 || state > 2)
                ++unexpected;
            int rc = VELALib_Purchase(100, 0, 0);
            if (rc != -1 && rc != -5)
                ++unexpected;
            VELALib_Amount();
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i)
        threads.emplace_back(poller);
    for (int round = 0; round < 100; ++round) {
        std::thread second([] { VELALib_InitializeVELA(); });
        VELALib_InitializeVELA();
        second.join();
        VELALib_UninitializeVELA();
    }
    stop = true;
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(unexpected.load(), 0);
    EXPECT_EQ(VELALib_LastResult(), -1);
    ASSERT_EQ(VELALib_InitializeVELA(), 0);
    EXPECT_EQ(VELALib_LastResult(), 0);
    VELALib_UninitializeVELA();
}

} // namespace
