// The engine's life, result table, task control and the worker loop.
#include "engine/ECRClient.h"

#include "diagnostics/Trace.h"
#include "platform/Fabric.h"

#include <mutex>
#include <new>

namespace {
// A silent terminal is given this long to echo the check-terminal byte.
const std::chrono::seconds kCheckTermEcho(2);
const unsigned char kCheckTermByte = 0x07;
// A terminal that has been sent an abort is given this long to answer it.
// Aborting a card payment may have to wait for an online authorisation to
// finish and be reversed, which real terminals do within a minute; beyond
// that the terminal is taken to be stuck and the till is released.
const std::chrono::milliseconds kAbortAnswerWait(60000);

bool isIdleLike(EThreadTask task) {
    return task == EThreadTask_None || task == EThreadTask_Idle;
}

const std::uint32_t kOtherErrorKind = 4;

// The error kind of a result code: 0 success, 1 the port did not open, 2 the
// port is not open, 3 a failure of the connection or the terminal, 4 any
// other code (1, 8, 16, above 17, negative). Code 15 is kind 3 where
// unknownIsFailure says so, else kind 4.
std::uint32_t errorKindOf(int code, bool unknownIsFailure) {
    switch (code) {
    case ECRC_OK:
        return 0;
    case ECRC_OPENPORTFAILED:
        return 1;
    case ECRC_PORTNOTOPENED:
        return 2;
    case ECRC_UNKNOWN:
        return unknownIsFailure ? 3 : kOtherErrorKind;
    case ECRC_ENUMPORTSFAILED:
    case ECRC_CONNECTFAILED:
    case ECRC_NOTINITED:
    case ECRC_TASKRUNNING:
    case ECRC_MSGCORRUPTED:
    case ECRC_SMALLBUFFER:
    case ECRC_DISCONNECTED:
    case ECRC_RECVTIMEOUT:
    case ECRC_SENDFAILED:
    case ECRC_TERMCONNERROR:
    case ECRC_TERMNOANSWER:
        return 3;
    default:
        return kOtherErrorKind;
    }
}
} // namespace

CECRClient::CECRClient()
    : m_pMutex(MutexFabric::createObject()), m_abortAnswerWait(kAbortAnswerWait) {
    // Without its mutex the engine cannot work: the instance is not made.
    if (m_pMutex == nullptr)
        throw std::bad_alloc();
}

CECRClient::~CECRClient() {
    // Waits for any thread still inside a locked section.
    m_pMutex->lock();
    m_pMutex->unlock();
    delete m_pMutex;
}

int CECRClient::ret(int code) {
    recordError(code, true);
    return code;
}

void CECRClient::recordError(int code, bool unknownIsFailure) {
    m_guardReason = EGuardReason_None;
    std::uint32_t kind = errorKindOf(code, unknownIsFailure);
    m_errorKind = kind;
    m_errorCode = kind == kOtherErrorKind ? static_cast<std::uint32_t>(code) : kind;
    if (kind == 1 || kind == 2)
        m_lastResult = 1;
}

Thread* CECRClient::createWorker() {
    return ThreadFabric::createObject(CECRClient_threadEntry, this);
}

int CECRClient::startThread() {
    MutexRef ref(m_pMutex);
    std::unique_lock<MutexRef> lock(ref);
    if (m_pThread != nullptr)
        return ECRC_OK;
    m_isThreadStarted = false;
    m_isStopRequested = false;
    // The worker's first act takes the mutex, so it cannot run ahead of the
    // store of its handle.
    m_pThread = createWorker();
    if (m_pThread == nullptr)
        return ECRC_NOTINITED;
    m_taskChanged.wait(lock, [this] { return m_isThreadStarted || m_isStopRequested; });
    return ECRC_OK;
}

