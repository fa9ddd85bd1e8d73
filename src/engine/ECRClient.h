#pragma once

#include "diagnostics/VELALogger.h"
#include "engine/ECRCodes.h"
#include "engine/OutcomeGuard.h"
#include "engine/ThreadTask.h"
#include "engine/TransactData.h"
#include "platform/Deadline.h"
#include "platform/Mutex.h"
#include "platform/Thread.h"
#include "protocol/ECRProto.h"
#include "protocol/TLVMessage.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <set>
#include <string>
#include <utility>

namespace vela {
class CFile;
}

// Kind of file fetched from the terminal, sent as ETag_DataKind.
enum VELA_DATA {
    VELA_DATA_RECEIPT = 1,  // the current receipt, delivered in ETag_Receipt
    VELA_DATA_DATAFILE = 3, // a data file, delivered in ETag_DataFile
};

// Message types that may end an operation.
using MsgTypeSet = std::set<unsigned>;

class EngineProbe;

// The transaction engine: owns the link protocol with its transport, the
// operation parameters, the current result message, the engine mutex and the
// worker thread. A caller's thread sets a task through the seam below; the
// worker runs it and ends it through resetTask, which records the result
// through the virtual ret.
//
// The mutex, the task, the parameter record and the current message are
// private: every caller-side access goes through a member of the seam that
// takes the mutex itself. The mutex is not recursive and no path takes it
// twice. ret runs with it held (from the seam and from resetTask), so an
// override must not take it; the last-result fields are atomics because ret
// also runs without it.
//
// Every change of the task, of the worker's start and of a stop request is
// announced on m_taskChanged, so the idle worker and the callers waiting for
// the worker wake at once instead of polling.
class CECRClient {
public:
    CECRClient();
    // Does not stop the worker: the owner calls stopThread() first.
    virtual ~CECRClient();
    CECRClient(const CECRClient&) = delete;
    CECRClient& operator=(const CECRClient&) = delete;

    // Returns code and records its error kind and number (and, for 2 and 5,
    // a failed last result).
    virtual int ret(int code);
    // Records code's error kind and number, and a failed last result for 2
    // and 5. Code 15 counts as a connection failure where unknownIsFailure.
    void recordError(int code, bool unknownIsFailure);

    // ---- The seam between the facade and the engine ----
    //
    // Starts task when the link is open and the worker idle, with store
    // writing the task's parameters (store(CTransactData&)); otherwise 5
    // (link closed) or 7 (another task runs) and nothing is stored. The code
    // is recorded through ret in the same critical section, so it can never
    // overwrite the result of a task that ends at once.
    template <typename Store> int startIfIdle(EThreadTask task, Store store);
    // Stores parameters under the same rules, without starting a task.
    template <typename Store> int storeIfIdle(Store store);
    // Stores parameters that may change while a task runs (extras,
    // corrections); the caller records its own result.
    template <typename Store> void storeAnyTime(Store store);
    // Reads the current result message: read(CTLVMessage&), which must not
    // change it.
    template <typename Read>
    auto readCurrent(Read read) -> decltype(read(std::declval<CTLVMessage&>()));
    // Sets the cancel task whatever runs; 5 when the link is closed. Recorded
    // through ret under the lock.
    int startCancel();
    // Asks the running purchase or scenario to send a correction. False, with
    // nothing stored, when neither runs: a correction never outlives the
    // operation it was meant for.
    bool requestCorrection(std::uint32_t amount, std::uint32_t addAmount);
    // Asks the running exchange to send a check-terminal byte.
    void requestCheckTerminal();
    // Asks the transport whether it is connected: 0 when it is, else its code
    // for why not (104 closed, 105 the terminal gone, 314 no transport).
    int transportState();
    // 0 when the link is open and initialised (and marks a finished last
    // result as 0); otherwise the transport's code, or 6 when not initialised.
    int linkReady();
    // The last result and, through taskResult, the code of the last task.
    std::uint8_t readLastResult(std::uint32_t& taskResult);
    void clearCurrentMsg();

    // ---- Waiting for the result ----
    //
    // A waiter enters, waits any number of times and leaves; the instance is
    // not freed while one is inside (see releaseWaiters). enterWait is false
    // once the instance is being freed: the caller must not wait then.
    bool enterWait();
    void leaveWait();
    // Returns the last result (and through taskResult the code of the last
    // task) at once when no task runs or timeoutMs is 0; otherwise once the
    // task ends, a status message comes in, a cancel or close is made, the
    // instance is being freed (released then reads true) or timeoutMs has
    // passed.
    std::uint8_t waitForResult(unsigned int timeoutMs, std::uint32_t& taskResult, bool& released);
    // Wakes every waiter for good and returns once all have left; later
    // waits return at once. Called before the instance is freed.
    void releaseWaiters();
    // Wakes the waiters, which then read the result again.
    void wakeWaiters();

