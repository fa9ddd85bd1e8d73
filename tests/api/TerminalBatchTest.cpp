// The emulated terminal's batch as a cash register sees it through the
// exported C functions: what enters it, the look-ups, void, totals and
// settlement answered from it, and the faults that leave a payment's outcome
// in doubt, each compared with the batch the terminal holds.
#include "LibraryDriver.h"
#include "TerminalEmulator.h"
#include "TestText.h"
#include "velaecr.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using velaemu::BatchEntry;
using velaemu::BatchSnapshot;
using velaemu::LossPoint;
using velaemu::Step;
using velatest::utf8Of;
using velatest::waitForResult;

// Refusal codes the emulated terminal puts in its answer, read back through VELALib_ResponseCode;
// each pairs with a text constant compared by expectRefused.
const int kNotInBatch = 1002, kAlreadyVoided = 1003, kBusy = 1004;
const char kNotInBatchText[] = "\xD2\xF0\xE0\xED\xE7\xE0\xEA\xF6\xB3\xFE "
                               "\xED\xE5 \xE7\xED\xE0\xE9\xE4\xE5\xED\xEE";
const char kBusyText[] = "\xD2\xE5\xF0\xEC\xB3\xED\xE0\xEB \xE7\xE0\xE9\xED\xFF\xF2\xE8\xE9";

// Starts an operation and waits for its end: its last result.
int run(const std::function<int()>& call) {
    // A nonzero start value means the operation never ran, so there is no result to wait for; it
    // is shifted away from the result range (a start value of -3 gives 103), which makes a refused
    // start fail an expected 0, 1 or 2.
    int started = call();
    if (started != 0)
        return 100 - started; // not started: never 0, 1 or 2
    return waitForResult();
}

// Reads one text result into a zero-filled 8193-byte buffer; a nonzero read status gives "(none)"
// so a failed read shows up as a mismatch in the test output, not as an empty string.
std::string textOf(int (*read)(char*)) {
    std::vector<char> buffer(8193, '\0');
    return read(buffer.data()) == 0 ? std::string(buffer.data()) : std::string("(none)");
}

// The result fields of a transaction answer equal the batch's entry.
void expectTransaction(const BatchEntry& entry) {
    EXPECT_EQ(VELALib_TxnType(), static_cast<int>(entry.txnType));
    EXPECT_EQ(VELALib_Amount(), static_cast<int>(entry.amount));
    EXPECT_EQ(VELALib_AddAmount(), static_cast<int>(entry.addAmount));
    EXPECT_EQ(VELALib_InvoiceNum(), static_cast<int>(entry.invoice));
    EXPECT_EQ(VELALib_ResponseCode(), 0);
    EXPECT_EQ(textOf(VELALib_RRN), entry.rrn);
    EXPECT_EQ(textOf(VELALib_AuthCode), entry.authCode);
    EXPECT_EQ(textOf(VELALib_DateTime), entry.dateTime);
    EXPECT_EQ(textOf(VELALib_PAN), entry.pan);
}

// A refusal by the terminal: failed, with its code and text.
void expectRefused(int result, int code, const char* cp1251) {
    // Result 1 is the failed state, and error kind 4 is what these tests see for a refusal carried
    // in the terminal's answer; the library's description is the UTF-8 form of the cp1251 text
    // passed in.
    EXPECT_EQ(result, 1);
    EXPECT_EQ(VELALib_LastErrorCode(), 4);
    EXPECT_EQ(VELALib_ResponseCode(), code);
    EXPECT_EQ(textOf(VELALib_LastErrorDescription), utf8Of(cp1251));
}

