// Waiting for an operation with VELALib_WaitResult against the emulated
// terminal: it returns on the result, on each status message, on its
// time-out, on a cancel or close from another thread, wakes every one of
// many waiters, and lets UninitializeVELA (or the destruction of a class
// instance) free the instance under threads that wait. Every wait here is
// bounded: a waiter that is never woken fails the test instead of hanging.
#include "DefaultAnswers.h"
#include "LibraryDriver.h"
#include "TempDir.h"
#include "TerminalEmulator.h"
#include "TestText.h"
#include "velaecr.h"
#include "velaecr_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using velaemu::DefaultAnswers;
using velaemu::LeMessage;
using velaemu::Step;
using Clock = std::chrono::steady_clock;

// Longer than any test may take: a wait that ends before it was woken.
const unsigned kLongWaitMs = 60000;
// How long a test gives a woken waiter to come back.
const auto kWakeBound = std::chrono::seconds(20);

LeMessage approval(std::uint32_t amount) {
    return LeMessage().num(1, 2).num(14, 0).num(49, 1).num(3, amount);
}

// Runs VELALib_WaitResult(timeoutMs) on a thread of its own.
std::future<int> waitOnThread(unsigned timeoutMs) {
    return std::async(std::launch::async, [timeoutMs] { return VELALib_WaitResult(timeoutMs); });
}

// Starts waiters and returns once each of them has entered its call (or is
// about to): the purchase they wait for is held by the terminal meanwhile.
std::vector<std::future<int>> startWaiters(int count) {
    std::vector<std::future<int>> waiters;
    std::atomic<int> started{0};
    for (int i = 0; i < count; ++i)
        waiters.push_back(std::async(std::launch::async, [&started] {
            ++started;
            return VELALib_WaitResult(kLongWaitMs);
        }));
    while (started.load() < count)
        std::this_thread::yield();
    return waiters;
}

class WaitResult : public velatest::LibraryOverTcp {
protected:
    // The C instance, made and connected to the terminal (started once).
    void open() {
        if (m_port == 0)
            m_port = m_terminal.startTcp();
        ASSERT_NE(m_port, 0);
        ASSERT_EQ(VELALib_InitializeVELA(), 0);
        ASSERT_EQ(VELALib_CommOpenTCP("127.0.0.1", std::to_string(m_port).c_str()), 0);
    }
    // The next purchase: a status message, then the terminal holds it for
    // holdMs (an EOT ends the hold), then approves it.
    void holdNextPurchase(int holdMs) {
        m_terminal.queueReply({Step::status(DefaultAnswers::statusMessage(1)), Step::delay(holdMs),
                               Step::frame(approval(100))});
    }
    // Starts a purchase the terminal holds and returns once its status
    // message has been received, so that a waiter from now on waits.
    void startHeldPurchase() {
        holdNextPurchase(30000);
        ASSERT_EQ(VELALib_Purchase(100, 0, 0), 0);
        const Clock::time_point deadline = Clock::now() + kWakeBound;
        while (VELALib_LastStatMsgCode() != 1 && Clock::now() < deadline)
            VELALib_WaitResult(100);
        ASSERT_EQ(VELALib_LastStatMsgCode(), 1);
    }

    std::uint16_t m_port = 0;
};

TEST(WaitResultWithoutInstance, ReturnsMinusOne) {
    EXPECT_EQ(VELALib_WaitResult(0), -1);
    EXPECT_EQ(VELALib_WaitResult(kLongWaitMs), -1);
}

// Nothing running, or a time-out of 0 while an operation runs: the call
// gives the last result without waiting.
TEST_F(WaitResult, ReturnsAtOnceWhenNothingRunsOrForZero) {
    open();
    std::future<int> idle = waitOnThread(kLongWaitMs);
    ASSERT_EQ(idle.wait_for(kWakeBound), std::future_status::ready);
    EXPECT_EQ(idle.get(), 0);

    startHeldPurchase();
    EXPECT_EQ(VELALib_WaitResult(0), 2);
    ASSERT_EQ(VELALib_Cancel(), 0);
    ASSERT_NE(velatest::waitForResult(), 2);
}

