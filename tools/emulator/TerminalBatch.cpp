/*
 * Holds the emulated terminal's batch under one mutex and, once a state path is set, rewrites a
 * text file after every change. The file has a header line, a "batch-number" and a "next-invoice"
 * line, then one "txn" line of ten words per entry; formatBatchState and parseBatchState convert
 * both ways, escaping texts so that each stays one word. add, markVoided and settle call
 * persistLocked while still holding the lock, so the file follows the changes in order. The
 * under-way flag and the omitted flag live only in memory and are never written.
 */
#include "TerminalBatch.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace velaemu {
namespace {

// parseBatchState refuses any text whose first line is not exactly this.
const char kStateHeader[] = "vela-terminal batch 1";

// totals counts any type not listed here as credit.
bool isDebit(unsigned txnType) {
    // Purchase, Completion, PurchaseService, CashAdvance take money from the
    // card; Refund and Deposit put money on it.
    return txnType == 1 || txnType == 15 || txnType == 18 || txnType == 20;
}

// Texts go into the file as one word: '%', blanks, control bytes and bytes
// above 7Eh as %XX, behind a ':' so that an empty text is a word too.
std::string escapeText(const std::string& text) {
    // For example "12 %" is written ":12%20%25", and an empty text is written ":".
    std::string out = ":";
    for (unsigned char c : text) {
        // Comparing as unsigned char puts CP1251 letters at 80h and above, so they are escaped
        // too; %02X writes uppercase digits, the only ones hexDigit accepts.
        if (c <= 0x20 || c >= 0x7F || c == '%') {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Only uppercase digits count, so a lowercase escape makes the whole word refused.
int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Undoes escapeText; false when the ':' is missing or a '%' is not followed by two uppercase hex
// digits.
bool unescapeText(const std::string& word, std::string& text) {
    if (word.empty() || word[0] != ':')
        return false;
    text.clear();
    for (std::size_t i = 1; i < word.size(); ++i) {
        if (word[i] != '%') {
            text += word[i];
            continue;
        }
        // A '%' needs two more characters: in ":AB%4" (size 5, '%' at 3) only one follows, so the
        // word is refused.
        if (word.size() - i < 3)
            return false;
        int high = hexDigit(word[i + 1]), low = hexDigit(word[i + 2]);
        if (high < 0 || low < 0)
            return false;
        text += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

// A decimal number that fits 32 bits, and nothing else.
bool toUnsigned(const std::string& word, unsigned& value) {
    // The digit check also keeps out the signs and blanks strtoull would accept; "9999999999"
    // passes the length test but fails the 0xFFFFFFFF test.
    if (word.empty() || word.size() > 10 || word.find_first_not_of("0123456789") != word.npos)
        return false;
    unsigned long long parsed = std::strtoull(word.c_str(), nullptr, 10);
    if (parsed > 0xFFFFFFFFull)
        return false;
    value = static_cast<unsigned>(parsed);
    return true;
}

// Reads exactly the ten words formatBatchState writes, in its order; voided may only be 0 or 1,
// and a word beyond the tenth refuses the line.
bool parseEntry(std::istringstream& in, BatchEntry& entry) {
    std::string words[10], extra;
    for (std::string& word : words)
        if (!(in >> word))
            return false;
    unsigned voided = 0;
    bool good = toUnsigned(words[0], entry.txnType) && toUnsigned(words[1], entry.amount) &&
                toUnsigned(words[2], entry.addAmount) && toUnsigned(words[3], entry.merchIdx) &&
                toUnsigned(words[4], entry.invoice) && toUnsigned(words[5], voided) &&
                voided <= 1 && unescapeText(words[6], entry.rrn) &&
                unescapeText(words[7], entry.authCode) && unescapeText(words[8], entry.dateTime) &&
                unescapeText(words[9], entry.pan);
    entry.voided = voided == 1;
    return good && !(in >> extra);
}

// One line after the header; false when it is not understood.
bool parseLine(const std::string& line, BatchSnapshot& batch, unsigned& nextInvoice) {
    // A blank line has no key and refuses the whole file; the newline after the last line gives
    // getline no extra empty line.
    std::istringstream in(line);
    std::string key, value, extra;
    if (!(in >> key))
        return false;
    if (key == "txn") {
        BatchEntry entry;
        if (!parseEntry(in, entry))
            return false;
        batch.entries.push_back(entry);
        return true;
    }
    // Key-value lines take exactly one value; a repeated key overwrites the earlier value, and any
    // other key makes the line not understood.
    if (!(in >> value) || (in >> extra))
        return false;
    if (key == "batch-number")
        return toUnsigned(value, batch.batchNumber);
    if (key == "next-invoice")
        return toUnsigned(value, nextInvoice);
    return false;
}

// write may take only part of the text, so it loops; EINTR is retried, while 0 or another error
// gives false with errno left for the caller.
bool writeWhole(int fd, const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += static_cast<std::size_t>(n);
    }
    return true;
}

// "/d/b" gives "/d", "/b" gives "/" and "b" gives ".".
std::string directoryOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Writes text to a temporary file beside path, flushes it to the disk and
// renames it over path, so that a reader finds the old batch or the new one,
// never a part of one.
bool replaceFile(const std::string& path, const std::string& text, std::string& error) {
    // The temporary file sits in the same directory, so the rename stays within one file system;
    // mkstemp fills in the X's inside the string.
    std::string temporary = path + ".XXXXXX";
    int fd = mkstemp(&temporary[0]);
    if (fd < 0) {
        error = "cannot create a file beside " + path + ": " + std::strerror(errno);
        return false;
    }
    bool written = writeWhole(fd, text) && fsync(fd) == 0;
    // close may change errno, so the write or fsync error is kept; when only the rename fails, its
    // own errno is reported.
    int savedErrno = errno;
    ::close(fd);
    if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = "cannot write " + path + ": " + std::strerror(written ? errno : savedErrno);
        // The old file at path is left as it was, and the temporary one is removed.
        unlink(temporary.c_str());
        return false;
    }
    // A failure to open or sync the directory is not reported, since the file is already replaced.
    int directory = open(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
        fsync(directory); // the rename itself reaches the disk
        ::close(directory);
    }
    return true;
}

} // namespace

// For batch 3, next invoice 105 and a purchase of 2500 with invoice 104 and empty texts: "txn 1
// 2500 0 1 104 0 : : : :".
std::string formatBatchState(const BatchSnapshot& batch, unsigned nextInvoice) {
    std::ostringstream out;
    out << kStateHeader << "\n"
        << "batch-number " << batch.batchNumber << "\n"
        << "next-invoice " << nextInvoice << "\n";
    for (const BatchEntry& e : batch.entries)
        out << "txn " << e.txnType << ' ' << e.amount << ' ' << e.addAmount << ' ' << e.merchIdx
            << ' ' << e.invoice << ' ' << (e.voided ? 1 : 0) << ' ' << escapeText(e.rrn) << ' '
            << escapeText(e.authCode) << ' ' << escapeText(e.dateTime) << ' ' << escapeText(e.pan)
            << "\n";
    return out.str();
}

bool parseBatchState(const std::string& text, BatchSnapshot& batch, unsigned& nextInvoice,
                     std::string& error) {
    std::istringstream lines(text);
    std::string line;
    if (!std::getline(lines, line) || line != kStateHeader) {
        error = "not a batch file of vela-terminal";
        return false;
    }
    BatchSnapshot read;
    unsigned readNext = 0;
    for (int number = 2; std::getline(lines, line); ++number) {
        if (!parseLine(line, read, readNext)) {
            error = "line " + std::to_string(number) + " not understood: " + line;
            return false;
        }
    }
    // 0 is what a missing line leaves, so both lines are required, and an explicit 0 is refused as
    // well.
    if (readNext == 0 || read.batchNumber == 0) {
        error = "the batch number or the next invoice number is missing";
        return false;
    }
    batch = read;
    nextInvoice = readNext;
    return true;
}

// The file is read and parsed before the lock is taken. When it does not exist, the current batch
// stays and the file first appears at the next add, void or settlement.
bool TerminalBatch::setStatePath(const std::string& path, std::string& error) {
    BatchSnapshot read;
    unsigned readNext = 0;
    struct stat status {};
    bool exists = stat(path.c_str(), &status) == 0;
    if (!exists && errno != ENOENT) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    if (exists) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        // A file that cannot be opened leaves in failed and reports "cannot be read"; otherwise
        // the parser's reason gets the path in front.
        if (!in || !parseBatchState(content.str(), read, readNext, error)) {
            error = path + ": " + (in ? error : "cannot be read");
            return false;
        }
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (exists) {
        m_batch.batchNumber = read.batchNumber;
        m_batch.entries = read.entries;
        m_nextInvoice = readNext;
    }
    m_statePath = path;
    return true;
}

void TerminalBatch::setReporter(std::function<void(const std::string&)> reporter) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_reporter = std::move(reporter);
}

// Runs with m_mutex held, so the reporter is called under that lock and must not call back into
// this batch. A failed write leaves the change in memory.
void TerminalBatch::persistLocked() {
    if (m_statePath.empty())
        return;
    std::string error;
    if (!replaceFile(m_statePath, formatBatchState(m_batch, m_nextInvoice), error) && m_reporter)
        m_reporter("batch not saved: " + error);
}

BatchSnapshot TerminalBatch::snapshot() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_batch;
}

unsigned TerminalBatch::batchNumber() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_batch.batchNumber;
}