    // Starts the worker unless one exists, and returns once it runs with its
    // task set. 0, or 6 (ECRC_NOTINITED) when the thread cannot be created.
    int startThread();
    // Asks the worker to end, joins and deletes it. A task it did not finish
    // ends with 11 (last result 1); otherwise the last result reads 0.
    void stopThread();

    EThreadTask getTask();
    // Sets task when the worker is idle (0 or 1): 0; otherwise 7, unchanged.
    int setTask(EThreadTask task);
    // Ends the current task with result: back to idle, the result recorded
    // through ret, the last result 0 or 1, the request flags cleared.
    int resetTask(int result);
    // Synchronous cancel: sets the cancel task and waits until the worker is
    // idle again.
    // Kept for hosts built on the engine that need a cancel that returns idle.
    int cancelTask();
    // With task the cancel task: sends the abort byte; the running operation
    // (if any) stays the task until its answer, else the task becomes idle.
    // 0 when the byte went out, 105 when not. Any other task: 1, nothing done.
    int cancelLogic(EThreadTask task);
    // The initialisation step the worker runs: nothing to exchange today, kept
    // as the one place where a terminal's start-up request belongs.
    int initLogic();
    bool isInited();
    void setLastResult(std::uint8_t value);
    // Sends a requested check-terminal byte and arms the echo watch.
    int TrnDuringProcess();
    // True once 2 seconds have passed since m_lastRecvTime.
    bool IsPingExpired();

    int threadFunc();
    static void* threadEntry(void* engine);

    // The exchanges the worker runs (see ECRExchange.cpp).
    int Run(CTLVMessage& msg);
    int ProcessFinish(const MsgTypeSet& types, CTLVMessage& msg);
    int CheckResult(CTLVMessage& msg);
    bool isAddResultError(CTLVMessage& msg);
    int Ping();
    int Confirm();
    int Purchase();
    int StartScenario();
    int correctTransaction(CTLVMessage& msg);

    // ---- The outcome guard (see ECROutcome.cpp) ----
    // Switches the guard (see COutcomeGuard::configure): 0, 1 when the path
    // cannot be opened, 7 while a task runs (nothing changes then).
    int configureGuard(const char* path);
    int outcomeState() const { return m_guard.state(); }
    // Starts the resolution: 0, 5 link closed, 7 another task runs, 8
    // nothing in doubt. Recorded through ret.
    int startResolve();
    // Ends the doubt: 0, 7 while a task runs, 8 nothing in doubt.
    int dismissOutcome();
    // The library's own reason for the last failure (EGuardReason), 0 when
    // the usual description applies.
    int guardReason() const { return m_guardReason; }
    // True for the operations that move money and that the guard watches.
    static bool isMoneyMoving(EThreadTask task);

    // File transfer (see ECRFileTransfer.cpp).
    int SendFile();
    int ReqFile(VELA_DATA kind);
    int ReqCurrReceipt();
    int ReqDataFile();

protected:
    // Makes the worker thread; null when the system cannot create it.
    virtual Thread* createWorker();

    // True while a worker thread object exists (read under the mutex).
    bool hasWorker();
    // Blocks until the worker has ended the task (or no worker runs).
    void waitForTaskEnd(EThreadTask task);
    // Starts the initialisation task when the worker is idle: 0, else 7.
    // Needs no open link: the link opens once the initialisation succeeded.
    int startInitialisation();
    // Opens or closes the link for the seam. Closed, no task can start, and
    // no caller's thread touches the transport, so it may be replaced.
    void setLinkOpen(bool open);