void CECRClient::stopThread() {
    Thread* worker;
    {
        MutexLock lock(m_pMutex);
        worker = m_pThread;
        if (worker == nullptr)
            return;
        m_isStopRequested = true;
    }
    m_taskChanged.notify_all();
    worker->join();
    delete worker;
    {
        MutexLock lock(m_pMutex);
        m_pThread = nullptr;
        // A task accepted but never run (or cut off without a result) ends
        // here as failed, so that no caller waits for it for ever and it
        // cannot reach the terminal of the next connection.
        if (!isIdleLike(m_task))
            endTaskLocked(ECRC_DISCONNECTED);
        else if (m_lastResult == 2)
            m_lastResult = 0;
    }
    m_taskChanged.notify_all();
    m_resultChanged.notify_all();
}

bool CECRClient::hasWorker() {
    MutexLock lock(m_pMutex);
    return m_pThread != nullptr;
}

void CECRClient::waitForTaskEnd(EThreadTask task) {
    MutexRef ref(m_pMutex);
    std::unique_lock<MutexRef> lock(ref);
    m_taskChanged.wait(lock, [this, task] { return m_task != task || m_pThread == nullptr; });
}

int CECRClient::startInitialisation() {
    {
        MutexLock lock(m_pMutex);
        if (!isIdleLike(m_task))
            return ECRC_TASKRUNNING;
        m_task = EThreadTask_Init;
        m_lastResult = 2;
    }
    m_taskChanged.notify_all();
    return ECRC_OK;
}

void CECRClient::setLinkOpen(bool open) {
    MutexLock lock(m_pMutex);
    m_isLinkOpen = open;
}

int CECRClient::startCancel() {
    MutexLock lock(m_pMutex);
    if (!m_isLinkOpen)
        return ret(ECRC_PORTNOTOPENED);
    m_task = EThreadTask_Cancel;
    m_lastResult = 2;
    m_taskChanged.notify_all();
    announceResultLocked();
    return ret(ECRC_OK);
}

bool CECRClient::requestCorrection(std::uint32_t amount, std::uint32_t addAmount) {
    MutexLock lock(m_pMutex);
    // Only these two exchanges send corrections. A flag left set while
    // neither runs would be sent in the middle of the next purchase.
    if (m_task != EThreadTask_Purchase && m_task != EThreadTask_StartScenario)
        return false;
    m_transactData.m_amount = amount;
    m_transactData.m_addAmount = addAmount;
    m_isCorrectionRequested = true;
    return true;
}

void CECRClient::requestCheckTerminal() {
    MutexLock lock(m_pMutex);
    m_isCheckTermRequested = true;
}

int CECRClient::refusalWhileBusyLocked() const {
    if (!m_isLinkOpen)
        return ECRC_PORTNOTOPENED;
    return m_task != EThreadTask_Idle ? ECRC_TASKRUNNING : ECRC_OK;
}

int CECRClient::transportState() {
    return m_proto.isOpened();
}

int CECRClient::linkReady() {
    MutexLock lock(m_pMutex);
    // While the link is closed a connection call may be replacing the
    // transport: it is not touched.
    if (!m_isLinkOpen)
        return ECRPC_BADCOMM;
    int code = transportState();
    if (code != 0)
        return code;
    if (!m_isInited)
        return ECRC_NOTINITED;
    // A running task keeps its 2: a call refused with 7 must not make it look
    // finished to a caller polling the last result.
    if (m_lastResult != 2)
        m_lastResult = 0;
    return ECRC_OK;
}

std::uint8_t CECRClient::readLastResult(std::uint32_t& taskResult) {
    MutexLock lock(m_pMutex);
    taskResult = m_taskResult;
    return m_lastResult;
}

void CECRClient::clearCurrentMsg() {
    MutexLock lock(m_pMutex);
    m_currentMsg.clear();
}

void CECRClient::countResultEventLocked() {
    ++m_resultEvents;
}

void CECRClient::announceResultLocked() {
    countResultEventLocked();
    m_resultChanged.notify_all();
}

void CECRClient::wakeWaiters() {
    MutexLock lock(m_pMutex);
    announceResultLocked();
}

bool CECRClient::enterWait() {
    MutexLock lock(m_pMutex);
    if (m_isReleasingWaiters)
        return false;
    ++m_waiters;
    return true;
}

