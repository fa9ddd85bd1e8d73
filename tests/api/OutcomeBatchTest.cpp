// The outcome guard against the emulated terminal's own batch: every point
// at which a purchase can be cut, over TCP and over a pseudo-terminal; the
// state right after the failure, and after reconnecting and resolving,
// agrees with what the batch holds, and an approval reads the transaction
// the batch holds. Then the cases the batch cannot prove.
#include "DefaultAnswers.h"
#include "LibraryDriver.h"
#include "TerminalEmulator.h"
#include "TestText.h"
#include "velaecr.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using velaemu::BatchEntry;
using velaemu::LossPoint;
using velaemu::Reply;
using velaemu::Request;
using velaemu::Step;
using velatest::utf8Of;
using velatest::waitForResult;

std::string textOf(int (*read)(char*)) {
    std::vector<char> buffer(VELA_TEXT_SIZE, '\0');
    return read(buffer.data()) == 0 ? std::string(buffer.data()) : std::string("(none)");
}

std::string errorText() {
    return textOf(VELALib_LastErrorDescription);
}

// The result fields read the batch's transaction.
void expectTransaction(const BatchEntry& entry) {
    EXPECT_EQ(VELALib_Amount(), static_cast<int>(entry.amount));
    EXPECT_EQ(VELALib_InvoiceNum(), static_cast<int>(entry.invoice));
    EXPECT_EQ(textOf(VELALib_RRN), entry.rrn);
    EXPECT_EQ(textOf(VELALib_AuthCode), entry.authCode);
    EXPECT_EQ(textOf(VELALib_PAN), entry.pan);
    EXPECT_EQ(textOf(VELALib_DateTime), entry.dateTime);
}

// How a case cuts the purchase. The fault is armed on the terminal before
// the purchase starts; the terminal answers the guard's look-ups as usual.
struct Cut {
    const char* name;
    std::function<void(velaemu::TerminalEmulator&)> arm;
};

bool isPurchase(const Request& request) {
    return request.msgType() == 1 && request.number(2) == 1;
}

// The purchase gets steps instead of its answer (look-ups are left alone).
std::function<void(velaemu::TerminalEmulator&)> purchaseGets(Reply steps) {
    return [steps](velaemu::TerminalEmulator& terminal) {
        auto used = std::make_shared<bool>(false);
        terminal.setResponder([steps, used](const Request& request, Reply& reply) {
            if (*used || !isPurchase(request))
                return false;
            *used = true;
            reply = steps;
            return true;
        });
    };
}

Step status(int index) {
    return Step::status(velaemu::DefaultAnswers::statusMessage(index));
}