    // The instance's own log. Its worker writes into it; the facade enters
    // it on the caller's thread for each call (CLogScope).
    CInstanceLog m_log;
    CECRProto m_proto;
    std::atomic<std::uint8_t> m_lastResult{0}; // 0 succeeded, 1 failed, 2 running
    std::atomic<std::uint32_t> m_errorKind{0}; // 0..4, see ret
    std::atomic<std::uint32_t> m_errorCode{0}; // selects the error description
    std::atomic<std::uint8_t> m_commType{0};   // 0 serial line, 1 TCP
    std::atomic<std::uint8_t> m_errorLang{0};  // 0 English, 1 Ukrainian, 2 Russian
    // Written by the facade only inside a store of the seam (under the mutex).
    std::uint8_t m_ecrDataType = 0; // data type of a file to send; 2 bitmap
    std::uint8_t m_ecrCommand = 0;  // command sent with a file
    std::uint32_t m_screenNumber = 0;
    std::atomic<std::uint32_t> m_taskResult{0};
    // The guard's reason for the last recorded code: cleared by every code
    // recorded (recordError), set after it by a refusal of the guard and by
    // the end of a task that the guard left in doubt. Read by the error
    // description.
    std::atomic<int> m_guardReason{EGuardReason_None};

private:
    friend class EngineProbe;

    // Ends the current task with result; the caller holds the mutex.
    void endTaskLocked(int result);
    // Wakes the waiters of waitForResult; the caller holds the mutex.
    void announceResultLocked();
    // Counts an event for the waiters of waitForResult without waking them
    // yet; the caller holds the mutex and calls m_resultChanged.notify_all()
    // once it has released it, so that a woken waiter finds the mutex free.
    void countResultEventLocked();
    // Why a task cannot start now: 5 (link closed), 7 (another task runs),
    // else 0. The caller holds the mutex.
    int refusalWhileBusyLocked() const;

    Mutex* m_pMutex;
    EThreadTask m_task = EThreadTask_None;
    CTransactData m_transactData;
    CTLVMessage m_currentMsg;
    std::condition_variable_any m_taskChanged;
    // Announces to the waiters of waitForResult what may change the result:
    // a task's end, a status message, a cancel, a close, the release.
    std::condition_variable_any m_resultChanged;
    std::uint64_t m_resultEvents = 0; // counts those announcements
    unsigned m_waiters = 0;           // threads between enterWait and leaveWait
    bool m_isReleasingWaiters = false;
    bool m_isLinkOpen = false; // see setLinkOpen
    bool m_isInited = false;
    Thread* m_pThread = nullptr; // the worker; null while none runs
    bool m_isThreadStarted = false;
    std::atomic<bool> m_isStopRequested{false};
    bool m_isCorrectionRequested = false;
    bool m_isCheckTermRequested = false;
    COutcomeGuard m_guard;
    // Worker-only: the reason the running task will end with.
    int m_pendingGuardReason = EGuardReason_None;
    // Worker-only, for the guarded operation that runs: whether its request
    // has been sent and how, and whether its final answer came in.
    bool m_isRequestSent = false;
    CECRProto::SendFate m_requestFate = CECRProto::SendFate::NotWritten;
    bool m_isFinalAnswerSeen = false;
    bool m_isFinalAckWritten = true;
    // Bitmap geometry sent with the first block: width, then height.
    std::uint32_t m_imageParams[2] = {0, 0};

    // Worker-only state.
    // The operation the worker runs; idle between operations. A sent abort
    // gives the task back to it, so that it stays the running task.
    EThreadTask m_runningTask = EThreadTask_Idle;
    // How long a cancelled exchange waits for the terminal's answer after
    // the first abort went out before it ends with 17.
    std::chrono::milliseconds m_abortAnswerWait;
    // When that wait ends; never while no abort has gone out in the exchange.
    Deadline m_abortAnswerDeadline = Deadline::never();
    // When the last check-terminal byte went out or the last status message
    // or answer came in. A monotonic clock: the 2-second echo watch must not
    // follow changes of the wall clock nor lose a second to rounding.
    std::chrono::steady_clock::time_point m_lastRecvTime{};
    bool m_isCheckTermSent = false;

    // The pass of the worker loop for a task other than exit and cancel.
    void runTask(EThreadTask task);
    int runOperation(EThreadTask task);
    // The idle wait: until the task changes or a stop is asked.
    void idleWait(EThreadTask seen);
    void runInitialisation();
    // The operations whose request the catalogue describes (ECRRequests.cpp).
    int runCatalogued(EThreadTask task);
    static bool hasCatalogueEntry(EThreadTask task);

