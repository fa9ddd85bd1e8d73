#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One money-moving operation as the journal keeps it: what was asked and the
// state of the terminal's batch just before the request went out. No card
// data: nothing here identifies a card or its holder.
struct GuardedOperation {
    std::uint32_t sequence = 0; // numbers the operations of one journal
    std::uint32_t task = 0;     // the worker task that ran it
    std::uint32_t txnType = 0;  // the transaction type the terminal records
    std::uint32_t amount = 0;
    std::uint32_t addAmount = 0;
    std::uint32_t merchIdx = 0;
    std::uint32_t countBefore = 0; // transactions in the batch before
    std::uint32_t batchNumber = 0; // valid when hasBatchNumber
    bool hasBatchNumber = false;
    // Without a batch number: the invoice of the newest transaction before,
    // which must still be in place afterwards (valid when hasAnchor).
    bool hasAnchor = false;
    std::uint32_t anchorInvoice = 0;
    std::int64_t startedAt = 0; // seconds since the epoch
};

// What the journal says became of an operation.
enum class JournalOutcome : std::uint8_t {
    Answered = 0,  // the final answer came; the result says what happened
    InDoubt = 1,   // ended without its final answer
    Approved = 2,  // resolved from the batch: the money moved
    NotMoved = 3,  // resolved, or refused before it reached the terminal
    Dismissed = 4, // a supervisor ended the doubt without resolving it
};

// An append-only file of checked records: a file tag, then records of a
// 32-bit length, a CRC-32 of the payload and the payload. Each append is
// flushed to the disk (fdatasync) before it returns, so a record that the
// caller saw written survives a crash of the process or the machine. At open
// a torn or damaged tail (a crash in the middle of an append) is cut off:
// it is never read as a record, and later appends start on a clean edge.
// With an empty path the journal lives in memory only.
class OutcomeJournal {
public:
    OutcomeJournal() = default;
    ~OutcomeJournal();
    OutcomeJournal(const OutcomeJournal&) = delete;
    OutcomeJournal& operator=(const OutcomeJournal&) = delete;

    // Opens (creating with mode 0640) and reads the file at path; "" keeps
    // the journal in memory. False when the file cannot be opened, read or is
    // not a journal; nothing is changed then.
    bool open(const std::string& path);
    // Appends and flushes; false when the record could not be made durable
    // (the file is cut back to where it was).
    bool appendBegin(const GuardedOperation& operation);
    bool appendOutcome(std::uint32_t sequence, JournalOutcome outcome);

    // The newest operation and whether its last recorded outcome leaves it
    // open (no outcome, or in doubt).
    bool hasOperation() const { return m_hasLast; }
    const GuardedOperation& lastOperation() const { return m_last; }
    bool isLastOpen() const;

private:
    bool readAll(int fd, std::vector<unsigned char>& content);
    bool replay(const std::vector<unsigned char>& content, std::size_t& validLength);
    void apply(const std::vector<unsigned char>& payload);
    bool append(const std::vector<unsigned char>& payload);

    int m_fd = -1;
    bool m_hasLast = false;
    GuardedOperation m_last;
    bool m_hasOutcome = false;
    JournalOutcome m_lastOutcome = JournalOutcome::Answered;
};

// CRC-32 (the polynomial of zlib and Ethernet) of size bytes.
std::uint32_t journalCrc32(const unsigned char* data, std::size_t size);