// Polls the terminal's batch until condition holds, within ten seconds.
bool batchBecomes(const velaemu::TerminalEmulator& terminal,
                  const std::function<bool(const BatchSnapshot&)>& condition) {
    // Each turn takes a fresh snapshot of the batch; a condition already true returns at once, and
    // after ten seconds the caller gets false to assert on.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition(terminal.batch())) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class TerminalBatch : public velatest::LibraryOverTcp {
protected:
    void SetUp() override {
        m_port = m_terminal.startTcp();
        ASSERT_NE(m_port, 0);
        ASSERT_EQ(VELALib_InitializeVELA(), 0);
        // Also closes first, so the same step serves both the first connection here and every
        // later reconnection.
        reconnect();
    }
    // A new connection, as a cash register opens one after a lost link.
    void reconnect() {
        VELALib_CommClose();
        ASSERT_EQ(VELALib_CommOpenTCP("127.0.0.1", std::to_string(m_port).c_str()), 0);
    }
    int purchase(unsigned amount) {
        return run([amount] { return VELALib_Purchase(amount, 0, 1); });
    }

    // Zero until SetUp starts the terminal; reconnect dials whatever port this holds, so storing
    // another emulator's port moves every later operation to that emulator.
    std::uint16_t m_port = 0;
};

// One money-moving call and the fields the batch entry it creates must carry: its transaction
// type, amount, additional amount and merchant index.
struct MoneyMoving {
    const char* name;
    std::function<int()> call;
    unsigned txnType, amount, addAmount, merchIdx;
};

TEST_F(TerminalBatch, ApprovedPaymentsEnterTheBatchAndTheLookUpsAnswerFromIt) {
    const std::vector<MoneyMoving> operations = {
        {"Purchase", [] { return VELALib_Purchase(12550, 100, 1); }, 1, 12550, 100, 1},
        {"PurchaseService",
         [] { return VELALib_PurchaseService(2, 3000, const_cast<char*>("S=1")); }, 18, 3000, 0, 2},
        {"Refund", [] { return VELALib_Refund(5000, 0, 1, const_cast<char*>("987654321098")); }, 10,
         5000, 0, 1},
        {"Completion", [] { return VELALib_Completion(1, 7000, "123456789012", 55); }, 15, 7000, 0,
         1},
        {"CashAdvance", [] { return VELALib_CashAdvance(3, 6000, "980", 2); }, 20, 6000, 0, 3},
        {"Deposit", [] { return VELALib_Deposit(1, 4000, "980", 2); }, 17, 4000, 0, 1},
    };
    for (const MoneyMoving& op : operations) {
        SCOPED_TRACE(op.name);
        // After each money-moving call a balance enquiry and a declined purchase follow; the
        // scripted decline sets field 14 to 51, which must end the purchase with result 1.
        ASSERT_EQ(run(op.call), 0);
        // Neither a balance enquiry nor a declined purchase enters the batch.
        ASSERT_EQ(run([] { return VELALib_Balance(1, "980", 2); }), 0);
        m_terminal.queueReply({Step::frame(velaemu::LeMessage().num(1, 2).num(14, 51).num(49, 2))});
        ASSERT_EQ(purchase(100), 1);
    }

    const BatchSnapshot batch = m_terminal.batch();
    // Exactly one entry per money-moving call proves that the balance enquiries and the declines
    // left nothing behind, and the invoices running 101, 102, ... show they took no invoice
    // numbers either.
    ASSERT_EQ(batch.entries.size(), operations.size());
    EXPECT_EQ(batch.batchNumber, 1u);
    for (std::size_t i = 0; i < operations.size(); ++i) {
        SCOPED_TRACE(operations[i].name);
        const BatchEntry& entry = batch.entries[i];
        EXPECT_EQ(entry.txnType, operations[i].txnType);
        EXPECT_EQ(entry.amount, operations[i].amount);
        EXPECT_EQ(entry.addAmount, operations[i].addAmount);
        EXPECT_EQ(entry.merchIdx, operations[i].merchIdx);
        EXPECT_EQ(entry.invoice, 101 + i);
        EXPECT_FALSE(entry.voided);
    }
    // The refund's entry keeps the RRN given in the refund call itself.
    EXPECT_EQ(batch.entries[2].rrn, "987654321098");

    ASSERT_EQ(run(VELALib_GetTxnNum), 0);
    // Six entries, all in the batch numbered 1, which the terminal started with.
    EXPECT_EQ(VELALib_TxnNum(), 6);
    EXPECT_EQ(VELALib_TrnBatchNum(), 1);

    // Order 1 is the oldest; order 0 (sent without an order) the newest.
    const std::vector<std::pair<unsigned, std::size_t>> orders = {{1, 0}, {4, 3}, {6, 5}, {0, 5}};
    // With six entries, order 4 is the fourth oldest (index 3) and order 6 the newest (index 5),
    // the same entry order 0 answers.
    for (const auto& order : orders) {
        SCOPED_TRACE("order " + std::to_string(order.first));
        ASSERT_EQ(run([&] { return VELALib_GetTxnDataByOrder(order.first); }), 0);
        expectTransaction(batch.entries[order.second]);
    }
    // Merchant 3 matches the cash advance's merchant index, so this look-up by invoice and
    // merchant finds entry 4.
    ASSERT_EQ(run([&] { return VELALib_GetTxnDataByInv(batch.entries[4].invoice, 3); }), 0);
    expectTransaction(batch.entries[4]);
    ASSERT_EQ(run([&] { return VELALib_ReqReceiptByInv(batch.entries[2].invoice, 0); }), 0);
    expectTransaction(batch.entries[2]);
    const std::string receipt = textOf(VELALib_Receipt);
    // The receipt of the refund carries its RRN and its amount of 5000 printed as 50.00 UAH.
    EXPECT_NE(receipt.find("RRN 987654321098"), std::string::npos) << receipt;
    EXPECT_NE(receipt.find(utf8Of("\xD1\xD3\xCC\xC0: 50.00 UAH")), std::string::npos) << receipt;
}