    // ---- The receive loop (ECRExchange.cpp) ----
    // What the loop does next.
    enum class Steer {
        KeepWaiting, // receive again
        Answered,    // the final answer is in the message, to be judged
        Ended,       // the exchange ends with the outcome's code
    };
    struct Outcome {
        Steer steer;
        int code; // the result code when Ended
    };
    // How a stop request ends an exchange.
    enum class StopRule {
        OnWait,        // at a receive time-out or status message: 9
        BeforeReceive, // before the next receive: 11 (the operation was cut off)
    };
    // The constant rules of one kind of exchange.
    struct ExchangePolicy {
        bool servesCheckTerminal; // sends a requested check-terminal byte
        bool servesCorrections;   // sends a requested correction
        bool stampsAnswer;        // a received answer postpones the echo watch
        StopRule stop;
        bool abortEnds;     // a sent abort ends the exchange with 1
        bool assemblesFile; // answers are file parts, judged in the loop
        bool tracesFailure; // receive failures get the purchase's trace line
    };
    static const ExchangePolicy kGenericExchange;
    static const ExchangePolicy kPurchaseExchange;
    static const ExchangePolicy kFileSendExchange;
    static const ExchangePolicy kFileFetchExchange;

    int sendRequest(CTLVMessage& msg);
    // Receives until the final answer is in msg (Answered) or the exchange
    // ends with a code (Ended).
    Outcome awaitAnswer(CTLVMessage& msg, const ExchangePolicy& policy);
    Outcome beforeReceive(CTLVMessage& msg, const ExchangePolicy& policy);
    Outcome afterReceive(int rc, CTLVMessage& msg, const ExchangePolicy& policy, bool& watchEcho);
    // A pending cancel: the abort goes out, and the policy says what then.
    Outcome serveCancel(const ExchangePolicy& policy);
    // A pass without an answer: stop and exit requests.
    Outcome onQuietPass(const ExchangePolicy& policy, int stopCode);
    Outcome judgeFilePart(CTLVMessage& msg, const ExchangePolicy& policy);
    void keepStatus(CTLVMessage& msg);
    int runPurchaseLoop(CTLVMessage& msg, const MsgTypeSet& types);
    // A copy of the operation parameters taken under the mutex: the facade
    // may write some of them (corrections, extras) while a request is built.
    CTransactData takeParameters();

    // The outcome guard's worker side (ECROutcome.cpp).
    int runGuarded(EThreadTask task);
    int readBaseline(GuardedOperation& operation);
    int lookup(CTLVMessage& request, unsigned answerType, CTLVMessage& answer);
    int readBatchCount(std::uint32_t& count, bool& hasNumber, std::uint32_t& number);
    int readTxnByOrder(std::uint32_t order, CTLVMessage& answer);
    int finishGuarded(int result);
    int resolveOutcome();
    int judgeBatch(const GuardedOperation& op, int& state);
    int judgeNewTransaction(const GuardedOperation& op, int& state);
    int anchorStillInPlace(const GuardedOperation& op, bool& inPlace);
    // The guard's refusal of task while an outcome is in doubt: 1, else 0.
    // The caller holds the mutex and records the reason.
    int refusalByGuardLocked(EThreadTask task);

    // File transfer steps (ECRFileTransfer.cpp).
    int readBitmapGeometry(const std::string& path);
    int sendFileBlocks(vela::CFile& file, std::uint8_t dataType, std::uint8_t command);
};

template <typename Store> int CECRClient::startIfIdle(EThreadTask task, Store store) {
    MutexLock lock(m_pMutex);
    int refused = refusalWhileBusyLocked();
    bool refusedByGuard = false;
    if (refused == ECRC_OK) {
        refused = refusalByGuardLocked(task);
        refusedByGuard = refused != ECRC_OK;
    }
    if (refused != ECRC_OK) {
        int code = ret(refused);
        if (refusedByGuard) {
            m_guardReason = EGuardReason_OutcomeUnknown; // after ret, which clears it
            // A caller that polls instead of reading the return value must
            // not read the refused payment as a success.
            m_lastResult = 1;
        }
        return code;
    }
    store(m_transactData);
    m_task = task;
    m_lastResult = 2;
    m_taskChanged.notify_all(); // the worker wakes once the lock is released
    return ret(ECRC_OK);
}

template <typename Store> int CECRClient::storeIfIdle(Store store) {
    MutexLock lock(m_pMutex);
    int refused = refusalWhileBusyLocked();
    if (refused != ECRC_OK)
        return ret(refused);
    store(m_transactData);
    return ret(ECRC_OK);
}

template <typename Store> void CECRClient::storeAnyTime(Store store) {
    MutexLock lock(m_pMutex);
    store(m_transactData);
}

template <typename Read>
auto CECRClient::readCurrent(Read read) -> decltype(read(std::declval<CTLVMessage&>())) {
    MutexLock lock(m_pMutex);
    return read(m_currentMsg);
}

// The worker's start routine: runs the loop of the engine passed.
void* CECRClient_threadEntry(void* engine);
