/*
 * Drives one operation through the library's C interface. setUp initialises the library with its
 * language, logging and journal, and connect opens the link the options name. runOperation calls
 * the given start function, then hands over to pollToEnd, which waits in slices of at most a
 * second, shows status messages and cancels once on time-out. readFields and readReceipt then copy
 * the library's result getters into the Result. tearDown closes the link before uninitialising the
 * library.
 */
#include "Session.h"

#include "velaecr.h"

#include <chrono>
#include <cstdio>
#include <vector>

namespace velaecr_cli {
namespace {

using Clock = std::chrono::steady_clock;

// After a cancel the terminal's own answer is awaited this long at most.
const std::chrono::seconds kCancelGrace(10);

// A negative getter value means no value and becomes an absent field.
Value numberField(int (*read)(), bool money = false) {
    int value = read();
    return value < 0 ? Value::absent() : Value::of(value, money);
}

// The zero-filled buffer has the size the caller names: 2401 for terminal info, 8193 for the
// receipt. A non-zero return gives an absent field.
Value textField(int (*read)(char*), std::size_t size = 257) {
    std::vector<char> buffer(size, '\0');
    if (read(buffer.data()) != 0)
        return Value::absent();
    return Value::of(std::string(buffer.data()));
}

// last keeps the text shown before, so a message is printed only when it changes between polls.
void showStatus(std::string& last) {
    char status[257] = {0};
    if (VELALib_LastStatMsgDescription(status) == 0 && last != status) {
        last = status;
        std::fprintf(stderr, "terminal: %s\n", status);
    }
}

// How long the next wait may last: until the next deadline (the time-out
// before the cancel, then the grace after it), at most a second, so that the
// loop also comes back without news.
unsigned waitSliceMs(Clock::time_point now, Clock::time_point deadline) {
    // With 350 ms left the slice is 350; with 2.5 s left or no deadline it is 1000. A deadline
    // already passed gives 1, so a wait is never zero.
    const auto longest = std::chrono::milliseconds(1000);
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    if (deadline == Clock::time_point::max() || left > longest)
        return static_cast<unsigned>(longest.count());
    return left.count() < 1 ? 1u : static_cast<unsigned>(left.count());
}

// Waits until the operation has ended, showing each status message as it
// comes; cancels once when the time-out has passed. Returns the last result
// (0, 1), or 2 when even the answer to the cancel did not come.
int pollToEnd(const Options& options, bool& cancelled) {
    // The first wait has a zero slice, and state 2 keeps the loop going. The time-out, converted
    // from seconds to the steady clock, triggers one cancel, after which slices run toward the 10
    // s grace instead. If the grace passes with the operation still running, 2 is returned with
    // cancelled set.
    const Clock::time_point start = Clock::now();
    Clock::time_point timeoutAt = Clock::time_point::max();
    if (options.timeoutSeconds > 0)
        timeoutAt = start + std::chrono::duration_cast<Clock::duration>(
                                std::chrono::duration<double>(options.timeoutSeconds));
    Clock::time_point cancelDeadline = Clock::time_point::max();
    std::string lastStatus;
    int state = VELALib_WaitResult(0);
    while (state == 2) {
        if (options.verbose)
            showStatus(lastStatus);
        Clock::time_point now = Clock::now();
        if (!cancelled && now >= timeoutAt) {
            VELALib_Cancel();
            cancelled = true;
            cancelDeadline = now + kCancelGrace;
        }
        if (now >= cancelDeadline)
            return 2;
        state = VELALib_WaitResult(waitSliceMs(now, cancelled ? cancelDeadline : timeoutAt));
    }
    // One more look, so the final status message is not missed.
    if (options.verbose)
        showStatus(lastStatus);
    return state;
}

} // namespace

// --trace overrides --log and --log-level, sending level 3 to /dev/stderr; without either, logging
// is not switched on. A non-empty --journal turns the outcome guard on. Each failure is reported
// and gives kExitFailed.
int setUp(const Options& options) {
    if (VELALib_InitializeVELA() != 0) {
        std::fprintf(stderr, "vela-ecr: the library cannot be initialised\n");
        return kExitFailed;
    }
    VELALib_SetErrorLang(options.language);
    std::string log = options.trace ? "/dev/stderr" : options.logFile;
    int level = options.trace ? 3 : options.logLevel;
    if (!log.empty() && VELALib_useLogging(static_cast<unsigned char>(level), log.c_str()) != 0) {
        std::fprintf(stderr, "vela-ecr: cannot log to %s\n", log.c_str());
        return kExitFailed;
    }
    if (!options.journal.empty() && VELALib_SetOutcomeGuard(options.journal.c_str()) != 0) {
        std::fprintf(stderr, "vela-ecr: cannot use the journal %s\n", options.journal.c_str());
        return kExitFailed;
    }
    return 0;
}

// The code printed is rc negated, so an rc of -5 reads "code 5". A missing description leaves only
// the code.
int connect(const Options& options) {
    int rc = -1;
    std::string where;
    switch (options.transport) {
    case Options::Transport::Tcp:
        rc = VELALib_CommOpenTCP(options.host.c_str(), options.port.c_str());
        where = options.host + ":" + options.port;
        break;
    case Options::Transport::Serial:
        rc = VELALib_CommOpen(options.device.c_str(), options.baud);
        where = options.device;
        break;
    case Options::Transport::Auto:
        rc = VELALib_CommOpenAuto(options.baud);
        where = "any serial device";
        break;
    case Options::Transport::None:
        usageError("no connection given (--tcp, --serial or --auto)");
        return kExitUsage;
    }
    if (rc == 0)
        return 0;
    char why[257] = {0};
    if (VELALib_LastErrorDescription(why) != 0)
        why[0] = '\0';
    std::fprintf(stderr, "vela-ecr: no connection to %s (code %d)%s%s\n", where.c_str(), -rc,
                 why[0] != '\0' ? ": " : "", why);
    return kExitNoConnection;
}

void tearDown() {
    VELALib_CommClose();
    VELALib_UninitializeVELA();
}

// A start that returns non-zero fails at once with error kind 3, and -5 alone maps to
// kExitNoConnection. A cancel wins over the state: even a state 0 after the cancel gives
// "cancelled" and kExitTimedOut. State 2 from pollToEnd only occurs with cancelled set. Otherwise
// a failure reads as "declined" only when the error kind is 4 and the response code is positive.
int runOperation(const Options& options, const std::function<int()>& start, Result& result) {
    int rc = start();
    if (rc != 0) {
        result.outcome = "failed";
        result.errorKind = 3;
        result.description = "the operation was not started (code " + std::to_string(-rc) + ")";
        return rc == -5 ? kExitNoConnection : kExitFailed;
    }
    bool cancelled = false;
    int state = pollToEnd(options, cancelled);
    if (state != 0) {
        // Read first: reading a field clears the error kind.
        result.errorKind = VELALib_LastErrorCode();
        char why[257] = {0};
        if (VELALib_LastErrorDescription(why) == 0)
            result.description = why;
    }
    if (cancelled) {
        result.outcome = "cancelled";
        if (result.description.empty())
            result.description = "timed out and cancelled";
        return kExitTimedOut;
    }
    if (state == 0) {
        result.outcome = "approved";
        return kExitOk;
    }
    int response = VELALib_ResponseCode();
    result.outcome = result.errorKind == 4 && response > 0 ? "declined" : "failed";
    return kExitFailed;
}

// The order of the add calls is the order of the text lines and JSON keys; amounts are marked as
// money.
void readFields(EFieldGroup group, Result& r) {
    auto add = [&r](const char* name, Value value) { r.fields.emplace_back(name, value); };
    switch (group) {
    case EFieldGroup::None:
        break;
    case EFieldGroup::Response:
        add("response_code", numberField(VELALib_ResponseCode));
        break;
    case EFieldGroup::Transaction:
        add("response_code", numberField(VELALib_ResponseCode));
        add("amount", numberField(VELALib_Amount, true));
        add("add_amount", numberField(VELALib_AddAmount, true));
        add("rrn", textField(VELALib_RRN));
        add("auth_code", textField(VELALib_AuthCode));
        add("invoice", numberField(VELALib_InvoiceNum));
        add("card", textField(VELALib_PAN));
        add("expiry", textField(VELALib_ExpDate));
        add("date_time", textField(VELALib_DateTime));
        add("terminal_id", textField(VELALib_TerminalID));
        add("merchant_id", textField(VELALib_MerchantID));
        add("issuer", textField(VELALib_IssueName));
        add("emv_aid", textField(VELALib_emvAID));
        add("batch", numberField(VELALib_TrnBatchNum));
        break;
    case EFieldGroup::Totals:
        add("debit_count", numberField(VELALib_TotalsDebitNum));
        add("debit_amount", numberField(VELALib_TotalsDebitAmt, true));
        add("credit_count", numberField(VELALib_TotalsCreditNum));
        add("credit_amount", numberField(VELALib_TotalsCreditAmt, true));
        add("cancelled_count", numberField(VELALib_TotalsCancelledNum));
        add("cancelled_amount", numberField(VELALib_TotalsCancelledAmt, true));
        break;
    case EFieldGroup::Info:
        add("terminal_id", textField(VELALib_TerminalID));
        add("merchant_id", textField(VELALib_MerchantID));
        add("terminal_info", textField(VELALib_TerminalInfo, 2401));
        break;
    case EFieldGroup::TxnCount:
        add("txn_count", numberField(VELALib_TxnNum));
        break;
    }
}

// The field is marked present even when reading fails, so JSON then shows "receipt":null.
void readReceipt(Result& result) {
    result.hasReceiptField = true;
    Value receipt = textField(VELALib_Receipt, 8193);
    result.receipt = receipt.text;
}

} // namespace velaecr_cli