TEST_F(TerminalBatch, WhatTheBatchDoesNotHoldIsRefused) {
    // The batch now holds a single entry, so every look-up below misses.
    ASSERT_EQ(purchase(1000), 0); // invoice 101, merchant 1
    const std::vector<std::pair<const char*, std::function<int()>>> lookUps = {
        {"an order past the end", [] { return VELALib_GetTxnDataByOrder(2); }},
        {"an unknown invoice", [] { return VELALib_GetTxnDataByInv(102, 0); }},
        {"another merchant's invoice", [] { return VELALib_GetTxnDataByInv(101, 2); }},
        {"no invoice", [] { return VELALib_GetTxnDataByInv(0, 0); }},
        {"the receipt of an unknown invoice", [] { return VELALib_ReqReceiptByInv(100, 0); }},
        {"a void of an unknown invoice", [] { return VELALib_Void(102, 0); }},
    };
    for (const auto& lookUp : lookUps) {
        SCOPED_TRACE(lookUp.first);
        expectRefused(run(lookUp.second), kNotInBatch, kNotInBatchText);
    }
    // Settlement empties the batch, so even order 0, the newest, is not found afterwards.
    ASSERT_EQ(run([] { return VELALib_Settlement(0); }), 0);
    expectRefused(run([] { return VELALib_GetTxnDataByOrder(0); }), kNotInBatch, kNotInBatchText);
    EXPECT_EQ(m_terminal.batch().entries.size(), 0u);
}

