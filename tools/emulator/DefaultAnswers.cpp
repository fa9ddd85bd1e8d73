/*
 * Builds the emulated terminal's answers. answer() sends each parsed Request, by its message type,
 * to a handler that returns a Reply: a sequence of Steps made of status messages, at most one
 * commit step, and then one or more final frames. The handlers only read the shared TerminalBatch.
 * Each change to the batch is wrapped in a commit step whose closure holds its own shared_ptr to
 * the batch, so the batch changes only when that step runs and not while the reply is built.
 * Refusals, cancellations and busy answers all go through refusal(), which uses finalTypeFor() to
 * pick the answer's message type.
 */
#include "DefaultAnswers.h"

#include "TerminalTags.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>

namespace velaemu {
namespace {
// CP1251 texts.
const char* const kApproved = "\xD1\xD5\xC2\xC0\xCB\xC5\xCD\xCE";            // approved
const char* const kCancelled = "\xD1\xCA\xC0\xD1\xCE\xC2\xC0\xCD\xCE";       // cancelled
const char* const kUnsupported = "\xCD\xE5 \xEF\xB3\xE4\xF2\xF0\xE8\xEC\xF3" // not supported
                                 "\xBA\xF2\xFC\xF1\xFF";
const char* const kNotInBatch = "\xD2\xF0\xE0\xED\xE7\xE0\xEA\xF6\xB3\xFE " // not found
                                "\xED\xE5 \xE7\xED\xE0\xE9\xE4\xE5\xED\xEE";
const char* const kAlreadyVoided = "\xD2\xF0\xE0\xED\xE7\xE0\xEA\xF6\xB3\xFE " // voided
                                   "\xE2\xE6\xE5 \xF1\xEA\xE0\xF1\xEE\xE2\xE0\xED\xEE";
const char* const kBusy = "\xD2\xE5\xF0\xEC\xB3\xED\xE0\xEB " // terminal busy
                          "\xE7\xE0\xE9\xED\xFF\xF2\xE8\xE9";
// statusMessage() steps through these texts in order, starting again after the last, so the count
// of entries sets how the index wraps.
const char* const kStatusTexts[] = {
    ("\xC2\xF1\xF2\xE0\xE2\xF2\xE5 \xE0\xE1\xEE \xEF\xB3\xE4\xED\xE5\xF1\xB3\xF2\xFC "
     "\xEA\xE0\xF0\xF2\xEA\xF3"),                                      // present the card
    "\xC2\xE2\xE5\xE4\xB3\xF2\xFC PIN",                                // enter the PIN
    "\xC7'\xBA\xE4\xED\xE0\xED\xED\xFF \xE7 \xE1\xE0\xED\xEA\xEE\xEC", // connecting to the bank
};
// Written into AddResult of every refusal, next to the refusal's own response code and text.
const std::uint32_t kRefusedAddResult = 2;
// TrnStatus values: an entry marked voided reports kVoidedStatus, and any other entry or card
// enquiry reports kDoneStatus.
const std::uint32_t kVoidedStatus = 2, kDoneStatus = 1;
const char* const kMaskedPan = "516875******1234";
const char* const kDefaultRrn = "123456789012";
const char* const kDefaultAuthCode = "A1B2C3";

// The DataKind values that fileRequest() accepts; any other kind is refused as unsupported.
const std::uint32_t kReceiptKind = 1;
const std::uint32_t kDataFileKind = 3;
// Every file answer is split into exactly this many FileResponse frames, even when the text is too
// short to fill them all.
const std::uint32_t kFileParts = 3;

std::string decimal(std::uint32_t value) {
    return std::to_string(value);
}

// Splits text into `parts` nearly equal pieces.
std::vector<std::string> splitText(const std::string& text, std::uint32_t parts) {
    std::vector<std::string> pieces;
    // step is the ceiling of size / parts. For example, 10 bytes in 3 parts gives step 4 and
    // pieces of 4, 4 and 2 bytes. An empty text gives step 0 and three empty pieces.
    std::size_t step = (text.size() + parts - 1) / parts;
    for (std::uint32_t i = 0; i < parts; ++i) {
        // Clamping start to the size keeps substr from throwing when step * i passes the end of a
        // short text. For example, 2 bytes in 3 parts gives pieces "a", "b" and "".
        std::size_t start = std::min(text.size(), i * step);
        pieces.push_back(text.substr(start, step));
    }
    return pieces;
}
} // namespace

// Returns 0 for any request type with no final answer. refusal() then falls back to the request
// type + 1, and cancelled() sends nothing. The two card reads cross over: ReadCardRequest gets
// ReadCardResponseEx, and ReadBankCardRequest gets ReadCardResponse.
std::uint32_t finalTypeFor(std::uint32_t requestType) {
    switch (requestType) {
    case msg::TxnRequest:
        return msg::TxnResponse;
    case msg::ServiceRequest:
        return msg::ServiceResponse;
    case msg::ConfirmRequest:
        return msg::ConfirmResponse;
    case msg::ReadCardRequest:
        return msg::ReadCardResponseEx;
    case msg::ReadBankCardRequest:
        return msg::ReadCardResponse;
    case msg::PingRequest:
        return msg::PingResponse;
    case msg::FileRequest:
        return msg::FileResponse;
    case msg::TermCtrlRequest:
        return msg::TermCtrlResponse;
    case msg::SendFileRequest:
        return msg::SendFileResponse;
    default:
        return 0;
    }
}

// Only a transaction request of one of these six types counts as moving money. Any other
// transaction type that reaches transaction()'s default case is answered as a card enquiry.
bool movesMoney(const Request& request) {
    if (request.msgType() != msg::TxnRequest)
        return false;
    switch (request.number(tag::TxnType)) {
    case txn::Purchase:
    case txn::PurchaseService:
    case txn::Refund:
    case txn::Completion:
    case txn::CashAdvance:
    case txn::Deposit:
        return true;
    default:
        return false;
    }
}

// A refusal is a single final frame with no status messages and no commit, so the batch never
// changes. For a request type without a mapping, such as an unknown type 50, the answer carries
// type 51.
Reply refusal(const Request& request, std::uint32_t code, const std::string& text) {
    if (request.msgType() == msg::TxnRequest && request.number(tag::TxnType) == txn::Correction)
        return Reply(); // the cash register awaits no answer to a correction
    std::uint32_t type = finalTypeFor(request.msgType());
    LeMessage final = LeMessage()
                          .num(tag::MsgType, type != 0 ? type : request.msgType() + 1)
                          .num(tag::ResponseCode, code)
                          .text(tag::ResponseText, text)
                          .num(tag::AddResult, kRefusedAddResult);
    return Reply{Step::frame(final)};
}

// Gives this answer set a batch of its own.
DefaultAnswers::DefaultAnswers() : m_batch(std::make_shared<TerminalBatch>()) {}

// Lets the caller pass in a batch, so that several answer sets can act on one and the same batch.
DefaultAnswers::DefaultAnswers(std::shared_ptr<TerminalBatch> batch) : m_batch(std::move(batch)) {}

LeMessage DefaultAnswers::statusMessage(int index) {
    int count = static_cast<int>(sizeof kStatusTexts / sizeof kStatusTexts[0]);
    // The index is 1-based: 1 picks the first text, 3 the third and 4 the first again. In C++,
    // index 0 gives (0 - 1) % 3 == -1, which the clamp below turns into 0. StatMsgCode always
    // carries the unwrapped index.
    int slot = (index - 1) % count;
    return LeMessage()
        .num(tag::MsgType, msg::Status)
        .num(tag::StatMsgCode, static_cast<std::uint32_t>(index))
        .text(tag::StatMsgText, kStatusTexts[slot < 0 ? 0 : slot]);
}

namespace {
std::string receiptOf(std::uint32_t txnType, std::uint32_t amount, const std::string& pan,
                      const std::string& authCode, const std::string& rrn, bool voided) {
    std::string title = "\xCE\xCF\xCB\xC0\xD2\xC0"; // payment
    // Refund is the only type that gets its own title; every other type, void included, keeps the
    // default title.
    if (txnType == txn::Refund)
        title = "\xCF\xCE\xC2\xC5\xD0\xCD\xC5\xCD\xCD\xDF"; // refund
    return std::string("\xD2\xCE\xC2 \"\xC2\xB3\xF0\xF2\xF3\xE0\xEB\xFC\xED\xE8\xE9 "
                       "\xF2\xE5\xF0\xEC\xB3\xED\xE0\xEB\"\n") + // company name
           "\xEC. \xCA\xE8\xBF\xE2, \xE2\xF3\xEB. \xD5\xF0\xE5\xF9\xE0\xF2\xE8\xEA, 1\n" + // address
           "TERMINAL VT000001\n" +
           title + "\n" + "\xD1\xD3\xCC\xC0: " + decimal(amount / 100) + "." + // amount
           (amount % 100 < 10 ? "0" : "") + decimal(amount % 100) + " UAH\n" + "MASTERCARD " + pan +
           "\n" + "\xCA\xCE\xC4 \xC0\xC2\xD2. " + authCode + "\n" + // auth
           "RRN " + rrn + "\n" + (voided ? kCancelled : kApproved) + "\n" +
           "\xC4\xDF\xCA\xD3\xAA\xCC\xCE!\n"; // thanks
}

// YYMMDDhhmmss of the terminal's local time.
std::string nowText() {
    // Two-digit year from tm_year % 100, and tm_mon + 1 because struct tm counts months from 0.
    // localtime_r fills a local struct instead of shared static storage.
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[80];
    std::snprintf(text, sizeof text, "%02d%02d%02d%02d%02d%02d", local.tm_year % 100,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

// Tags 10, 9, 8, 11, 12, 13 from YYMMDDhhmmss (a text of another form: zeros).
void addDateTime(LeMessage& message, const std::string& dateTime) {
    const std::uint32_t tags[] = {tag::DateYear, tag::DateMonth,  tag::DateDay,
                                  tag::TimeHour, tag::TimeMinute, tag::TimeSecond};
    // stoul is only reached when the text is exactly twelve digits. For example, "240131235959"
    // gives 24, 1, 31, 23, 59, 59 in the order of tags. An empty or malformed text sets all six
    // tags to 0.
    bool digits =
        dateTime.size() == 12 && dateTime.find_first_not_of("0123456789") == std::string::npos;
    for (std::size_t i = 0; i < 6; ++i)
        message.num(tags[i],
                    digits ? static_cast<std::uint32_t>(std::stoul(dateTime.substr(2 * i, 2))) : 0);
}

// Every card that any answer reports carries these same fixed holder, expiry, issuer and entry
// fields; only the PAN differs from call to call.
void addCard(LeMessage& message, const std::string& pan) {
    message.text(tag::PAN, pan)
        .text(tag::CardHolder, "IVANENKO/PETRO")
        .num(tag::ExpYear, 28)
        .num(tag::ExpMonth, 7)
        .text(tag::IssuerName, "MASTERCARD")
        .text(tag::EmvAID, "A0000000041010")
        .num(tag::EntryMode, 7)
        .text(tag::PanHash, "9F86D081884C7D659A2FEAA0C55AD015");
}

// Copies the six debit, credit and cancelled counters unchanged from totals, as the batch computed
// them.
void addTotals(LeMessage& message, const BatchTotals& totals) {
    message.num(tag::DebitNum, totals.debitNum)
        .num(tag::DebitAmt, totals.debitAmt)
        .num(tag::CreditNum, totals.creditNum)
        .num(tag::CreditAmt, totals.creditAmt)
        .num(tag::CancelledNum, totals.cancelledNum)
        .num(tag::CancelledAmt, totals.cancelledAmt);
}
} // namespace

// Receipt for a request that has no batch entry: fixed PAN, auth code and RRN, never voided, and
// an amount of 1000 when the request has none.
std::string DefaultAnswers::receiptText(const Request& request) {
    return receiptOf(request.number(tag::TxnType), request.number(tag::Amount, 1000), kMaskedPan,
                     kDefaultAuthCode, kDefaultRrn, false);
}

// Receipt for a stored entry, so a look-up or void reprints the values that were recorded at
// approval.
std::string DefaultAnswers::receiptText(const BatchEntry& entry) {
    return receiptOf(entry.txnType, entry.amount, entry.pan, entry.authCode, entry.rrn,
                     entry.voided);
}

// Forty numbered lines of the same layout, 1 to 40, so a data file is long enough to fill all
// kFileParts pieces.
std::string DefaultAnswers::dataFileText() {
    std::string text;
    for (int line = 1; line <= 40; ++line)
        text += "DATA;" + decimal(line) + ";\xC4\xE0\xED\xB3;0123456789ABCDEF\n";
    return text;
}

// The invoice is left unset here; moneyMoving() takes it from nextInvoice(). The RRN echoes the
// request's when present, and the date and time are taken now.
BatchEntry DefaultAnswers::entryFor(const Request& request) {
    BatchEntry entry;
    entry.txnType = request.number(tag::TxnType);
    entry.amount = request.number(tag::Amount, 0);
    entry.addAmount = request.number(tag::AddAmount, 0);
    entry.merchIdx = request.number(tag::MerchIdx, 0);
    entry.rrn = request.has(tag::RRN) ? request.text(tag::RRN) : kDefaultRrn;
    entry.authCode = kDefaultAuthCode;
    entry.dateTime = nowText();
    entry.pan = kMaskedPan;
    return entry;
}

// Base of every approval: response code 0 and fixed terminal and merchant IDs. Handlers add their
// fields onto this.
LeMessage DefaultAnswers::finalMessage(std::uint32_t type) const {
    return LeMessage()
        .num(tag::MsgType, type)
        .num(tag::ResponseCode, 0)
        .text(tag::ResponseText, kApproved)
        .text(tag::TerminalID, "VT000001")
        .text(tag::MerchantID, "M00000000001");
}

// The batch decides whether TrnBatchNum appears at all; when omitted, no tag is written, not even
// a zero.
void DefaultAnswers::addBatchNumber(LeMessage& message, unsigned number) const {
    if (!m_batch->batchNumberOmitted())
        message.num(tag::TrnBatchNum, number);
}

// The fields of a transaction of the batch, as its approval and the look-ups
// carry them.
void DefaultAnswers::addTxnFields(LeMessage& message, const BatchEntry& entry) const {
    message.num(tag::ResultTxnType, entry.txnType);
    addCard(message, entry.pan);
    addDateTime(message, entry.dateTime);
    message.num(tag::Amount, entry.amount)
        .num(tag::AddAmount, entry.addAmount)
        .num(tag::InvoiceNum, entry.invoice)
        .text(tag::RRN, entry.rrn)
        .text(tag::AuthCode, entry.authCode)
        .num(tag::FlagAcquirer, 1)
        .num(tag::SignVerif, 0)
        .num(tag::TrnStatus, entry.voided ? kVoidedStatus : kDoneStatus)
        .text(tag::Currency, "UAH")
        .text(tag::CurrCode, "980");
    addBatchNumber(message, m_batch->batchNumber());
    message.text(tag::RNK, "RNK0001").num(tag::SlipPrinted, 1);
}

// Steps come in this order: status messages 1 to m_statusCount, then the commit if one is given,
// then the final frame. With m_statusCount 0, the reply has only the commit and the frame.
Reply DefaultAnswers::withStatuses(const LeMessage& final, const Step* commit) const {
    Reply reply;
    for (int i = 1; i <= m_statusCount; ++i)
        reply.push_back(Step::status(statusMessage(i)));
    if (commit != nullptr)
        reply.push_back(*commit);
    reply.push_back(Step::frame(final));
    return reply;
}

Reply DefaultAnswers::answer(const Request& request) {
    // A request that failed to parse gets an empty reply, with no refusal frame.
    if (!request.wellFormed)
        return Reply();
    switch (request.msgType()) {
    case msg::TxnRequest:
        return transaction(request);
    case msg::ServiceRequest:
        return service(request);
    case msg::TermCtrlRequest:
        return termControl(request);
    case msg::ReadCardRequest:
        return readCard(request, msg::ReadCardResponseEx);
    case msg::ReadBankCardRequest:
        return readCard(request, msg::ReadCardResponse);
    case msg::FileRequest:
        return fileRequest(request);
    case msg::SendFileRequest:
        return sendFileBlock(request);
    case msg::PingRequest:
    case msg::ConfirmRequest:
        // Ping and confirm are answered with a bare approval of their mapped type, without
        // statuses or batch access.
        return Reply{Step::frame(finalMessage(finalTypeFor(request.msgType())))};
    default:
        return refusal(request, kUnsupportedCode, kUnsupported);
    }
}

Reply DefaultAnswers::transaction(const Request& request) {
    switch (request.number(tag::TxnType)) {
    case txn::Correction:
        // The reply is empty; refusal() also returns nothing for a correction.
        return Reply(); // the running purchase answers for it
    case txn::ByOrder:
    case txn::ByInvoice:
        return lookUp(request);
    case txn::Void:
        return voidTxn(request);
    default:
        return movesMoney(request) ? moneyMoving(request) : cardEnquiry(request);
    }
}

// An approval: the status messages, the transaction entering the batch, then
// the final answer with the fields the batch keeps.
Reply DefaultAnswers::moneyMoving(const Request& request) {
    // The entry is built and given the next invoice now, but it enters the batch only when the
    // commit step below runs.
    BatchEntry entry = entryFor(request);
    entry.invoice = m_batch->nextInvoice();
    LeMessage final = finalMessage(msg::TxnResponse);
    addTxnFields(final, entry);
    // The entry is not in the batch yet, so its number is predicted as the current count + 1.
    final.num(tag::TxnNum, static_cast<std::uint32_t>(m_batch->count() + 1));
    if (request.has(tag::CurrCode))
        final.text(tag::CurrCode, request.text(tag::CurrCode));
    if (entry.txnType == txn::Completion) {
        // The completion names the pre-authorisation by its invoice; its own
        // invoice comes in a tag of its own.
        std::uint32_t preAuth = request.number(tag::InvoiceNum, 0);
        final.num(tag::InvoiceNum, preAuth != 0 ? preAuth : entry.invoice)
            .num(tag::CompletionInvoiceNum, entry.invoice);
    }
    if (entry.txnType == txn::PurchaseService)
        final.text(tag::AddData, request.text(61));
    // A file tag completes the receiving message, so it goes last.
    final.filePart(tag::Receipt, 1, 1, receiptText(entry));
    std::shared_ptr<TerminalBatch> batch = m_batch;
    // Both the batch pointer and the entry are captured by value, so the commit stays valid after
    // this call and after the request is gone.
    Step commit = Step::commitOf([batch, entry] { batch->add(entry); }, true);
    return withStatuses(final, &commit);
}

Reply DefaultAnswers::lookUp(const Request& request) {
    BatchEntry entry;
    unsigned position = 0;
    bool byOrder = request.number(tag::TxnType) == txn::ByOrder;
    // Only byOrder fills position, which is echoed back as OrderNum. The invoice look-up also
    // matches on MerchIdx, with 0 when the request omits it.
    bool found = byOrder ? m_batch->byOrder(request.number(tag::OrderNum, 0), entry, position)
                         : m_batch->byInvoice(request.number(tag::InvoiceNum, 0),
                                              request.number(tag::MerchIdx, 0), entry);
    if (!found)
        return refusal(request, kNotInBatchCode, kNotInBatch);
    LeMessage final = finalMessage(msg::TxnResponse);
    addTxnFields(final, entry);
    final.num(tag::MerchIdx, entry.merchIdx);
    if (byOrder)
        final.num(tag::OrderNum, position);
    // A look-up never changes the batch, so it has no commit. A receipt is added only when
    // ReceiptFlag is exactly 1.
    if (request.number(tag::ReceiptFlag) == 1)
        final.filePart(tag::Receipt, 1, 1, receiptText(entry));
    return Reply{Step::frame(final)};
}

Reply DefaultAnswers::voidTxn(const Request& request) {
    BatchEntry entry;
    // Refused when no entry matches the invoice and merchant index, and also when the entry is
    // already voided. A second void of the same invoice is refused only after the first void's
    // commit has run.
    if (!m_batch->byInvoice(request.number(tag::InvoiceNum, 0), request.number(tag::MerchIdx, 0),
                            entry))
        return refusal(request, kNotInBatchCode, kNotInBatch);
    if (entry.voided)
        return refusal(request, kAlreadyVoidedCode, kAlreadyVoided);
    // Only the local copy is marked, so the answer and receipt show the void. The batch itself is
    // marked by the commit step, keyed by the invoice.
    entry.voided = true;
    LeMessage final = finalMessage(msg::TxnResponse);
    addTxnFields(final, entry);
    final.num(tag::ResultTxnType, txn::Void).filePart(tag::Receipt, 1, 1, receiptText(entry));
    std::shared_ptr<TerminalBatch> batch = m_batch;
    unsigned invoice = entry.invoice;
    Step commit = Step::commitOf([batch, invoice] { batch->markVoided(invoice); }, false);
    return withStatuses(final, &commit);
}

// Balance and card identification: the card's data, nothing for the batch.
Reply DefaultAnswers::cardEnquiry(const Request& request) {
    std::uint32_t type = request.number(tag::TxnType);
    LeMessage final = finalMessage(msg::TxnResponse);
    final.num(tag::ResultTxnType, type);
    addCard(final, kMaskedPan);
    addDateTime(final, nowText());
    final.num(tag::Amount, type == txn::Balance ? 2534567 : request.number(tag::Amount, 1000))
        .num(tag::AddAmount, request.number(tag::AddAmount, 0))
        .text(tag::RRN, kDefaultRrn)
        .text(tag::AuthCode, kDefaultAuthCode)
        .num(tag::FlagAcquirer, 1)
        .num(tag::SignVerif, 0)
        .num(tag::TrnStatus, kDoneStatus)
        .text(tag::Currency, "UAH")
        .text(tag::CurrCode, request.has(tag::CurrCode) ? request.text(tag::CurrCode) : "980")
        .text(tag::RNK, "RNK0001")
        .num(tag::SlipPrinted, 1);
    // A balance request with IdentifyCard set to 1 is answered without a receipt; every other
    // enquiry gets one.
    bool identifyOnly = type == txn::Balance && request.number(tag::IdentifyCard) == 1;
    if (!identifyOnly)
        final.filePart(tag::Receipt, 1, 1, receiptText(request));
    return withStatuses(final);
}

// The final answer of a service request; change receives the batch change it
// makes (a settlement), known is false for an operation the terminal lacks.
LeMessage DefaultAnswers::serviceFinal(const Request& request, std::function<void()>& change,
                                       bool& withReceipt, bool& known) {
    LeMessage final = finalMessage(msg::ServiceResponse);
    std::shared_ptr<TerminalBatch> batch = m_batch;
    switch (request.number(tag::ServiceOp)) {
    case service::Settlement:
        addTotals(final, m_batch->totals(0));
        addBatchNumber(final, m_batch->batchNumber());
        change = [batch] { batch->settle(); };
        withReceipt = true;
        break;
    case service::BatchTotals:
        addTotals(final, m_batch->totals(request.number(tag::MerchIdx, 0)));
        addBatchNumber(final, m_batch->batchNumber());
        withReceipt = request.number(tag::ReceiptFlag) == 1;
        break;
    case service::TxnNum:
        final.num(tag::TxnNum, static_cast<std::uint32_t>(m_batch->count()));
        addBatchNumber(final, m_batch->batchNumber());
        break;
    case service::CheckConnection:
    case service::SelectApp:
    case service::CloseApp:
        break;
    case service::LastSettleCopy:
    case service::BatchJournal:
        withReceipt = true;
        break;
    case service::POSGetInfo:
        final.text(tag::TerminalInfo, "MODEL=VT-1;SERIAL=00000001;APP=1.5.20;"
                                      "\xC1\xC0\xCD\xCA=DEMO"); // bank
        break;
    case service::POSExTransaction:
        final.text(tag::AddData, "EXT;OK").text(tag::ECRDataTM, "TM000001");
        break;
    case service::StartScenario:
        final
            .text(tag::ScenarioData,
                  "SCENARIO=" + decimal(request.number(74)) + ";" + request.text(tag::TerminalInfo))
            .num(tag::Amount, 1000)
            .text(tag::RRN, kDefaultRrn)
            .text(tag::AuthCode, kDefaultAuthCode)
            .text(tag::DiscountName, "\xC7\xCD\xC8\xC6\xCA\xC0 5%") // discount
            .num(tag::DiscountAttribute, 5);
        addCard(final, kMaskedPan);
        addDateTime(final, nowText());
        withReceipt = true;
        break;
    default:
        known = false;
    }
    return final;
}

// The reply holds at most one status message, always number 3, and only when m_statusCount > 0 and
// the operation is not one of the quick four. After it come the settlement's commit, when there is
// one, and then the final frame.
Reply DefaultAnswers::service(const Request& request) {
    std::function<void()> change;
    bool withReceipt = false, known = true;
    LeMessage final = serviceFinal(request, change, withReceipt, known);
    if (!known)
        return refusal(request, kUnsupportedCode, kUnsupported);
    // The receipt here is built from the request with fixed card values, even for a settlement or
    // a journal.
    if (withReceipt)
        final.filePart(tag::Receipt, 1, 1, receiptText(request));
    std::uint32_t op = request.number(tag::ServiceOp);
    bool quick = op == service::TxnNum || op == service::POSGetInfo || op == service::SelectApp ||
                 op == service::CloseApp;
    Reply reply;
    if (!quick && m_statusCount > 0)
        reply.push_back(Step::status(statusMessage(3)));
    if (change)
        reply.push_back(Step::commitOf(change, false));
    reply.push_back(Step::frame(final));
    return reply;
}

// Unknown commands are refused. The rest get a single approval frame; ReadKey reports the
// character code of '1', which is 49.
Reply DefaultAnswers::termControl(const Request& request) {
    LeMessage final = finalMessage(msg::TermCtrlResponse);
    switch (request.number(tag::TermCmd)) {
    case termcmd::DisplayText:
    case termcmd::SetControlMode:
        break;
    case termcmd::ReadKey:
        final.num(tag::Key, '1');
        break;
    case termcmd::ExchangeStatuses:
        final.num(tag::Status, 1);
        break;
    default:
        return refusal(request, kUnsupportedCode, kUnsupported);
    }
    return Reply{Step::frame(final)};
}

// The request's fields are not read; every card read returns the same fixed card and track data,
// preceded by status 1 when statuses are enabled.
Reply DefaultAnswers::readCard(const Request&, std::uint32_t answerType) {
    LeMessage final = finalMessage(answerType);
    addCard(final, kMaskedPan);
    final.text(tag::Track3, "9912345678901234567=0000")
        .text(tag::ExtraCardData, "LOYALTY=0001234567")
        .text(tag::CryptedData, "ENC:3F2A9C01D4");
    Reply reply;
    if (m_statusCount > 0)
        reply.push_back(Step::status(statusMessage(1)));
    reply.push_back(Step::frame(final));
    return reply;
}

// There is no commit, so the batch is never changed. Each of the three frames is a full
// FileResponse carrying part n of kFileParts.
Reply DefaultAnswers::fileRequest(const Request& request) {
    std::uint32_t kind = request.number(tag::DataKind);
    if (kind != kReceiptKind && kind != kDataFileKind)
        return refusal(request, kUnsupportedCode, kUnsupported);
    std::uint32_t fileTag = kind == kReceiptKind ? tag::Receipt : tag::DataFile;
    std::string content = kind == kReceiptKind ? receiptText(request) : dataFileText();
    Reply reply;
    if (m_statusCount > 0)
        reply.push_back(Step::status(statusMessage(3)));
    std::vector<std::string> pieces = splitText(content, kFileParts);
    for (std::uint32_t part = 1; part <= kFileParts; ++part) {
        LeMessage message = finalMessage(msg::FileResponse);
        message.filePart(fileTag, part, kFileParts, pieces[part - 1]);
        reply.push_back(Step::frame(message));
    }
    return reply;
}

Reply DefaultAnswers::sendFileBlock(const Request& request) {
    // The block must start with two big-endian 32-bit numbers: this block's number, then the block
    // count. Anything shorter than 8 bytes, or a missing FileData, is refused.
    const Bytes* block = request.value(tag::FileData);
    if (block == nullptr || block->size() < 8)
        return refusal(request, kUnsupportedCode, kUnsupported);
    std::uint32_t number = be32(block->data());
    std::uint32_t count = be32(block->data() + 4);
    // For example, block 2 of 3 gets no frame, and block 3 of 3 gets the final answer. A number
    // above the count is also answered as the last block.
    if (number < count)
        return Reply(); // more blocks follow; the frame's ACK is the answer
    return Reply{Step::frame(finalMessage(msg::SendFileResponse))};
}

// A request type without a final answer type gets nothing; any other gets a cancellation refusal.
// A correction gets nothing either, through refusal().
Reply DefaultAnswers::cancelled(const Request& request) {
    if (finalTypeFor(request.msgType()) == 0)
        return Reply();
    return refusal(request, kCancelledCode, kCancelled);
}

// A busy answer is a refusal with the busy code and text, made without checking the request type,
// so a correction is the only case that gets no frame.
Reply DefaultAnswers::busy(const Request& request) {
    return refusal(request, kBusyCode, kBusy);
}

} // namespace velaemu