void CECRClient::leaveWait() {
    // The last touch of the instance by a waiter: once the mutex is released
    // here, releaseWaiters may return and the instance be freed.
    MutexLock lock(m_pMutex);
    if (--m_waiters == 0 && m_isReleasingWaiters)
        m_resultChanged.notify_all();
}

std::uint8_t CECRClient::waitForResult(unsigned int timeoutMs, std::uint32_t& taskResult,
                                       bool& released) {
    MutexRef ref(m_pMutex);
    std::unique_lock<MutexRef> lock(ref);
    if (m_lastResult == 2 && timeoutMs > 0 && !m_isReleasingWaiters) {
        // Only what happens from now on counts: a status message that came
        // before the call does not end the wait.
        const std::uint64_t seen = m_resultEvents;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        m_resultChanged.wait_until(lock, deadline, [this, seen] {
            return m_lastResult != 2 || m_resultEvents != seen || m_isReleasingWaiters;
        });
    }
    released = m_isReleasingWaiters;
    taskResult = m_taskResult;
    return m_lastResult;
}

void CECRClient::releaseWaiters() {
    MutexRef ref(m_pMutex);
    std::unique_lock<MutexRef> lock(ref);
    m_isReleasingWaiters = true;
    announceResultLocked();
    m_resultChanged.wait(lock, [this] { return m_waiters == 0; });
}

EThreadTask CECRClient::getTask() {
    MutexLock lock(m_pMutex);
    return m_task;
}

int CECRClient::setTask(EThreadTask task) {
    {
        MutexLock lock(m_pMutex);
        if (!isIdleLike(m_task))
            return ECRC_TASKRUNNING;
        m_task = task;
    }
    m_taskChanged.notify_all();
    return ECRC_OK;
}

void CECRClient::endTaskLocked(int result) {
    m_taskResult = static_cast<std::uint32_t>(result);
    m_task = EThreadTask_Idle;
    ret(result);
    m_guardReason = m_pendingGuardReason;
    m_pendingGuardReason = EGuardReason_None;
    m_isCorrectionRequested = false;
    m_lastResult = result != 0 ? 1 : 0;
    m_isCheckTermRequested = false;
    m_isCheckTermSent = false;
    countResultEventLocked(); // the callers wake the waiters after unlocking
}

int CECRClient::resetTask(int result) {
    {
        MutexLock lock(m_pMutex);
        endTaskLocked(result);
    }
    m_taskChanged.notify_all();
    m_resultChanged.notify_all();
    return 0;
}

int CECRClient::cancelTask() {
    if (isIdleLike(getTask()))
        return 0;
    MutexRef ref(m_pMutex);
    std::unique_lock<MutexRef> lock(ref);
    m_task = EThreadTask_Cancel;
    m_taskChanged.notify_all();
    m_taskChanged.wait(lock, [this] { return m_task == EThreadTask_Idle || m_pThread == nullptr; });
    return 0;
}

int CECRClient::cancelLogic(EThreadTask task) {
    if (task != EThreadTask_Cancel)
        return 1;
    CTrace::Write("CECRClient::cancelLogic | cTask == EThreadTask_Cancel");
    int rc = m_proto.sendAbort();
    {
        MutexLock lock(m_pMutex);
        // A cancelled operation stays the running task until its answer
        // ends it, so that no other operation starts meanwhile. A second
        // cancel set since is left for the next pass.
        if (m_task == EThreadTask_Cancel)
            m_task = m_runningTask;
    }
    m_taskChanged.notify_all();
    return rc == 0 ? 0 : Communication::COMM_NOTCONNECTED;
}

int CECRClient::initLogic() {
    return 0;
}

bool CECRClient::isInited() {
    MutexLock lock(m_pMutex);
    return m_isInited;
}

void CECRClient::setLastResult(std::uint8_t value) {
    MutexLock lock(m_pMutex);
    m_lastResult = value;
}