std::size_t TerminalBatch::count() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_batch.entries.size();
}

unsigned TerminalBatch::nextInvoice() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nextInvoice;
}

// With next invoice 101: invoice 0 gets 101 (next 102), 250 is kept (next 251), and a later 120 is
// kept while next stays 251. Past 0xFFFFFFFF numbering restarts at 1, never 0. Duplicate invoices
// are not checked.
unsigned TerminalBatch::add(BatchEntry entry) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (entry.invoice == 0)
        entry.invoice = m_nextInvoice;
    if (entry.invoice >= m_nextInvoice)
        m_nextInvoice = entry.invoice + 1 != 0 ? entry.invoice + 1 : 1;
    m_batch.entries.push_back(entry);
    persistLocked();
    return entry.invoice;
}

// With three entries, order 0 gives position 3 and order 2 gives position 2; order 4, or any order
// on an empty batch, gives false.
bool TerminalBatch::byOrder(unsigned order, BatchEntry& entry, unsigned& position) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::size_t count = m_batch.entries.size();
    if (count == 0 || order > count)
        return false;
    position = order == 0 ? static_cast<unsigned>(count) : order;
    entry = m_batch.entries[position - 1];
    return true;
}

// The first match in the order added wins.
bool TerminalBatch::byInvoice(unsigned invoice, unsigned merchIdx, BatchEntry& entry) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const BatchEntry& candidate : m_batch.entries)
        if (candidate.invoice == invoice && (merchIdx == 0 || candidate.merchIdx == merchIdx)) {
            entry = candidate;
            return true;
        }
    return false;
}

