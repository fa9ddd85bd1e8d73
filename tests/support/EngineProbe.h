#pragma once

// The one way tests reach the engine's and the facade's inner state: plain
// references to the fields, and the engine's lock for tests that act as the
// worker or the facade would.
#include "client/VELAECRClient.h"
#include "engine/ECRClient.h"

#include <condition_variable>

class EngineProbe {
public:
    explicit EngineProbe(CECRClient& engine)
        : m_lastResult(engine.m_lastResult), m_errorKind(engine.m_errorKind),
          m_errorCode(engine.m_errorCode), m_taskResult(engine.m_taskResult),
          m_commType(engine.m_commType), m_errorLang(engine.m_errorLang),
          m_ecrDataType(engine.m_ecrDataType), m_ecrCommand(engine.m_ecrCommand),
          m_screenNumber(engine.m_screenNumber), m_transactData(engine.m_transactData),
          m_currentMsg(engine.m_currentMsg), m_task(engine.m_task), m_isInited(engine.m_isInited),
          m_isThreadStarted(engine.m_isThreadStarted), m_isStopRequested(engine.m_isStopRequested),
          m_isCorrectionRequested(engine.m_isCorrectionRequested),
          m_isCheckTermRequested(engine.m_isCheckTermRequested),
          m_isCheckTermSent(engine.m_isCheckTermSent), m_taskChanged(engine.m_taskChanged),
          m_abortAnswerWait(engine.m_abortAnswerWait), m_engine(engine) {}

    // The engine mutex, for reads and writes that the engine makes under it.
    Mutex* mutex() { return m_engine.m_pMutex; }
    Thread* worker() {
        MutexLock lock(mutex());
        return m_engine.m_pThread;
    }
    // Sets task as the facade's start does, without the link check.
    void startUnderLock(EThreadTask task) {
        {
            MutexLock lock(mutex());
            m_task = task;
            m_lastResult = 2;
        }
        m_taskChanged.notify_all();
    }
    void setLinkOpen(bool open) { m_engine.setLinkOpen(open); }
    int checkResult(CTLVMessage& msg) { return m_engine.CheckResult(msg); }

    std::atomic<std::uint8_t>& m_lastResult;
    std::atomic<std::uint32_t>& m_errorKind;
    std::atomic<std::uint32_t>& m_errorCode;
    std::atomic<std::uint32_t>& m_taskResult;
    std::atomic<std::uint8_t>& m_commType;
    std::atomic<std::uint8_t>& m_errorLang;
    std::uint8_t& m_ecrDataType;
    std::uint8_t& m_ecrCommand;
    std::uint32_t& m_screenNumber;
    CTransactData& m_transactData;
    CTLVMessage& m_currentMsg;
    EThreadTask& m_task;
    bool& m_isInited;
    bool& m_isThreadStarted;
    std::atomic<bool>& m_isStopRequested;
    bool& m_isCorrectionRequested;
    bool& m_isCheckTermRequested;
    bool& m_isCheckTermSent;
    std::condition_variable_any& m_taskChanged;
    // Set before a task starts: the worker reads it.
    std::chrono::milliseconds& m_abortAnswerWait;

private:
    CECRClient& m_engine;
};

// The facade's own fields.
class FacadeProbe : public EngineProbe {
public:
    explicit FacadeProbe(CVELAECRClient& client)
        : EngineProbe(client), m_lastCode(client.m_lastCode), m_isNewScreen(client.m_isNewScreen) {}

    std::atomic<std::uint32_t>& m_lastCode;
    bool& m_isNewScreen;
};