class OutcomeBatch : public ::testing::Test {
protected:
    void TearDown() override {
        VELALib_UninitializeVELA();
        m_terminal.stop();
        for (const std::string& path : m_files)
            std::remove(path.c_str());
    }
    void open() {
        int rc = m_device.empty() ? VELALib_CommOpenTCP("127.0.0.1", std::to_string(m_port).c_str())
                                  : VELALib_CommOpen(m_device.c_str(), 115200);
        ASSERT_EQ(rc, 0);
    }
    void start(bool overPty, const char* journal = "") {
        if (overPty)
            m_device = m_terminal.startPty();
        else
            m_port = m_terminal.startTcp();
        ASSERT_TRUE(!m_device.empty() || m_port != 0);
        ASSERT_EQ(VELALib_InitializeVELA(), 0);
        ASSERT_EQ(VELALib_SetOutcomeGuard(journal), 0);
        open();
    }
    void reconnect() {
        VELALib_CommClose();
        ASSERT_TRUE(m_terminal.waitIdle(20000));
        open();
    }
    // Reconnects and resolves: the last result of the resolution.
    int resolve() {
        reconnect();
        EXPECT_EQ(VELALib_ResolveOutcome(), 0);
        return waitForResult();
    }
    std::string journalPath() {
        std::string path = ::testing::TempDir() + "outcome_batch_" + std::to_string(getpid());
        std::remove(path.c_str());
        m_files.push_back(path);
        return path;
    }
    // Runs the cut purchase, checks the state right after it (in doubt, or
    // settled by an answer that arrived), resolves and compares with the batch.
    void cutAndResolve(const Cut& cut, unsigned amount) {
        SCOPED_TRACE(cut.name);
        std::size_t before = m_terminal.batch().entries.size();
        cut.arm(m_terminal);
        ASSERT_EQ(VELALib_Purchase(amount, 0, 0), 0);
        if (!m_device.empty()) {
            ASSERT_TRUE(m_terminal.waitIdle(20000)); // a silent line: the till gives up
        }
        int result = waitForResult(std::chrono::seconds(1));
        if (result == 2)
            VELALib_CommClose();
        result = waitForResult();
        m_terminal.setResponder(nullptr);
        velaemu::BatchSnapshot truth = m_terminal.batch();
        bool committed = truth.entries.size() == before + 1;
        int state = VELALib_OutcomeState();
        if (result == 0) {
            // The answer came: its own result tells, and it must be the truth.
            EXPECT_TRUE(committed);
            EXPECT_EQ(state, VELA_OUTCOME_NONE);
            return;
        }
        ASSERT_EQ(state, VELA_OUTCOME_IN_DOUBT);
        ASSERT_EQ(resolve(), 0) << errorText();
        if (committed) {
            EXPECT_EQ(VELALib_OutcomeState(), VELA_OUTCOME_APPROVED);
            expectTransaction(truth.entries.back());
        } else {
            EXPECT_EQ(VELALib_OutcomeState(), VELA_OUTCOME_NOT_CHARGED);
        }
    }
    void runCuts(const std::vector<Cut>& cuts) {
        unsigned amount = 7000;
        for (const Cut& cut : cuts) {
            cutAndResolve(cut, ++amount);
            if (HasFatalFailure())
                return;
            reconnect();
        }
    }

    velaemu::TerminalEmulator m_terminal;
    std::uint16_t m_port = 0;
    std::string m_device;
    std::vector<std::string> m_files;
};

TEST_F(OutcomeBatch, EveryCutPointOverTcpResolvesToTheBatch) {
    start(false);
    runCuts({
        {"no ACK for the request",
         [](velaemu::TerminalEmulator& t) {
             t.answerNextFrames({velaemu::kAnswerDefault, velaemu::kAnswerNone});
         }},
        {"link lost right after the ACK", purchaseGets({Step::close()})},
        {"committed, link lost right after the ACK",
         [](velaemu::TerminalEmulator& t) { t.commitAndDropNext(LossPoint::AfterAck); }},
        {"link lost after status 1", purchaseGets({status(1), Step::close()})},
        {"committed, link lost after status 1",
         purchaseGets({status(1), Step::commit(), Step::close()})},
        {"committed, answer lost after the status messages",
         [](velaemu::TerminalEmulator& t) { t.commitAndDropNext(LossPoint::AfterStatus); }},
        {"final answer sent, the till's ACK lost",
         [](velaemu::TerminalEmulator& t) { t.loseAckOfNextAnswer(); }},
    });
}

// A serial line that falls silent shows no drop: the till closes the
// connection, which ends the payment without its final answer.
TEST_F(OutcomeBatch, EveryCutPointOverAPseudoTerminalResolvesToTheBatch) {
    start(true);
    runCuts({
        {"no ACK for the request",
         [](velaemu::TerminalEmulator& t) {
             t.answerNextFrames({velaemu::kAnswerDefault, velaemu::kAnswerNone});
         }},
        {"silent after the ACK", purchaseGets({Step::delay(300)})},
        {"committed, silent after the ACK", purchaseGets({Step::commit(), Step::delay(300)})},
        {"silent after status 1", purchaseGets({status(1), Step::delay(300)})},
        {"committed, silent after status 2",
         purchaseGets({status(1), status(2), Step::commit(), Step::delay(300)})},
    });
}