TEST_F(TerminalBatch, VoidMarksAndSettlementTotalsEmptiesAndRaisesTheBatchNumber) {
    ASSERT_EQ(purchase(10000), 0);                                  // 101, merchant 1
    ASSERT_EQ(run([] { return VELALib_Purchase(2500, 0, 2); }), 0); // 102, merchant 2
    ASSERT_EQ(run([] { return VELALib_Refund(1500, 0, 1, const_cast<char*>("R1")); }),
              0); // 103, merchant 1
    // Merchant 0 finds invoice 102 although it belongs to merchant 2; the void's answer carries
    // type 11 and the voided amount 2500.
    ASSERT_EQ(run([] { return VELALib_Void(102, 0); }), 0);
    EXPECT_EQ(VELALib_TxnType(), 11);
    EXPECT_EQ(VELALib_Amount(), 2500);
    EXPECT_TRUE(m_terminal.batch().entries[1].voided);
    // The second void of 102 reaches the same entry through its own merchant 2 and is refused with
    // kAlreadyVoided.
    expectRefused(run([] { return VELALib_Void(102, 2); }), kAlreadyVoided,
                  "\xD2\xF0\xE0\xED\xE7\xE0\xEA\xF6\xB3\xFE \xE2\xE6\xE5 "
                  "\xF1\xEA\xE0\xF1\xEE\xE2\xE0\xED\xEE");
    ASSERT_EQ(run([] { return VELALib_GetTxnDataByInv(102, 0); }), 0);
    EXPECT_EQ(VELALib_TrnStatus(), 2);
    ASSERT_EQ(run(VELALib_GetTxnNum), 0);
    EXPECT_EQ(VELALib_TxnNum(), 3); // a voided transaction stays in the batch

    struct Totals {
        int debitNum, debitAmt, creditNum, creditAmt, cancelledNum, cancelledAmt;
    };
    auto expectTotals = [](const Totals& t) {
        EXPECT_EQ(VELALib_TotalsDebitNum(), t.debitNum);
        EXPECT_EQ(VELALib_TotalsDebitAmt(), t.debitAmt);
        EXPECT_EQ(VELALib_TotalsCreditNum(), t.creditNum);
        EXPECT_EQ(VELALib_TotalsCreditAmt(), t.creditAmt);
        EXPECT_EQ(VELALib_TotalsCancelledNum(), t.cancelledNum);
        EXPECT_EQ(VELALib_TotalsCancelledAmt(), t.cancelledAmt);
    };
    // Merchant 2's only entry is the voided purchase: it counts as one cancelled 2500 and adds to
    // neither debit nor credit.
    ASSERT_EQ(run([] { return VELALib_GetBatchTotals(2); }), 0);
    expectTotals({0, 0, 0, 0, 1, 2500});
    ASSERT_EQ(run([] { return VELALib_GetBatchTotals(0); }), 0);
    // Merchant 0 totals the whole batch: the purchase of 10000 as debit, the refund of 1500 as
    // credit and the void of 2500 as cancelled.
    expectTotals({1, 10000, 1, 1500, 1, 2500});
    ASSERT_EQ(run([] { return VELALib_Settlement(0); }), 0);
    // Settlement answers with the same totals and the number of the batch it closed, 1; the
    // terminal then opens batch 2 empty.
    expectTotals({1, 10000, 1, 1500, 1, 2500});
    EXPECT_EQ(VELALib_TrnBatchNum(), 1);

    EXPECT_EQ(m_terminal.batch().batchNumber, 2u);
    EXPECT_TRUE(m_terminal.batch().entries.empty());
    ASSERT_EQ(run(VELALib_GetTxnNum), 0);
    EXPECT_EQ(VELALib_TxnNum(), 0);
    EXPECT_EQ(VELALib_TrnBatchNum(), 2);
    ASSERT_EQ(purchase(700), 0);
    EXPECT_EQ(VELALib_InvoiceNum(), 104); // invoices go on across settlements

    // A terminal whose answers carry no batch number.
    m_terminal.setBatchNumberOmitted(true);
    ASSERT_EQ(run(VELALib_GetTxnNum), 0);
    EXPECT_EQ(VELALib_TxnNum(), 1);
    // With the batch number left out of the answer, the count still reads 1 but the batch-number
    // read gives -8 instead of a number.
    EXPECT_EQ(VELALib_TrnBatchNum(), -8);
}

