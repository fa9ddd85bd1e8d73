// One exchange with the terminal: the request goes out, status messages are
// kept as they come, cancel, stop, correction and check-terminal requests are
// served between receives, and the final answer is judged.
#include "engine/ECRClient.h"
#include "engine/RequestBuilder.h"

#include "diagnostics/Trace.h"
#include "diagnostics/VELALogger.h"
#include "diagnostics/common.h"
#include "protocol/TagCatalogue.h"

// The rules of each kind of exchange. A file send serves no check-terminal
// request (its blocks go out back to back); a cancelled fetch ends at once
// (the parts in hand are no file); only the purchase loop serves corrections
// and stops before it receives again.
// clang-format off
//                                   check-term corrections stamps  stop                     abort-ends file-parts traces
const CECRClient::ExchangePolicy CECRClient::kGenericExchange =
                                    {true,      false,      false,  StopRule::OnWait,        false,     false,     false};
const CECRClient::ExchangePolicy CECRClient::kPurchaseExchange =
                                    {true,      true,       true,   StopRule::BeforeReceive, false,     false,     true};
const CECRClient::ExchangePolicy CECRClient::kFileSendExchange =
                                    {false,     false,      false,  StopRule::OnWait,        false,     false,     false};
const CECRClient::ExchangePolicy CECRClient::kFileFetchExchange =
                                    {true,      false,      true,   StopRule::OnWait,        true,      true,      false};
// clang-format on

namespace {
// Stop results: a generic wait reports the broken exchange, a purchase cut
// off before its answer reports the lost connection (a failure, never 0).
const int kStopOnWait = ECRC_MSGCORRUPTED;
const int kStopBeforeReceive = ECRC_DISCONNECTED;

void addPurchaseRequest(CTLVMessage& msg, const CTransactData& data) {
    RequestBuilder(msg)
        .num(ETag_MsgType, EMsgType_TxnRequest)
        .num(ETag_TxnType, ETxnType_Purchase)
        .num(ETag_Amount, data.m_amount)
        .num(ETag_AddAmount, data.m_addAmount)
        .num(ETag_MerchIdx, data.m_merchIdx)
        .textIfSet(ETag_ExtraPrintData, data.m_extraPrintData)
        .textIfSet(ETag_ExtraXmlData, data.m_extraXmlData);
}
} // namespace

CTransactData CECRClient::takeParameters() {
    MutexLock lock(m_pMutex);
    return m_transactData;
}

int CECRClient::sendRequest(CTLVMessage& msg) {
    m_proto.setTimeouts(0, CECRProto::kAckWaitMs);
    int rc = m_proto.sendMessage(msg);
    if (!m_isRequestSent) {
        // The first request of an operation is the one whose arrival decides
        // whether a lost answer can have moved money.
        m_isRequestSent = true;
        m_requestFate = m_proto.lastSendFate();
    }
    if (rc != 0)
        return ECRC_SENDFAILED;
    msg.clear();
    return ECRC_OK;
}

void CECRClient::keepStatus(CTLVMessage& msg) {
    {
        MutexLock lock(m_pMutex);
        m_lastRecvTime = std::chrono::steady_clock::now();
        m_currentMsg.copy(msg);
        countResultEventLocked();
    }
    m_resultChanged.notify_all(); // a waiter shows the status message at once
}

CECRClient::Outcome CECRClient::serveCancel(const ExchangePolicy& policy) {
    EThreadTask task = getTask();
    if (task != EThreadTask_Cancel)
        return {Steer::KeepWaiting, 0};
    // A sent abort does not end the wait unless the policy says so: the
    // terminal's answer to it does.
    if (cancelLogic(task) == Communication::COMM_NOTCONNECTED)
        return {Steer::Ended, ECRC_DISCONNECTED};
    if (policy.abortEnds)
        return {Steer::Ended, ECRC_ERROR};
    // The answer is awaited from the first abort on; a repeated cancel does
    // not extend the wait.
    if (m_abortAnswerDeadline.isInfinite())
        m_abortAnswerDeadline = Deadline::in(static_cast<unsigned>(m_abortAnswerWait.count()));
    return {Steer::KeepWaiting, 0};
}

CECRClient::Outcome CECRClient::onQuietPass(const ExchangePolicy& policy, int stopCode) {
    if (policy.stop == StopRule::OnWait && m_isStopRequested)
        return {Steer::Ended, stopCode};
    if (getTask() == EThreadTask_Exit) {
        if (policy.tracesFailure)
            CTrace::Write("CECRClient::Purchase | ((task == EThreadTask_Exit)");
        return {Steer::Ended, ECRC_ERROR};
    }
    return {Steer::KeepWaiting, 0};
}