int CECRClient::TrnDuringProcess() {
    {
        MutexLock lock(m_pMutex);
        if (!m_isCheckTermRequested)
            return 0;
        m_isCheckTermRequested = false;
    }
    if (m_proto.sendByte(kCheckTermByte) != 0)
        return ECRC_SENDFAILED;
    m_isCheckTermSent = true;
    m_lastRecvTime = std::chrono::steady_clock::now();
    return 0;
}

bool CECRClient::IsPingExpired() {
    return std::chrono::steady_clock::now() - m_lastRecvTime >= kCheckTermEcho;
}

void* CECRClient_threadEntry(void* engine) {
    return CECRClient::threadEntry(engine);
}

void* CECRClient::threadEntry(void* engine) {
    static_cast<CECRClient*>(engine)->threadFunc();
    return nullptr;
}

int CECRClient::threadFunc() {
    // Everything the worker logs belongs to this instance.
    CLogScope logScope(&m_log);
    {
        // Started and idle in one step: whoever waits for the start may set
        // a task at once. A task set before the worker began stays.
        MutexLock lock(m_pMutex);
        m_isThreadStarted = true;
        m_isCorrectionRequested = false;
        m_isCheckTermRequested = false;
        if (isIdleLike(m_task))
            m_task = EThreadTask_Idle;
    }
    m_taskChanged.notify_all();
    // A stop is looked at before each task: a task still pending then is
    // ended by stopThread, not sent to a terminal that is being closed.
    while (!m_isStopRequested) {
        EThreadTask task = getTask();
        if (task == EThreadTask_Exit) {
            resetTask(ECRC_OK);
            return 0;
        }
        int cancelled = cancelLogic(task);
        if (cancelled == 0)
            resetTask(ECRC_OK);
        else if (cancelled == Communication::COMM_NOTCONNECTED)
            resetTask(ECRC_DISCONNECTED);
        else
            runTask(task);
    }
    return 0;
}

void CECRClient::runInitialisation() {
    {
        MutexLock lock(m_pMutex);
        m_isInited = false;
    }
    int result = initLogic();
    if (result == 0) {
        // Set before the result is published: whoever sees the task end
        // successfully may start an operation at once.
        MutexLock lock(m_pMutex);
        m_isInited = true;
    }
    resetTask(result);
}

void CECRClient::idleWait(EThreadTask seen) {
    MutexRef ref(m_pMutex);
    std::unique_lock<MutexRef> lock(ref);
    m_taskChanged.wait(lock, [this, seen] { return m_task != seen || m_isStopRequested; });
}

int CECRClient::runOperation(EThreadTask task) {
    switch (task) {
    case EThreadTask_Ping:
        return Ping();
    case EThreadTask_Confirm:
        return Confirm();
    case EThreadTask_Purchase:
        return Purchase();
    case EThreadTask_StartScenario:
        return StartScenario();
    case EThreadTask_SendFile:
        return SendFile();
    case EThreadTask_ReqCurrReceipt:
        return ReqCurrReceipt();
    case EThreadTask_ReqDataFile:
        return ReqDataFile();
    default:
        return runCatalogued(task);
    }
}

void CECRClient::runTask(EThreadTask task) {
    if (task == EThreadTask_Init) {
        runInitialisation();
        return;
    }
    bool isOperation = task == EThreadTask_Ping || task == EThreadTask_Confirm ||
                       task == EThreadTask_Purchase || task == EThreadTask_StartScenario ||
                       task == EThreadTask_SendFile || task == EThreadTask_ReqCurrReceipt ||
                       task == EThreadTask_ReqDataFile || task == EThreadTask_ResolveOutcome ||
                       hasCatalogueEntry(task);
    if (!isOperation) {
        idleWait(task); // idle, or a value without an operation
        return;
    }
    m_runningTask = task;
    int result;
    if (task == EThreadTask_ResolveOutcome)
        result = resolveOutcome();
    else if (isMoneyMoving(task) && m_guard.isOn())
        result = runGuarded(task);
    else
        result = runOperation(task);
    m_runningTask = EThreadTask_Idle;
    resetTask(result);
}
