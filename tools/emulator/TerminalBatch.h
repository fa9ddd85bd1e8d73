#pragma once

// The emulated terminal's batch: the approved money-moving transactions since
// the last settlement, the batch number and the next invoice number. It is
// the truth that the look-ups, the totals and the settlement answer from, and
// the truth a test compares the cash register's view with. Optionally kept in
// a file across restarts.
//
// Every member may be called from any thread.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace velaemu {

struct BatchEntry {
    unsigned txnType = 0;
    unsigned amount = 0;
    unsigned addAmount = 0;
    unsigned merchIdx = 0;
    unsigned invoice = 0;
    std::string rrn;
    std::string authCode;
    std::string dateTime; // YYMMDDhhmmss, local time of the terminal
    std::string pan;      // masked, as the answers carry it
    bool voided = false;
};

struct BatchSnapshot {
    unsigned batchNumber = 1;
    std::vector<BatchEntry> entries;
    // A transaction is still being finished after the link was lost.
    bool underWay = false;
};

// Counts and amounts of a batch, or of one merchant's part of it.
struct BatchTotals {
    unsigned debitNum = 0, debitAmt = 0;
    unsigned creditNum = 0, creditAmt = 0;
    unsigned cancelledNum = 0, cancelledAmt = 0;
};

class TerminalBatch {
public:
    // Reads the batch from path when the file exists and keeps writing it
    // there after each change (a temporary file renamed over it). False, with
    // the reason in error, when the file exists but cannot be read or is not
    // a batch; the batch and the path stay as they were then.
    bool setStatePath(const std::string& path, std::string& error);
    // Receives a line when the state file cannot be written.
    void setReporter(std::function<void(const std::string&)> reporter);

    BatchSnapshot snapshot() const;
    unsigned batchNumber() const;
    std::size_t count() const;
    // The invoice number the next added transaction receives.
    unsigned nextInvoice() const;

    // Adds an approved transaction. An invoice of 0 takes the next number;
    // any other is kept, and numbering goes on after it. Returns the invoice.
    unsigned add(BatchEntry entry);
    // The n-th transaction (1 = the oldest, 0 = the newest); false when the
    // batch holds no such transaction.
    bool byOrder(unsigned order, BatchEntry& entry, unsigned& position) const;
    // The transaction with this invoice (and this merchant, when merchIdx is
    // not 0).
    bool byInvoice(unsigned invoice, unsigned merchIdx, BatchEntry& entry) const;
    // Marks the transaction with this invoice voided; false when it is not in
    // the batch.
    bool markVoided(unsigned invoice);
    // All transactions (merchIdx 0) or one merchant's.
    BatchTotals totals(unsigned merchIdx) const;
    // Empties the batch and raises its number; returns the number closed.
    unsigned settle();

    void setUnderWay(bool underWay);
    bool underWay() const;
    void setBatchNumberOmitted(bool omit);
    bool batchNumberOmitted() const;

private:
    void persistLocked();

    mutable std::mutex m_mutex;
    BatchSnapshot m_batch;
    unsigned m_nextInvoice = 101;
    bool m_batchNumberOmitted = false;
    std::string m_statePath;
    std::function<void(const std::string&)> m_reporter;
};

// The state file's text for a batch, and back. parseBatchState gives false,
// with the reason, for text that is not a whole batch.
std::string formatBatchState(const BatchSnapshot& batch, unsigned nextInvoice);
bool parseBatchState(const std::string& text, BatchSnapshot& batch, unsigned& nextInvoice,
                     std::string& error);

} // namespace velaemu