// A terminal that finishes the payment after the lost link refuses every
// request as busy meanwhile: the state stays in doubt with its text; once it
// has finished, the payment resolves as approved.
TEST_F(OutcomeBatch, BusyTerminalLeavesTheDoubtUntilItHasFinished) {
    m_terminal.setCompleteAfterLossMs(1500);
    start(false);
    purchaseGets({status(1), Step::close()})(m_terminal);
    ASSERT_EQ(VELALib_Purchase(8100, 0, 0), 0);
    ASSERT_EQ(waitForResult(), 1);
    m_terminal.setResponder(nullptr);
    ASSERT_EQ(resolve(), 1);
    EXPECT_EQ(VELALib_OutcomeState(), VELA_OUTCOME_IN_DOUBT);
    EXPECT_EQ(errorText(),
              utf8Of("\xD2\xE5\xF0\xEC\xB3\xED\xE0\xEB \xE7\xE0\xE9\xED\xFF\xF2\xE8\xE9"));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (m_terminal.batch().underWay && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(m_terminal.batch().underWay);
    ASSERT_EQ(VELALib_ResolveOutcome(), 0);
    ASSERT_EQ(waitForResult(), 0) << errorText();
    EXPECT_EQ(VELALib_OutcomeState(), VELA_OUTCOME_APPROVED);
    expectTransaction(m_terminal.batch().entries.back());
}

// A settlement in between, and two new transactions, each leave the state in
// doubt with the library's reason. The new transactions are made with the
// guard off, the doubt then restored from the journal.
TEST_F(OutcomeBatch, SettlementOrTwoNewTransactionsLeaveTheDoubt) {
    std::string journal = journalPath();
    start(false, journal.c_str());
    VELALib_Purchase(100, 0, 0);
    ASSERT_EQ(waitForResult(), 0);

    m_terminal.commitAndDropNext(LossPoint::AfterAck);
    ASSERT_EQ(VELALib_Purchase(8200, 0, 0), 0);
    ASSERT_EQ(waitForResult(), 1);
    reconnect();
    ASSERT_EQ(VELALib_Settlement(0), 0); // not a payment: allowed while in doubt
    ASSERT_EQ(waitForResult(), 0);
    ASSERT_EQ(VELALib_ResolveOutcome(), 0);
    EXPECT_EQ(waitForResult(), 1);
    EXPECT_EQ(VELALib_OutcomeState(), VELA_OUTCOME_IN_DOUBT);
    EXPECT_NE(errorText().find("settled"), std::string::npos) << errorText();
    ASSERT_EQ(VELALib_DismissOutcome(), 0);

    purchaseGets({Step::close()})(m_terminal);
    ASSERT_EQ(VELALib_Purchase(8300, 0, 0), 0);
    ASSERT_EQ(waitForResult(), 1);
    m_terminal.setResponder(nullptr);
    reconnect();
    ASSERT_EQ(VELALib_SetOutcomeGuard(nullptr), 0);
    for (unsigned amount : {8300u, 8301u}) {
        ASSERT_EQ(VELALib_Purchase(amount, 0, 0), 0);
        ASSERT_EQ(waitForResult(), 0);
    }
    ASSERT_EQ(VELALib_SetOutcomeGuard(journal.c_str()), 0);
    ASSERT_EQ(VELALib_OutcomeState(), VELA_OUTCOME_IN_DOUBT);
    ASSERT_EQ(VELALib_ResolveOutcome(), 0);
    EXPECT_EQ(waitForResult(), 1);
    EXPECT_EQ(VELALib_OutcomeState(), VELA_OUTCOME_IN_DOUBT);
    EXPECT_NE(errorText().find("more than one"), std::string::npos) << errorText();
}

// A terminal that gives no batch number: the newest transaction anchors the
// batch, and a committed payment still resolves as approved.
TEST_F(OutcomeBatch, WithoutBatchNumberACommittedPaymentResolves) {
    m_terminal.setBatchNumberOmitted(true);
    start(false);
    VELALib_Purchase(100, 0, 0);
    ASSERT_EQ(waitForResult(), 0);
    m_terminal.commitAndDropNext(LossPoint::AfterStatus);
    ASSERT_EQ(VELALib_Purchase(8400, 0, 0), 0);
    ASSERT_EQ(waitForResult(), 1);
    ASSERT_EQ(resolve(), 0) << errorText();
    EXPECT_EQ(VELALib_OutcomeState(), VELA_OUTCOME_APPROVED);
    expectTransaction(m_terminal.batch().entries.back());
}

} // namespace