// The waiter comes back for each status message as it arrives, and with
// the result when the final answer arrives; polling sees the same result.
TEST_F(WaitResult, ReturnsOnEachStatusMessageAndOnTheResult) {
    open();
    // The pauses leave the waiter time to read each message and wait again,
    // also on a busy machine.
    m_terminal.queueReply({Step::delay(300), Step::status(DefaultAnswers::statusMessage(1)),
                           Step::delay(1000), Step::status(DefaultAnswers::statusMessage(2)),
                           Step::delay(1000), Step::frame(approval(4321))});
    ASSERT_EQ(VELALib_Purchase(4321, 0, 0), 0);
    std::vector<int> seen; // the status message code after each return with 2
    int result = 2;
    const Clock::time_point deadline = Clock::now() + kWakeBound;
    while (result == 2 && Clock::now() < deadline) {
        const Clock::time_point start = Clock::now();
        result = VELALib_WaitResult(kLongWaitMs);
        ASSERT_LT(Clock::now() - start, std::chrono::milliseconds(kLongWaitMs)) << "timed out";
        if (result == 2)
            seen.push_back(VELALib_LastStatMsgCode());
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
    EXPECT_EQ(VELALib_LastResult(), 0);
    EXPECT_EQ(VELALib_Amount(), 4321);
}

TEST_F(WaitResult, ReturnsTwoWhenItsTimeOutPasses) {
    open();
    startHeldPurchase();
    EXPECT_EQ(VELALib_WaitResult(50), 2);
    EXPECT_EQ(VELALib_LastResult(), 2);
    ASSERT_EQ(VELALib_Cancel(), 0);
    ASSERT_NE(velatest::waitForResult(), 2);
}

// A cancel and a close made on another thread wake the waiter.
TEST_F(WaitResult, CancelAndCloseFromAnotherThreadWakeTheWaiter) {
    open();
    startHeldPurchase();
    std::future<int> cancelled = waitOnThread(kLongWaitMs);
    ASSERT_EQ(VELALib_Cancel(), 0);
    ASSERT_EQ(cancelled.wait_for(kWakeBound), std::future_status::ready);
    int afterCancel = cancelled.get();
    EXPECT_TRUE(afterCancel == 1 || afterCancel == 2) << afterCancel;
    ASSERT_NE(velatest::waitForResult(), 2);

    startHeldPurchase();
    std::future<int> closed = waitOnThread(kLongWaitMs);
    ASSERT_EQ(VELALib_CommClose(), 0);
    ASSERT_EQ(closed.wait_for(kWakeBound), std::future_status::ready);
    EXPECT_EQ(closed.get(), 1); // the purchase was cut off
}

TEST_F(WaitResult, TenWaitersAllWakeWithTheResult) {
    open();
    m_terminal.queueReply({Step::delay(1500), Step::frame(approval(100))});
    ASSERT_EQ(VELALib_Purchase(100, 0, 0), 0);
    std::vector<std::future<int>> waiters = startWaiters(10);
    for (std::future<int>& waiter : waiters) {
        ASSERT_EQ(waiter.wait_for(kWakeBound), std::future_status::ready);
        EXPECT_EQ(waiter.get(), 0);
    }
}

// UninitializeVELA wakes the waiters and frees the instance only once they
// have left: each returns -1, and nothing touches freed memory (this test
// runs under AddressSanitizer and ThreadSanitizer).
TEST_F(WaitResult, UninitializeWakesWaitersBeforeItFreesTheInstance) {
    for (int round = 0; round < 3; ++round) {
        open();
        startHeldPurchase();
        std::vector<std::future<int>> waiters = startWaiters(10);
        EXPECT_EQ(VELALib_UninitializeVELA(), 0);
        for (std::future<int>& waiter : waiters) {
            ASSERT_EQ(waiter.wait_for(kWakeBound), std::future_status::ready);
            EXPECT_EQ(waiter.get(), -1);
        }
        EXPECT_EQ(VELALib_WaitResult(kLongWaitMs), -1);
    }
}

// The same through the class interface: destroying an instance wakes the
// threads waiting on it, which return 1 and never touch it again. The
// instance's detailed log shows when every waiter is inside its call: a
// thread that calls a destroyed instance would be the caller's fault.
TEST_F(WaitResult, DestroyingAClassInstanceWakesItsWaiters) {
    std::uint16_t port = m_terminal.startTcp();
    ASSERT_NE(port, 0);
    velatest::TempDir dir;
    const std::string log = dir / "lane.log";
    VELAFactory factory;
    CVELAClient* lane = factory.createVELAIns();
    ASSERT_NE(lane, nullptr);
    ASSERT_EQ(lane->CommOpenTCP("127.0.0.1", std::to_string(port).c_str()), 0);
    holdNextPurchase(30000);
    ASSERT_EQ(lane->Purchase(100, 0, 0), 0);
    unsigned char status = 0, value = 0;
    const Clock::time_point deadline = Clock::now() + kWakeBound;
    while (lane->get_LastStatMsgCode(status) != 0 && Clock::now() < deadline)
        lane->WaitResult(100, value);
    ASSERT_EQ(lane->useLogging(2, log.c_str()), 0);

    const int kWaiters = 10;
    std::vector<std::future<int>> waiters;
    for (int i = 0; i < kWaiters; ++i)
        waiters.push_back(std::async(std::launch::async, [lane] {
            unsigned char result = 9;
            int code = lane->WaitResult(kLongWaitMs, result);
            return code * 10 + result; // 19: woken by the destruction, value untouched
        }));
    const Clock::time_point entered = Clock::now() + kWakeBound;
    while (velatest::occurrences(velatest::readFile(log), "call WaitResult()") < kWaiters &&
           Clock::now() < entered)
        std::this_thread::yield();
    ASSERT_EQ(velatest::occurrences(velatest::readFile(log), "call WaitResult()"), 10u);
    factory.destroyVELAIns(lane);
    for (std::future<int>& waiter : waiters) {
        ASSERT_EQ(waiter.wait_for(kWakeBound), std::future_status::ready);
        EXPECT_EQ(waiter.get(), 19);
    }
}

} // namespace
