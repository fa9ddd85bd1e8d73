#pragma once

#include <istream>
#include <ostream>
#include <string>

// The library's log. Everything outside Logger.cpp logs through these calls.
class VELALogger {
public:
    // Short log: calls, arguments, protocol events, errors (levels 1 and 2).
    // Returns 0; 3 when writing failed (the failure is swallowed).
    static int WriteShort(const std::string& text);
    // Detailed log: accessor calls and connection steps (level 2 only).
    static int WriteDetailed(const std::string& text);
    // Frame trace: one line per frame or control byte (level 3 only).
    static int WriteFrameTrace(const std::string& text);
    // Whether frame trace lines are written now (saves formatting them).
    static bool IsFrameTraceOn();
};

enum ESeverityLevel { trace = 0, debug = 1, info = 2, warning = 3, error = 4 };

// Writes the level's name for 0..4 and the number otherwise.
std::ostream& operator<<(std::ostream& out, ESeverityLevel level);
// Reads one word and sets the level whose name matches exactly; leaves the
// target unchanged when none does.
std::istream& operator>>(std::istream& in, ESeverityLevel& level);

// The log of one library instance: the file its useLogging chose, its own
// threshold, and the name its lines carry in a file that other instances
// share. Lines written on a thread inside a CLogScope of the instance go to
// its file only; lines written outside any scope belong to no instance and
// go to every open log file.
class CInstanceLog {
public:
    CInstanceLog();
    // Leaves the file; the last instance to leave a file closes it.
    ~CInstanceLog();
    CInstanceLog(const CInstanceLog&) = delete;
    CInstanceLog& operator=(const CInstanceLog&) = delete;

    // Sets up the instance's log file and threshold (records below it are
    // dropped; 5 drops everything). A path this instance used before, or an
    // empty path, only changes the threshold. Instances given the same path
    // share one file, rotation and all. A log file the library creates gets
    // no access for other users; an existing file keeps its mode. May throw;
    // nothing changes then.
    void configure(const std::string& path, ESeverityLevel level);
    // The name of the instance in a shared file, e.g. "127.0.0.1:2000" or
    // "/dev/ttyUSB0"; until set, "#n" with n counting the instances made.
    void setName(const std::string& name);

    struct State;

private:
    friend class CLogScope;
    State* m_state;
};

// Routes the log lines of the calling thread to log while the scope lasts
// (scopes nest; a null log means lines of no instance).
class CLogScope {
public:
    explicit CLogScope(CInstanceLog* log);
    ~CLogScope();
    CLogScope(const CLogScope&) = delete;
    CLogScope& operator=(const CLogScope&) = delete;

private:
    CInstanceLog::State* m_previous;
};

// Sets up the log of the code that runs outside any instance, by the rules
// of CInstanceLog::configure; its file is one of the open logs that lines
// of no instance reach. May throw.
void gvLoggingInit(const std::string& path, ESeverityLevel level);

// The calling thread's identifier as written in log lines: the native handle
// in lower-case hexadecimal.
std::string CurrentThreadIDToString();
