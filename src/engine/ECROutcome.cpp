// The outcome guard on the worker's side: the batch read before each
// money-moving operation, the journal around it, the state its end leaves,
// and the resolution of an outcome in doubt from the terminal's own batch.
#include "engine/ECRClient.h"
#include "engine/RequestBuilder.h"

#include "diagnostics/VELALogger.h"
#include "diagnostics/common.h"
#include "protocol/TagCatalogue.h"

#include <ctime>

namespace {
// One row per operation the outcome guard wraps: the task, the transaction type
// judgeNewTransaction expects to find as the new batch entry, and whether the request's add amount
// is part of what must match.
struct SMoneyTask {
    EThreadTask task;
    ETxnType txnType; // what the terminal records in its batch
    bool sendsAddAmount;
};

// Only Purchase and Refund set sendsAddAmount. For every other row runGuarded journals an add
// amount of 0, which judgeNewTransaction compares with a tag that also counts as 0 when absent.
const SMoneyTask kMoneyTasks[] = {
    {EThreadTask_Purchase, ETxnType_Purchase, true},
    {EThreadTask_PurchaseService, ETxnType_PurchaseService, false},
    {EThreadTask_Refund, ETxnType_Refund, true},
    {EThreadTask_Completion, ETxnType_Completion, false},
    {EThreadTask_CashAdvance, ETxnType_CashAdvance, false},
    {EThreadTask_Deposit, ETxnType_Deposit, false},
};

// A linear search. Null marks a task that moves no money; isMoneyMoving relies on this, and
// runGuarded must never receive such a task.
const SMoneyTask* findMoneyTask(EThreadTask task) {
    for (const SMoneyTask& entry : kMoneyTasks)
        if (entry.task == task)
            return &entry;
    return nullptr;
}

// A numeric tag, or fallback when the answer does not carry it.
std::uint32_t numOr(CTLVMessage& msg, int tag, std::uint32_t fallback) {
    unsigned value = 0;
    return msg.getTagNumValue(tag, value) == TLVC_OK ? value : fallback;
}

bool isIdleTask(EThreadTask task) {
    return task == EThreadTask_None || task == EThreadTask_Idle;
}
} // namespace

bool CECRClient::isMoneyMoving(EThreadTask task) {
    return findMoneyTask(task) != nullptr;
}

int CECRClient::refusalByGuardLocked(EThreadTask task) {
    // Tasks outside kMoneyTasks always pass, so queries and service operations still run while an
    // outcome is in doubt. Only a new money-moving operation is refused.
    if (!isMoneyMoving(task) || !m_guard.isInDoubt())
        return ECRC_OK;
    VELALogger::WriteShort("error: an earlier payment's outcome is unknown");
    return ECRC_ERROR;
}

int CECRClient::configureGuard(const char* path) {
    MutexLock lock(m_pMutex);
    // The guard is reconfigured only between tasks, so a running operation never has its journal
    // replaced underneath it.
    if (!isIdleTask(m_task))
        return ECRC_TASKRUNNING;
    return m_guard.configure(path) ? ECRC_OK : ECRC_ERROR;
}

int CECRClient::startResolve() {
    MutexLock lock(m_pMutex);
    int refused = refusalWhileBusyLocked();
    // Busy refusals come first, so ECRC_NODATA is returned only by an idle engine with nothing in
    // doubt.
    if (refused == ECRC_OK && !m_guard.isInDoubt())
        refused = ECRC_NODATA;
    if (refused != ECRC_OK)
        return ret(refused);
    // The task is set under the mutex before notify_all, so a thread woken through m_taskChanged
    // sees the new task.
    m_task = EThreadTask_ResolveOutcome;
    m_lastResult = 2;
    m_taskChanged.notify_all();
    return ret(ECRC_OK);
}

int CECRClient::dismissOutcome() {
    MutexLock lock(m_pMutex);
    if (!isIdleTask(m_task))
        return ECRC_TASKRUNNING;
    // Dismissing records Dismissed without consulting the batch, so later money-moving tasks are
    // no longer refused.
    if (!m_guard.dismiss())
        return ECRC_NODATA;
    VELALogger::WriteShort("outcome in doubt dismissed");
    return ECRC_OK;
}

// ---- Worker side ----

int CECRClient::lookup(CTLVMessage& request, unsigned answerType, CTLVMessage& answer) {
    int rc = Run(request);
    if (rc != ECRC_OK)
        return rc;
    // ProcessFinish works on the request message, which is then copied into answer even when rc is
    // an error; callers must check rc before reading answer.
    rc = ProcessFinish({answerType}, request);
    answer.copy(request);
    return rc;
}