CECRClient::Outcome CECRClient::beforeReceive(CTLVMessage& msg, const ExchangePolicy& policy) {
    if (policy.servesCheckTerminal)
        TrnDuringProcess(); // a byte that cannot be sent arms no watch
    if (policy.servesCorrections) {
        int corrected = correctTransaction(msg);
        if (corrected != 0)
            return {Steer::Ended, corrected};
    }
    if (policy.stop == StopRule::BeforeReceive && m_isStopRequested)
        return {Steer::Ended, kStopBeforeReceive};
    // Looked at on every pass, so that a terminal sending status messages
    // without pause cannot hold the abort back.
    return serveCancel(policy);
}

CECRClient::Outcome CECRClient::judgeFilePart(CTLVMessage& msg, const ExchangePolicy& policy) {
    unsigned type = 0;
    if (msg.getTagNumValue(ETag_MsgType, type) != TLVC_OK || type != EMsgType_FileResponse)
        return onQuietPass(policy, ECRC_ERROR); // not a part of the file
    {
        MutexLock lock(m_pMutex);
        m_currentMsg.copy(msg);
    }
    if (msg.isFileBufferEnd())
        return {Steer::Ended, CheckResult(msg) != 0 ? ECRC_ERROR : ECRC_OK};
    // The terminal ends the fetch early with the part in hand.
    if (isAddResultError(msg))
        return {Steer::Ended, ECRC_OK};
    return {Steer::KeepWaiting, 0};
}

CECRClient::Outcome CECRClient::afterReceive(int rc, CTLVMessage& msg, const ExchangePolicy& policy,
                                             bool& watchEcho) {
    switch (rc) {
    case ECRPC_OK:
        if (policy.stampsAnswer)
            m_lastRecvTime = std::chrono::steady_clock::now();
        if (policy.assemblesFile)
            return judgeFilePart(msg, policy);
        return {Steer::Answered, 0};
    case ECRPC_STATUSMSG:
        keepStatus(msg);
        // A terminal that never pauses must not keep a stop waiting.
        if (policy.stop == StopRule::OnWait && m_isStopRequested)
            return {Steer::Ended, kStopOnWait};
        return {Steer::KeepWaiting, 0};
    case ECRPC_CHECKTERMINAL:
        m_isCheckTermSent = false;
        watchEcho = false;
        return {Steer::KeepWaiting, 0};
    case ECRPC_RECVTIMEOUT:
        return onQuietPass(policy, kStopOnWait);
    case Communication::COMM_NOTCONNECTED:
        return {Steer::Ended, ECRC_DISCONNECTED};
    default:
        if (policy.tracesFailure)
            CTrace::Write("CECRClient::Purchase | (rc != ECRPC_RECVTIMEOUT)" + ToString(rc));
        return {Steer::Ended, ECRC_MSGCORRUPTED};
    }
}

CECRClient::Outcome CECRClient::awaitAnswer(CTLVMessage& msg, const ExchangePolicy& policy) {
    bool watchEcho = true;
    m_abortAnswerDeadline = Deadline::never();
    for (;;) {
        if (watchEcho && m_isCheckTermSent && IsPingExpired())
            return {Steer::Ended, ECRC_TERMNOANSWER};
        // A terminal that ignores the abort must not hold the till for ever:
        // the operation ends without a final answer.
        if (m_abortAnswerDeadline.expired()) {
            VELALogger::WriteShort("error: no answer to the abort | rc = " +
                                   ToString(ECRC_TERMNOANSWER));
            return {Steer::Ended, ECRC_TERMNOANSWER};
        }
        watchEcho = true;
        Outcome next = beforeReceive(msg, policy);
        if (next.steer != Steer::KeepWaiting)
            return next;
        next = afterReceive(m_proto.recvMessage(msg), msg, policy, watchEcho);
        if (next.steer != Steer::KeepWaiting)
            return next;
    }
}

int CECRClient::Run(CTLVMessage& msg) {
    int sent = sendRequest(msg);
    if (sent != ECRC_OK)
        return sent;
    Outcome answer = awaitAnswer(msg, kGenericExchange);
    return answer.steer == Steer::Answered ? ECRC_OK : answer.code;
}