// A payment cut where its outcome is in doubt: how the cash register's
// operation ends, and whether the terminal's batch holds it.
struct Cut {
    // Names the case for SCOPED_TRACE; arm installs the fault on the terminal, result is the
    // purchase's expected end and committed whether its entry must appear in the batch.
    const char* name;
    std::function<void(velaemu::TerminalEmulator&)> arm;
    int result;
    bool committed;
    // Armed before a look-up, which the fault lets pass (a queued reply
    // would answer the look-up instead).
    bool waitsForPayment;
};

TEST_F(TerminalBatch, CutPaymentsAreInTheBatchExactlyWhenCommitted) {
    const std::vector<Cut> cuts = {
        {"committed, link dropped after the ACK",
         [](velaemu::TerminalEmulator& t) { t.commitAndDropNext(LossPoint::AfterAck); }, 1, true,
         true},
        {"committed, link dropped after the status messages",
         [](velaemu::TerminalEmulator& t) { t.commitAndDropNext(LossPoint::AfterStatus); }, 1, true,
         true},
        {"final answer sent, its ACK lost",
         [](velaemu::TerminalEmulator& t) { t.loseAckOfNextAnswer(); }, 0, true, true},
        {"scripted: a status, the commit, the link dropped",
         [](velaemu::TerminalEmulator& t) {
             t.queueReply({Step::status(velaemu::DefaultAnswers::statusMessage(1)), Step::commit(),
                           Step::close()});
         },
         1, true, false},
        {"link dropped before the commit",
         [](velaemu::TerminalEmulator& t) {
             t.queueReply({Step::status(velaemu::DefaultAnswers::statusMessage(1)), Step::close()});
         },
         1, false, false},
    };
    // Each cut's purchase gets its own amount, 1001 upward, so the entry it leaves can be told
    // apart from earlier ones.
    unsigned amount = 1000;
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.name);
        ++amount;
        // A queued reply must be armed only after the look-up, or the look-up would consume it;
        // the other faults are armed before, as they wait for the payment.
        if (cut.waitsForPayment)
            cut.arm(m_terminal);
        ASSERT_EQ(run(VELALib_GetTxnNum), 0);
        if (!cut.waitsForPayment)
            cut.arm(m_terminal);
        const std::size_t before = m_terminal.batch().entries.size();
        EXPECT_EQ(purchase(amount), cut.result);
        const BatchSnapshot batch = m_terminal.batch();
        // The batch grows by one entry exactly when the terminal committed the payment, whatever
        // result the cash register saw.
        ASSERT_EQ(batch.entries.size(), before + (cut.committed ? 1 : 0));
        if (cut.committed) {
            EXPECT_EQ(batch.entries.back().amount, amount);
        }
        // Only an approved purchase carries the invoice number of the entry it made.
        if (cut.result == 0) {
            EXPECT_EQ(VELALib_InvoiceNum(), static_cast<int>(batch.entries.back().invoice));
        }
        // A new connection must see the same batch as the snapshot taken just after the purchase.
        reconnect();
        ASSERT_EQ(run(VELALib_GetTxnNum), 0);
        EXPECT_EQ(VELALib_TxnNum(), static_cast<int>(batch.entries.size()));
    }
}

// A new pair of the terminal, once the one cut by a scripted close is gone,
// and the library connected to it.
void reopenPty(velaemu::TerminalEmulator& terminal) {
    // Up to 1000 retries 10 ms apart, about ten seconds, while the pair cut by a scripted close is
    // still held open.
    std::string device = terminal.startPty();
    for (int attempt = 0; device.empty() && attempt < 1000; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        device = terminal.startPty();
    }
    ASSERT_FALSE(device.empty());
    VELALib_CommClose();
    // Any previous connection is closed first; the library then opens the new device at 115200
    // baud.
    ASSERT_EQ(VELALib_CommOpen(device.c_str(), 115200), 0);
}

