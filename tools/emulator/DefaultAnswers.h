#pragma once

// Plausible terminal answers to every request of the catalogue: an approved
// operation with the fields a real terminal fills in, preceded by status
// messages, receipts and data files in several file parts.
//
// Approved money-moving operations (purchase, purchase of a service, refund,
// completion, cash advance, deposit) enter a batch when their answer is
// committed (a Commit step just before the final answer); the transaction
// look-ups, void, totals and settlement answer from that batch. Refusals the
// terminal gives (final answers with additional result 2):
//   1000 "СКАСОВАНО"                 the cash register aborted the operation
//   1001 "Не підтримується"          a request the terminal does not know
//   1002 "Транзакцію не знайдено"    no transaction with that order or invoice
//   1003 "Транзакцію вже скасовано"  a void of a voided transaction
//   1004 "Термінал зайнятий"         busy: still finishing a transaction
//                                    after the link was lost
// A looked-up transaction carries transaction status (tag 62) 1, or 2 once
// it was voided.

#include "TerminalBatch.h"
#include "TerminalScript.h"

#include <memory>
#include <string>

namespace velaemu {

const std::uint32_t kCancelledCode = 1000;
const std::uint32_t kUnsupportedCode = 1001;
const std::uint32_t kNotInBatchCode = 1002;
const std::uint32_t kAlreadyVoidedCode = 1003;
const std::uint32_t kBusyCode = 1004;

class DefaultAnswers {
public:
    // Answers from a batch of their own.
    DefaultAnswers();
    // Answers from a batch shared with others (the emulator's).
    explicit DefaultAnswers(std::shared_ptr<TerminalBatch> batch);

    TerminalBatch& batch() const { return *m_batch; }
    const std::shared_ptr<TerminalBatch>& sharedBatch() const { return m_batch; }

    // Status messages sent before the final answer of card, transaction,
    // service and file operations.
    void setStatusCount(int count) { m_statusCount = count; }
    int statusCount() const { return m_statusCount; }

    // The answer to a request; empty when the terminal sends nothing back (a
    // correction, a file block that is not the last, an unreadable request).
    Reply answer(const Request& request);
    // The final answer sent after the cash register aborted the request.
    Reply cancelled(const Request& request);
    // The refusal of every request while a transaction is under way.
    static Reply busy(const Request& request);

    // The transaction that approving this money-moving request adds to the
    // batch (invoice 0: the batch numbers it when it is added).
    static BatchEntry entryFor(const Request& request);

    // The receipt and data file texts (CP1251) the answers carry.
    static std::string receiptText(const Request& request);
    static std::string receiptText(const BatchEntry& entry);
    static std::string dataFileText();
    // The status message number `index` (from 1).
    static LeMessage statusMessage(int index);

private:
    Reply transaction(const Request& request);
    Reply moneyMoving(const Request& request);
    Reply lookUp(const Request& request);
    Reply voidTxn(const Request& request);
    Reply cardEnquiry(const Request& request);
    Reply service(const Request& request);
    LeMessage serviceFinal(const Request& request, std::function<void()>& change, bool& withReceipt,
                           bool& known);
    Reply termControl(const Request& request);
    Reply readCard(const Request& request, std::uint32_t answerType);
    Reply fileRequest(const Request& request);
    Reply sendFileBlock(const Request& request);
    Reply withStatuses(const LeMessage& final, const Step* commit = nullptr) const;

    LeMessage finalMessage(std::uint32_t type) const;
    void addTxnFields(LeMessage& message, const BatchEntry& entry) const;
    void addBatchNumber(LeMessage& message, unsigned number) const;

    std::shared_ptr<TerminalBatch> m_batch;
    int m_statusCount = 2;
};

// The final message type that answers a request type (0 when none does).
std::uint32_t finalTypeFor(std::uint32_t requestType);

// True for a request whose approval adds a transaction to the batch.
bool movesMoney(const Request& request);

// A final answer refusing the request with this response code and CP1251
// text (empty when the request has no answer, as a correction).
Reply refusal(const Request& request, std::uint32_t code, const std::string& text);

} // namespace velaemu