int CECRClient::readBatchCount(std::uint32_t& count, bool& hasNumber, std::uint32_t& number) {
    CTLVMessage request;
    RequestBuilder(request)
        .num(ETag_MsgType, EMsgType_ServiceRequest)
        .num(ETag_ServiceOp, EServiceOp_TxnNum);
    CTLVMessage answer;
    int rc = lookup(request, EMsgType_ServiceResponse, answer);
    if (rc != ECRC_OK)
        return rc;
    unsigned value = 0;
    if (answer.getTagNumValue(ETag_TxnNum, value) != TLVC_OK)
        return ECRC_NODATA; // a terminal that cannot count its batch gives no evidence
    count = value;
    // The batch number is optional. When it is absent, number is 0 and hasNumber is false, which
    // sends readBaseline down the anchor path.
    hasNumber = answer.getTagNumValue(ETag_TrnBatchNum, value) == TLVC_OK;
    number = hasNumber ? value : 0;
    return ECRC_OK;
}

int CECRClient::readTxnByOrder(std::uint32_t order, CTLVMessage& answer) {
    CTLVMessage request;
    RequestBuilder(request)
        .num(ETag_MsgType, EMsgType_TxnRequest)
        .num(ETag_TxnType, ETxnType_TxnByOrder)
        .numIfSet(ETag_OrderNum, order);
    return lookup(request, EMsgType_TxnResponse, answer);
}

int CECRClient::readBaseline(GuardedOperation& op) {
    int rc = readBatchCount(op.countBefore, op.hasBatchNumber, op.batchNumber);
    // With a batch number, or with an empty batch that has no newest entry to note, the count
    // alone is the baseline and hasAnchor is not set here.
    if (rc != ECRC_OK || op.hasBatchNumber || op.countBefore == 0)
        return rc;
    // Without a batch number a settlement shows only by the newest
    // transaction leaving its place; note it (order 0 is the newest).
    CTLVMessage newest;
    rc = readTxnByOrder(0, newest);
    if (rc != ECRC_OK)
        return rc;
    unsigned invoice = 0;
    // An answer without an invoice leaves hasAnchor false, so judgeBatch will answer
    // CannotRuleOut.
    op.hasAnchor = newest.getTagNumValue(ETag_InvoiceNum, invoice) == TLVC_OK;
    op.anchorInvoice = invoice;
    return ECRC_OK;
}

int CECRClient::runGuarded(EThreadTask task) {
    // money is dereferenced without a check, so callers may pass only a task for which
    // isMoneyMoving is true.
    const SMoneyTask* money = findMoneyTask(task);
    CTransactData params = takeParameters();
    GuardedOperation op;
    op.task = static_cast<std::uint32_t>(task);
    op.txnType = money->txnType;
    op.amount = params.m_amount;
    op.addAmount = money->sendsAddAmount ? params.m_addAmount : 0;
    op.merchIdx = params.m_merchIdx;
    // Before anything is journaled or sent: a failed read moves no money.
    int rc = readBaseline(op);
    if (rc != ECRC_OK)
        return rc;
    op.startedAt = static_cast<std::int64_t>(std::time(nullptr));
    // begin numbers the operation and must succeed before anything is sent. On failure
    // runOperation never runs, and the pending reason records why.
    if (!m_guard.begin(op)) {
        VELALogger::WriteShort("error: outcome journal cannot be written");
        m_pendingGuardReason = EGuardReason_JournalFailed;
        return ECRC_ERROR;
    }
    // finishGuarded reads these flags after runOperation. m_isFinalAckWritten starts true, so an
    // approved answer becomes doubtful only if something during the exchange clears it.
    m_isRequestSent = false;
    m_requestFate = CECRProto::SendFate::NotWritten;
    m_isFinalAnswerSeen = false;
    m_isFinalAckWritten = true;
    return finishGuarded(runOperation(task));
}

// Whatever ended the operation (answer, close, stop, lost link, time-out,
// cancel bound), its state follows from what reached the line.
int CECRClient::finishGuarded(int result) {
    // A final answer closes the operation as Answered, which stateAfter maps to state 0. The
    // exception is an OK result whose ACK was not written: it is journaled InDoubt and reported as
    // ECRC_DISCONNECTED.
    if (m_isFinalAnswerSeen) {
        // A terminal that misses the ACK of an approval may reverse it.
        if (result == ECRC_OK && !m_isFinalAckWritten) {
            VELALogger::WriteShort("error: ACK of the final answer not written, outcome unknown");
            m_guard.end(JournalOutcome::InDoubt);
            return ECRC_DISCONNECTED;
        }
        m_guard.end(JournalOutcome::Answered);
        return result;
    }
    // Money counts as proven unmoved only when the request never left: it was not sent, not
    // written, or refused. Anything else without a final answer is journaled InDoubt, while result
    // is passed back unchanged.
    bool provenNotMoved = !m_isRequestSent || m_requestFate == CECRProto::SendFate::NotWritten ||
                          m_requestFate == CECRProto::SendFate::Refused;
    m_guard.end(provenNotMoved ? JournalOutcome::NotMoved : JournalOutcome::InDoubt);
    if (!provenNotMoved)
        VELALogger::WriteShort("error: no final answer, outcome unknown");
    return result;
}