TEST(TerminalBatchOverSerial, ACutLineIsReplacedByANewPairWithTheSameBatch) {
    velaemu::TerminalEmulator terminal;
    ASSERT_EQ(VELALib_InitializeVELA(), 0);
    reopenPty(terminal);
    // The final answer reaches the cash register before the line goes.
    terminal.loseAckOfNextAnswer();
    ASSERT_EQ(run([] { return VELALib_Purchase(1500, 0, 1); }), 0);
    // The first payment in a fresh batch takes invoice 101.
    EXPECT_EQ(VELALib_InvoiceNum(), 101);
    reopenPty(terminal);
    terminal.commitAndDropNext(LossPoint::AfterStatus);
    // This purchase fails for the cash register although the terminal committed it; the line is
    // then replaced by a new pair.
    EXPECT_EQ(run([] { return VELALib_Purchase(2500, 0, 1); }), 1);
    reopenPty(terminal);
    ASSERT_EQ(run(VELALib_GetTxnNum), 0);
    // Both payments are in the batch the new pair serves, and order 0 answers the newer one, the
    // 2500 that failed for the register.
    EXPECT_EQ(VELALib_TxnNum(), 2);
    ASSERT_EQ(run([] { return VELALib_GetTxnDataByOrder(0); }), 0);
    expectTransaction(terminal.batch().entries.back());
    EXPECT_EQ(VELALib_Amount(), 2500);
    VELALib_UninitializeVELA();
}

TEST_F(TerminalBatch, ATerminalFinishingAPaymentIsBusyUntilItIsInTheBatch) {
    // Long enough never to end during the test: the busy refusals.
    m_terminal.setCompleteAfterLossMs(600000);
    m_terminal.queueReply({Step::status(velaemu::DefaultAnswers::statusMessage(1)), Step::close()});
    EXPECT_EQ(purchase(4200), 1);
    ASSERT_TRUE(batchBecomes(m_terminal, [](const BatchSnapshot& b) { return b.underWay; }));
    reconnect();
    // Look-ups and a new purchase alike are refused with kBusy while the cut payment is
    // unfinished.
    expectRefused(run(VELALib_GetTxnNum), kBusy, kBusyText);
    expectRefused(run([] { return VELALib_GetTxnDataByOrder(0); }), kBusy, kBusyText);
    expectRefused(purchase(4200), kBusy, kBusyText);
    EXPECT_TRUE(m_terminal.batch().underWay);
    EXPECT_TRUE(m_terminal.batch().entries.empty());

    // A short one on another terminal: the payment appears, the busy ends.
    velaemu::TerminalEmulator quick;
    quick.setCompleteAfterLossMs(200);
    quick.commitAndDropNext(LossPoint::AfterAck); // committed: nothing left to finish
    quick.queueReply({Step::status(velaemu::DefaultAnswers::statusMessage(1)), Step::close()});
    // Storing the new terminal's port makes every later reconnect go to it instead of the busy
    // one.
    m_port = quick.startTcp();
    ASSERT_NE(m_port, 0);
    reconnect();
    // Both purchases, each cut by one of the two armed faults, fail for the cash register.
    EXPECT_EQ(purchase(3100), 1);
    reconnect();
    EXPECT_EQ(purchase(3300), 1);
    // Once the short delay has passed, the busy state clears and both payments appear in the
    // batch, in the order they were made.
    ASSERT_TRUE(batchBecomes(
        quick, [](const BatchSnapshot& b) { return !b.underWay && b.entries.size() == 2; }));
    EXPECT_EQ(quick.batch().entries[0].amount, 3100u);
    EXPECT_EQ(quick.batch().entries[1].amount, 3300u);
    reconnect();
    ASSERT_EQ(run([] { return VELALib_GetTxnDataByOrder(0); }), 0);
    expectTransaction(quick.batch().entries[1]);
    VELALib_CommClose();
}

} // namespace