int CECRClient::ProcessFinish(const MsgTypeSet& types, CTLVMessage& msg) {
    CTrace::Write("CECRClient::ProcessFinish | start");
    unsigned type = 0;
    if (msg.getTagNumValue(ETag_MsgType, type) == TLVC_OK && types.count(type) != 0) {
        m_isFinalAnswerSeen = true;
        m_isFinalAckWritten = m_proto.lastAckWritten();
        {
            MutexLock lock(m_pMutex);
            m_currentMsg.copy(msg);
        }
        if (CheckResult(msg) == 0) {
            CTrace::Write("CECRClient::ProcessFinish | OK!");
            VELALogger::WriteShort("operation is completed OK!");
            return ECRC_OK;
        }
    }
    CTrace::Write("CECRClient::ProcessFinish | FAIL!");
    return ECRC_ERROR;
}

int CECRClient::CheckResult(CTLVMessage& msg) {
    unsigned status = 0;
    if (msg.getTagNumValue(ETag_AddResult, status) != TLVC_OK)
        status = 0;
    bool succeeded = status != 2;
    if (status == 0 && msg.findTag(ETag_ResponseCode)) {
        // A response code that cannot be read is no approval.
        unsigned code = 0;
        succeeded = msg.getTagNumValue(ETag_ResponseCode, code) == TLVC_OK && code == 0;
    }
    if (succeeded)
        return ECRC_OK;
    // The failure shows in the error kind at once. The last result stays 2
    // until the task ends: a caller that saw 1 now would read the previous
    // task's code as this one's.
    m_errorKind = 4;
    return ECRC_ERROR;
}

bool CECRClient::isAddResultError(CTLVMessage& msg) {
    unsigned status = 0;
    return msg.getTagNumValue(ETag_AddResult, status) == TLVC_OK && status == 2;
}

int CECRClient::Confirm() {
    clearCurrentMsg();
    CTLVMessage msg;
    RequestBuilder(msg).num(ETag_MsgType, EMsgType_ConfirmRequest);
    int sent = sendRequest(msg);
    if (sent != ECRC_OK)
        return sent;
    Outcome answer = awaitAnswer(msg, kGenericExchange);
    if (answer.steer != Steer::Answered)
        return answer.code;
    unsigned type = 0;
    if (msg.getTagNumValue(ETag_MsgType, type) != TLVC_OK || type != EMsgType_ConfirmResponse)
        return ECRC_ERROR;
    MutexLock lock(m_pMutex);
    m_currentMsg.copy(msg);
    return ECRC_OK;
}

int CECRClient::correctTransaction(CTLVMessage& msg) {
    std::uint32_t amount;
    std::uint32_t addAmount;
    {
        MutexLock lock(m_pMutex);
        if (!m_isCorrectionRequested)
            return ECRC_OK;
        m_isCorrectionRequested = false;
        amount = m_transactData.m_amount;
        addAmount = m_transactData.m_addAmount;
    }
    msg.clear();
    RequestBuilder(msg)
        .num(ETag_MsgType, EMsgType_TxnRequest)
        .num(ETag_TxnType, ETxnType_Correction)
        .num(ETag_Amount, amount)
        .num(ETag_AddAmount, addAmount);
    return sendRequest(msg);
}

int CECRClient::runPurchaseLoop(CTLVMessage& msg, const MsgTypeSet& types) {
    Outcome answer = awaitAnswer(msg, kPurchaseExchange);
    if (answer.steer != Steer::Answered)
        return answer.code;
    return ProcessFinish(types, msg);
}

int CECRClient::Purchase() {
    CTrace::Write("CECRClient::Purchase | start");
    {
        MutexLock lock(m_pMutex);
        m_currentMsg.clear();
        m_isCheckTermSent = false;
    }
    CTransactData params = takeParameters();
    CTLVMessage msg;
    addPurchaseRequest(msg, params);
    if (sendRequest(msg) != ECRC_OK) {
        CTrace::Write("CECRClient::Purchase | SendPurchase() FAILED!");
        return ECRC_SENDFAILED;
    }
    CTrace::Write("Purchase() | SendPurchase() OK!");
    return runPurchaseLoop(msg, {EMsgType_TxnResponse});
}

int CECRClient::StartScenario() {
    clearCurrentMsg();
    CTransactData params = takeParameters();
    CTLVMessage msg;
    RequestBuilder(msg)
        .num(ETag_MsgType, EMsgType_ServiceRequest)
        .num(ETag_ServiceOp, EServiceOp_StartScenario)
        .text(ETag_TerminalInfo, params.m_scenarioData)
        .num(ETag_ScenarioID, params.m_scenarioID);
    int sent = sendRequest(msg);
    if (sent != ECRC_OK)
        return sent;
    return runPurchaseLoop(msg, {EMsgType_ServiceResponse});
}