int CECRClient::resolveOutcome() {
    GuardedOperation op = m_guard.operationInDoubt();
    int state = EOutcome_InDoubt;
    // A read failure returns its code and leaves the guard untouched, so the doubt stays and the
    // resolve can be run again.
    int rc = judgeBatch(op, state);
    if (rc != ECRC_OK)
        return rc;
    // If the operation is still in doubt, judgeBatch has set a pending reason, and nothing is
    // journaled.
    if (state == EOutcome_InDoubt)
        return ECRC_ERROR;
    // resolve records only while the guard's state is still InDoubt.
    m_guard.resolve(state == EOutcome_Approved ? JournalOutcome::Approved
                                               : JournalOutcome::NotMoved);
    VELALogger::WriteShort(state == EOutcome_Approved ? "outcome resolved: approved"
                                                      : "outcome resolved: not charged");
    return ECRC_OK;
}

int CECRClient::anchorStillInPlace(const GuardedOperation& op, bool& inPlace) {
    CTLVMessage atPlace;
    // Reads position countBefore, which the baseline's newest entry held in a batch of countBefore
    // entries. For example, with countBefore 5 and anchor invoice 40, position 5 must still hold
    // invoice 40; any other or missing invoice means the batch was replaced.
    int rc = readTxnByOrder(op.countBefore, atPlace);
    if (rc != ECRC_OK)
        return rc;
    unsigned invoice = 0;
    inPlace =
        atPlace.getTagNumValue(ETag_InvoiceNum, invoice) == TLVC_OK && invoice == op.anchorInvoice;
    return ECRC_OK;
}

// Leaves state at 1 with a pending reason unless the batch proves the outcome.
int CECRClient::judgeBatch(const GuardedOperation& op, int& state) {
    // state arrives as EOutcome_InDoubt from resolveOutcome and changes only when the batch proves
    // the outcome.
    std::uint32_t count = 0;
    bool hasNumber = false;
    std::uint32_t number = 0;
    int rc = readBatchCount(count, hasNumber, number);
    if (rc != ECRC_OK)
        return rc;
    // Whether a batch number is present must agree with the baseline, and without a number an
    // anchor is required; otherwise a settlement followed by new payments looks like an unchanged
    // batch.
    if (op.hasBatchNumber != hasNumber || (!hasNumber && !op.hasAnchor)) {
        m_pendingGuardReason = EGuardReason_CannotRuleOut;
        return ECRC_OK;
    }
    // Example with batch numbers, baseline number 12 and count 5: number 13 gives SettledBetween;
    // number 12 with count 4 gives SettledBetween, 5 gives NotMoved, 6 goes to judgeNewTransaction
    // and 7 gives SeveralNew.
    bool sameBatch = hasNumber ? number == op.batchNumber : count >= op.countBefore;
    if (sameBatch && !hasNumber) {
        rc = anchorStillInPlace(op, sameBatch);
        if (rc != ECRC_OK)
            return rc;
    }
    if (!sameBatch || count < op.countBefore) {
        m_pendingGuardReason = EGuardReason_SettledBetween;
        return ECRC_OK;
    }
    if (count == op.countBefore) {
        state = EOutcome_NotMoved;
        return ECRC_OK;
    }
    // The subtraction cannot wrap, because count exceeds countBefore by this point.
    if (count - op.countBefore > 1) {
        m_pendingGuardReason = EGuardReason_SeveralNew;
        return ECRC_OK;
    }
    return judgeNewTransaction(op, state);
}

int CECRClient::judgeNewTransaction(const GuardedOperation& op, int& state) {
    CTLVMessage newest;
    // The single new entry follows the baseline's last position, at countBefore + 1.
    int rc = readTxnByOrder(op.countBefore + 1, newest);
    if (rc != ECRC_OK)
        return rc;
    // kAbsent makes a missing type, amount or merchant index fail the match, unless the journaled
    // value is itself 0xFFFFFFFF. Add amount and response code instead count as 0 when absent.
    const std::uint32_t kAbsent = 0xFFFFFFFFu;
    bool matches = numOr(newest, ETag_ResultTxnType, kAbsent) == op.txnType &&
                   numOr(newest, ETag_Amount, kAbsent) == op.amount &&
                   numOr(newest, ETag_AddAmount, 0) == op.addAmount &&
                   numOr(newest, ETag_MerchIdx, kAbsent) == op.merchIdx &&
                   numOr(newest, ETag_ResponseCode, 0) == 0;
    // Only a match on all five fields counts as approval. Any mismatch leaves the state in doubt
    // with reason NoMatch.
    if (matches)
        state = EOutcome_Approved;
    else
        m_pendingGuardReason = EGuardReason_NoMatch;
    return ECRC_OK;
}
