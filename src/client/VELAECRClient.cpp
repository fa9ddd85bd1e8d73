// The facade's life, result state, guard and control calls.
#include "client/VELAECRClient.h"

#include "client/ResultTexts.h"
#include "diagnostics/VELALogger.h"
#include "diagnostics/common.h"
#include "velaecr_version.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

namespace {
// Above the highest severity: nothing is written.
const ESeverityLevel kLoggingOff = static_cast<ESeverityLevel>(5);

// A log path must name a regular file or nothing yet. A device, FIFO or
// directory is refused: the log is rotated by renaming its file, which must
// never happen to a device node such as /dev/null, and the library never
// writes to a terminal or a pipe.
bool namesNonRegularFile(const char* path) {
    struct stat info;
    return stat(path, &info) == 0 && !S_ISREG(info.st_mode);
}
} // namespace

// Logging starts switched off: the instance's log has no file until its
// useLogging names one.
CVELAECRClient::CVELAECRClient() : m_version(VELAECR_VERSION_STRING) {}

CVELAECRClient::~CVELAECRClient() {
    // No thread may still be waiting for a result when the instance goes.
    releaseWaiters();
    CommClose();
}

// Code 15 is recorded as its own number here, as any other code that is not
// a failure of the connection or the terminal.
int CVELAECRClient::ret(int code) {
    recordError(code, false);
    m_lastCode = static_cast<std::uint32_t>(code);
    return code;
}

bool CVELAECRClient::IsOpenedAndInited(int& code) {
    code = linkReady();
    return code == ECRC_OK;
}

int CVELAECRClient::startOperation(EThreadTask task) {
    return startOperation(task, [](CTransactData&) {});
}

int CVELAECRClient::Confirm() {
    CLogScope logScope(&m_log);
    VELALogger::WriteShort("call Confirm()");
    return startOperation(EThreadTask_Confirm);
}

int CVELAECRClient::Ping() {
    CLogScope logScope(&m_log);
    VELALogger::WriteShort("call Ping()");
    return startOperation(EThreadTask_Ping);
}

int CVELAECRClient::Cancel() {
    CLogScope logScope(&m_log);
    VELALogger::WriteShort("call Cancel()");
    int code = ECRC_OK;
    if (!IsOpenedAndInited(code))
        return ret(ECRC_PORTNOTOPENED);
    return startCancel();
}

int CVELAECRClient::CheckTerminal() {
    CLogScope logScope(&m_log);
    VELALogger::WriteShort("call CheckTerminal() ");
    requestCheckTerminal();
    return ECRC_OK;
}

int CVELAECRClient::UseMac(unsigned char, const char*) {
    CLogScope logScope(&m_log);
    VELALogger::WriteShort("call UseMac()");
    return ret(ECRC_OK);
}

// An empty path keeps the current file (if any) and changes only the level.
int CVELAECRClient::useLogging(unsigned char level, const char* path) {
    CLogScope logScope(&m_log);
    if (path == nullptr || namesNonRegularFile(path))
        return ECRC_ERROR;
    ESeverityLevel threshold = kLoggingOff;
    if (level == 1 || level == '1')
        threshold = error; // short messages
    else if (level == 2 || level == '2')
        threshold = warning; // short and detailed messages
    else if (level == 3 || level == '3')
        threshold = info; // also one line per frame and control byte
    try {
        m_log.configure(path, threshold);
    } catch (...) {
        return ECRC_ERROR;
    }
    VELALogger::WriteShort("call useLogging() in version: " + m_version);
    VELALogger::WriteShort(std::string("FilePath: ") + path);
    VELALogger::WriteShort("Logging level: " + ToString(level));
    return ret(ECRC_OK);
}

int CVELAECRClient::SetErrorLang(unsigned char language) {
    CLogScope logScope(&m_log);
    static const char* const kLanguages[] = {"English", "Ukrainian", "Russian"};
    VELALogger::WriteShort("call SetErrorLang()");
    if (language > 2) {
        VELALogger::WriteShort("Error Language: Unknown language");
        return ECRC_ERROR;
    }
    m_errorLang = language;
    VELALogger::WriteShort(std::string("Error Language: ") + kLanguages[language]);
    return ECRC_OK;
}