// Only the first entry with this invoice is marked, whatever its merchant; an entry already voided
// still returns true and is saved again.
bool TerminalBatch::markVoided(unsigned invoice) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (BatchEntry& entry : m_batch.entries)
        if (entry.invoice == invoice) {
            entry.voided = true;
            persistLocked();
            return true;
        }
    return false;
}

// A voided entry counts as cancelled whatever its type, and only amount is summed, never
// addAmount.
BatchTotals TerminalBatch::totals(unsigned merchIdx) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    BatchTotals totals;
    for (const BatchEntry& entry : m_batch.entries) {
        if (merchIdx != 0 && entry.merchIdx != merchIdx)
            continue;
        if (entry.voided) {
            ++totals.cancelledNum;
            totals.cancelledAmt += entry.amount;
        } else if (isDebit(entry.txnType)) {
            ++totals.debitNum;
            totals.debitAmt += entry.amount;
        } else {
            ++totals.creditNum;
            totals.creditAmt += entry.amount;
        }
    }
    return totals;
}

// Batch 7 closes as 7 and becomes 8; after 0xFFFFFFFF comes 1, because parseBatchState refuses 0.
// The next invoice number is not reset.
unsigned TerminalBatch::settle() {
    std::lock_guard<std::mutex> lock(m_mutex);
    unsigned closed = m_batch.batchNumber;
    m_batch.entries.clear();
    m_batch.batchNumber = closed + 1 != 0 ? closed + 1 : 1;
    persistLocked();
    return closed;
}

void TerminalBatch::setUnderWay(bool underWay) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_batch.underWay = underWay;
}

bool TerminalBatch::underWay() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_batch.underWay;
}

void TerminalBatch::setBatchNumberOmitted(bool omit) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_batchNumberOmitted = omit;
}

bool TerminalBatch::batchNumberOmitted() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_batchNumberOmitted;
}

} // namespace velaemu
