/*
 * Turns command-line words into a plan and runs it against the terminal through the VELALib
 * library. runCommand first sends the offline decode and list-ports commands to their own
 * handlers, then lets the planners build a Plan. After that it sets up and connects, runs the
 * plan's start through runOperation, reads the requested fields and receipt, runs any after step,
 * reports, and tears down. When a journal is given, commands that move money are checked against
 * the library's outcome state, and resolve takes its own path through runResolve. Every path that
 * calls setUp ends in tearDown.
 */
#include "Commands.h"

#include "Session.h"
#include "velaecr.h"

#include <cstdio>
#include <functional>
#include <string>

namespace velaecr_cli {
namespace {

// What a command does once connected: the operation it starts (null: none),
// the fields it reads, and whether it reads a receipt.
struct Plan {
    std::function<int()> start;
    EFieldGroup fields = EFieldGroup::None;
    bool receipt = false;
    std::function<int(Result&)> after; // optional: extra work after success
    bool movesMoney = false;           // guarded when a journal is given
    bool resolves = false;             // the resolve command
};

bool amountArgument(const Options& o, std::size_t index, unsigned& amount) {
    long long minor = o.minor;
    if (o.words.size() > index && (minor >= 0 || !parseAmount(o.words[index], minor)))
        return false;
    if (minor < 0 || o.words.size() > index + 1)
        return false;
    amount = static_cast<unsigned>(minor);
    return true;
}

// The words must end right after index, and the number must parse within the limit passed to
// parseNumber, so it fits in an unsigned.
bool numberArgument(const Options& o, std::size_t index, unsigned& value) {
    long long number = 0;
    if (o.words.size() != index + 1 || !parseNumber(o.words[index], 2147483647, number))
        return false;
    value = static_cast<unsigned>(number);
    return true;
}

// The data file is copied into a 204800-byte buffer and the length the library reports is written
// to path. A failing fclose also counts as not written, since fclose flushes what fwrite buffered.
int writeDataFile(const std::string& path, Result& result) {
    std::vector<char> data(204800);
    int length = 0;
    if (VELALib_DataFileBinary(data.data(), &length) != 0) {
        result.outcome = "failed";
        result.description = "the terminal sent no data file";
        return kExitFailed;
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    bool written = file != nullptr && std::fwrite(data.data(), 1, static_cast<std::size_t>(length),
                                                  file) == static_cast<std::size_t>(length);
    if (file != nullptr && std::fclose(file) != 0)
        written = false;
    if (!written) {
        result.outcome = "failed";
        result.description = "cannot write " + path;
        return kExitFailed;
    }
    result.fields.emplace_back("file", Value::of(path));
    result.fields.emplace_back("bytes", Value::of(length));
    return kExitOk;
}

bool planPayments(const Options& o, const std::string& name, Plan& p) {
    unsigned amount = 0, number = 0;
    unsigned char merchant = static_cast<unsigned char>(o.merchant);
    unsigned add = static_cast<unsigned>(o.add);
    p.fields = EFieldGroup::Transaction;
    p.receipt = true;
    // Every payment command except void gets the journal guard in runCommand.
    p.movesMoney = name != "void";
    if (name == "purchase" && amountArgument(o, 1, amount))
        p.start = [=] { return VELALib_Purchase(amount, add, merchant); };
    else if (name == "refund" && !o.rrn.empty() && amountArgument(o, 1, amount))
        p.start = [=] {
            // The [=] capture copies o, including its rrn string, into the lambda, so the c_str
            // pointer refers to the lambda's own copy.
            return VELALib_Refund(amount, add, merchant, const_cast<char*>(o.rrn.c_str()));
        };
    else if (name == "void" && numberArgument(o, 1, number))
        p.start = [=] { return VELALib_Void(number, merchant); };
    else if (name == "completion" && !o.rrn.empty() && o.invoice >= 0 &&
             amountArgument(o, 1, amount)) {
        // This cast is reached only after o.invoice >= 0 has been checked above.
        unsigned invoice = static_cast<unsigned>(o.invoice);
        p.start = [=] { return VELALib_Completion(merchant, amount, o.rrn.c_str(), invoice); };
    } else
        return false;
    return true;
}

// Batch commands accept no words beyond the name, and all of them read a receipt; totals decides
// between printing and fetching when it runs, from o.print.
bool planBatch(const Options& o, const std::string& name, Plan& p) {
    unsigned char merchant = static_cast<unsigned char>(o.merchant);
    if (o.words.size() != 1)
        return false;
    p.receipt = true;
    if (name == "settlement") {
        p.fields = EFieldGroup::Totals;
        p.start = [=] { return VELALib_Settlement(merchant); };
    } else if (name == "totals") {
        p.fields = EFieldGroup::Totals;
        p.start = [=] {
            return o.print ? VELALib_PrintBatchTotals(merchant) : VELALib_GetBatchTotals(merchant);
        };
    } else if (name == "journal") {
        p.start = [=] { return VELALib_PrintBatchJournal(merchant); };
    } else if (name == "last-settlement") {
        p.fields = EFieldGroup::Totals;
        p.start = [=] { return VELALib_PrintLastSettleCopy(merchant); };
    } else if (name == "receipt") {
        // The cast runs even when invoice is negative, but the lambda uses the result only when
        // o.invoice >= 0; otherwise it asks for the current receipt.
        unsigned invoice = static_cast<unsigned>(o.invoice);
        p.start = [=] {
            return o.invoice >= 0 ? VELALib_ReqReceiptByInv(invoice, merchant)
                                  : VELALib_ReqCurrReceipt();
        };
    } else
        return false;
    return true;
}

bool planTxn(const Options& o, Plan& p) {
    if (o.words.size() != 2)
        return false;
    if (o.words[1] == "count") {
        p.fields = EFieldGroup::TxnCount;
        p.start = [] { return VELALib_GetTxnNum(); };
        return true;
    }
    // Exactly one of order and invoice must be given: both negative or both set fails.
    if (o.words[1] != "get" || (o.order >= 0) == (o.invoice >= 0))
        return false;
    unsigned order = static_cast<unsigned>(o.order), invoice = static_cast<unsigned>(o.invoice);
    unsigned char merchant = static_cast<unsigned char>(o.merchant);
    p.fields = EFieldGroup::Transaction;
    p.receipt = true;
    p.start = [=] {
        return o.order >= 0 ? VELALib_GetTxnDataByOrder(order)
                            : VELALib_GetTxnDataByInv(invoice, merchant);
    };
    return true;
}

bool planService(const Options& o, const std::string& name, Plan& p) {
    unsigned char merchant = static_cast<unsigned char>(o.merchant);
    bool bare = o.words.size() == 1;
    if (name == "ping" && bare)
        p.start = [] { return VELALib_Ping(); };
    else if (name == "info" && bare) {
        p.fields = EFieldGroup::Info;
        p.start = [] { return VELALib_POSGetInfo(); };
    } else if (name == "check-connection" && bare) {
        p.fields = EFieldGroup::Response;
        p.start = [=] { return VELALib_CheckConnection(merchant); };
    } else if ((name == "confirm" || name == "cancel") && bare) {
        p.fields = name == "confirm" ? EFieldGroup::Response : EFieldGroup::None;
        // VELALib_Confirm is wrapped explicitly so both branches of ?: have the std::function
        // type.
        p.start = name == "confirm" ? std::function<int()>(VELALib_Confirm) : VELALib_Cancel;
    } else if (name == "datafile" && bare && !o.out.empty()) {
        p.start = [] { return VELALib_ReqDataFile(); };
        std::string out = o.out;
        p.after = [out](Result& r) { return writeDataFile(out, r); };
    } else if (name == "resolve" && bare && !o.journal.empty()) {
        p.fields = EFieldGroup::Transaction;
        p.resolves = true;
        p.start = [] { return VELALib_ResolveOutcome(); };
    } else if (name == "send-file" && o.words.size() == 2 && o.fileType >= 0 &&
               o.fileCommand >= 0) {
        std::string path = o.words[1];
        auto type = static_cast<unsigned char>(o.fileType);
        auto command = static_cast<unsigned char>(o.fileCommand);
        p.start = [=] { return VELALib_SendFile(path.c_str(), type, command); };
    } else
        return false;
    return true;
}

// Expects words to be non-empty. txn is routed on its own because planTxn takes no name argument.
bool plan(const Options& o, Plan& p) {
    const std::string& name = o.words[0];
    if (name == "txn")
        return planTxn(o, p);
    // Each planner fills a fresh plan; only the one that accepts is kept.
    for (auto planner : {planPayments, planBatch, planService}) {
        Plan candidate;
        if (planner(o, name, candidate)) {
            p = candidate;
            return true;
        }
    }
    return false;
}

// Also lists decode and list-ports, so runCommand can tell an unknown name apart from wrong
// arguments to a known one.
bool isKnown(const std::string& name) {
    static const char* const names[] = {
        "ping",     "info",       "check-connection", "purchase", "refund",
        "void",     "completion", "confirm",          "cancel",   "settlement",
        "totals",   "journal",    "last-settlement",  "receipt",  "txn",
        "datafile", "send-file",  "list-ports",       "decode",   "resolve"};
    for (const char* known : names)
        if (name == known)
            return true;
    return false;
}

std::string errorDescription() {
    char text[VELA_TEXT_SIZE] = {0};
    // Returns an empty string when the library reports no description.
    return VELALib_LastErrorDescription(text) == 0 ? text : "";
}

// Settles the payment the journal leaves in doubt: 0 approved (with the
// transaction's fields), 1 not charged, 4 still in doubt, 5 nothing in doubt.
int runResolve(const Options& options, const Plan& p, Result& result) {
    // Starting status for the case where nothing is in doubt; it is reported as success, but the
    // distinct code is still returned.
    int status = kExitNothingInDoubt;
    if (VELALib_OutcomeState() != VELA_OUTCOME_IN_DOUBT) {
        result.outcome = "nothing in doubt";
    } else {
        status = runOperation(options, p.start, result);
        // The state read after the operation decides the outcome; only when it is approved does
        // runOperation's status stand.
        int state = VELALib_OutcomeState();
        if (state == VELA_OUTCOME_APPROVED) {
            readFields(p.fields, result);
        } else if (state == VELA_OUTCOME_NOT_CHARGED) {
            result.outcome = "not charged";
            status = kExitFailed;
        } else {
            result.outcome = "in doubt";
            status = kExitTimedOut;
        }
    }
    report(options, result, status == kExitNothingInDoubt ? kExitOk : status);
    tearDown();
    return status;
}

} // namespace

// A failure line joins the outcome, a nonzero error kind, any numeric response_code field and the
// description, e.g. "vela-ecr: void: failed, error kind 3: text". The quiet option silences
// standard output only, never this line. Text output is skipped for no-connection and usage
// statuses, while JSON output is not.
void report(const Options& options, const Result& result, int status) {
    if (status != kExitOk) {
        std::string text = result.outcome;
        if (result.errorKind != 0)
            text += ", error kind " + std::to_string(result.errorKind);
        for (const auto& field : result.fields)
            if (field.first == "response_code" && field.second.kind == Value::Kind::Number)
                text += ", response code " + std::to_string(field.second.number);
        if (!result.description.empty())
            text += ": " + result.description;
        std::fprintf(stderr, "vela-ecr: %s: %s\n", result.command.c_str(), text.c_str());
    }
    if (options.quiet)
        return;
    if (options.json)
        printJson(result);
    else if (status != kExitNoConnection && status != kExitUsage)
        printText(result);
    std::fflush(stdout);
}

// Expects words to be non-empty; the offline commands return before any setUp.
int runCommand(const Options& options) {
    const std::string& name = options.words[0];
    if (name == "decode")
        return decodeCommand(options);
    if (name == "list-ports")
        return listPortsCommand(options);
    Plan p;
    if (!isKnown(name) || !plan(options, p)) {
        usageError(isKnown(name) ? "wrong arguments for " + name : "unknown command " + name);
        return kExitUsage;
    }
    int status = setUp(options);
    if (status == 0)
        status = connect(options);
    Result result;
    result.command = name;
    if (status != 0) {
        // With JSON, a lost connection still produces a result object; a setUp failure prints
        // nothing to standard output here.
        result.outcome = status == kExitNoConnection ? "no connection" : "failed";
        if (options.json && status == kExitNoConnection)
            printJson(result);
        tearDown();
        return status;
    }
    if (p.resolves)
        return runResolve(options, p, result);
    bool guarded = p.movesMoney && !options.journal.empty();
    // The state is read before the operation runs, so a refusal caused by an earlier unresolved
    // payment is told apart from a new payment that falls into doubt.
    bool earlierInDoubt = guarded && VELALib_OutcomeState() == VELA_OUTCOME_IN_DOUBT;
    status = runOperation(options, p.start, result);
    if (earlierInDoubt) {
        // Refused by the library: an earlier payment must be resolved first.
        result.outcome = "refused";
        result.errorKind = VELALib_LastErrorCode();
        result.description = errorDescription();
    } else if (guarded && status != kExitOk && VELALib_OutcomeState() == VELA_OUTCOME_IN_DOUBT) {
        result.outcome = "in doubt";
        result.description += "; the terminal may have taken the payment: run resolve";
        status = kExitTimedOut;
    }
    // Fields and receipt are read even after a failure, so partial data still reaches the report.
    readFields(p.fields, result);
    if (p.receipt)
        readReceipt(result);
    // after runs only on success, and its status replaces the operation's status.
    if (status == kExitOk && p.after)
        status = p.after(result);
    report(options, result, status);
    tearDown();
    return status;
}

} // namespace velaecr_cli