int CVELAECRClient::get_LastResult(unsigned char& value) {
    CLogScope logScope(&m_log);
    VELALogger::WriteDetailed("call get_LastResult()");
    std::uint32_t taskResult = 0;
    value = readLastResult(taskResult);
    if (value == 1 && taskResult != 0)
        m_lastCode = taskResult;
    return ECRC_OK;
}

namespace {
// Keeps the instance from being freed while a thread waits on it.
class WaitTicket {
public:
    explicit WaitTicket(CECRClient& engine) : m_engine(engine), m_entered(engine.enterWait()) {}
    ~WaitTicket() {
        if (m_entered)
            m_engine.leaveWait();
    }
    WaitTicket(const WaitTicket&) = delete;
    WaitTicket& operator=(const WaitTicket&) = delete;
    bool entered() const { return m_entered; }

private:
    CECRClient& m_engine;
    bool m_entered;
};
} // namespace

// What get_LastResult gives, once the running operation has ended, a status
// message has come in, or timeoutMs has passed. An instance being freed
// gives 1 at once.
int CVELAECRClient::WaitResult(unsigned int timeoutMs, unsigned char& value) {
    CLogScope logScope(&m_log);
    WaitTicket ticket(*this);
    if (!ticket.entered())
        return ECRC_ERROR;
    VELALogger::WriteDetailed("call WaitResult()");
    std::uint32_t taskResult = 0;
    bool released = false;
    std::uint8_t lastResult = waitForResult(timeoutMs, taskResult, released);
    if (released)
        return ECRC_ERROR;
    value = lastResult;
    if (value == 1 && taskResult != 0)
        m_lastCode = taskResult;
    return ECRC_OK;
}

int CVELAECRClient::get_LastErrorCode(unsigned char& value) {
    CLogScope logScope(&m_log);
    VELALogger::WriteDetailed("call get_LastErrorCode()");
    value = static_cast<unsigned char>(m_errorKind & 0xFF);
    return ECRC_OK;
}

int CVELAECRClient::get_LibraryVersion(char* buffer, int size) {
    CLogScope logScope(&m_log);
    VELALogger::WriteDetailed("call get_LibraryVersions() ");
    if (buffer == nullptr || size < 0 || static_cast<std::size_t>(size) < m_version.size())
        return ECRC_ERROR;
    std::memset(buffer, 0, static_cast<std::size_t>(size));
    std::memcpy(buffer, m_version.data(), m_version.size());
    return ECRC_OK;
}

int CVELAECRClient::getECRCDescription(int code, char* buffer, int size) {
    if (buffer == nullptr || size <= 0)
        return ECRC_OK;
    const char* text = code >= 0 && code <= ECRC_UNKNOWN ? gErrorsD[code] : gErrorsD[ECRC_UNKNOWN];
    std::memset(buffer, 0, static_cast<std::size_t>(size));
    std::size_t length = std::min(std::strlen(text), static_cast<std::size_t>(size));
    std::memcpy(buffer, text, length);
    return ECRC_OK;
}

int CVELAECRClient::SetOutcomeGuard(const char* journalPath) {
    CLogScope logScope(&m_log);
    VELALogger::WriteShort("call SetOutcomeGuard()");
    VELALogger::WriteShort(std::string("JournalPath: ") +
                           (journalPath == nullptr ? "(off)" : journalPath));
    int code = configureGuard(journalPath);
    if (code == ECRC_ERROR)
        VELALogger::WriteShort("error: outcome journal cannot be opened");
    return code;
}

int CVELAECRClient::OutcomeState() {
    CLogScope logScope(&m_log);
    VELALogger::WriteDetailed("call OutcomeState()");
    return outcomeState();
}

int CVELAECRClient::ResolveOutcome() {
    CLogScope logScope(&m_log);
    VELALogger::WriteShort("call ResolveOutcome()");
    int code = ECRC_OK;
    if (!IsOpenedAndInited(code))
        return ret(ECRC_PORTNOTOPENED);
    return startResolve();
}

int CVELAECRClient::DismissOutcome() {
    CLogScope logScope(&m_log);
    VELALogger::WriteShort("call DismissOutcome()");
    return dismissOutcome();
}
