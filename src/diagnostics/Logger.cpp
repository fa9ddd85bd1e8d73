// The one translation unit that includes Boost.Log. Everything else logs
// through VELALogger.
#include "diagnostics/VELALogger.h"

#include <boost/core/null_deleter.hpp>
#include <boost/log/attributes/clock.hpp>
#include <boost/log/attributes/constant.hpp>
#include <boost/log/core.hpp>
#include <boost/log/expressions.hpp>
#include <boost/log/sinks/sync_frontend.hpp>
#include <boost/log/sinks/text_file_backend.hpp>
#include <boost/log/sinks/text_ostream_backend.hpp>
#include <boost/log/sources/global_logger_storage.hpp>
#include <boost/log/sources/record_ostream.hpp>
#include <boost/log/sources/severity_logger.hpp>
#include <boost/log/support/date_time.hpp>
#include <boost/thread/thread.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <set>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace logging = boost::log;
namespace sinks = boost::log::sinks;
namespace expr = boost::log::expressions;
namespace keywords = boost::log::keywords;

namespace {

const char* const gpStrings[] = {"trace", "debug", "info", "warning", "error"};
const std::size_t kLevelCount = sizeof gpStrings / sizeof gpStrings[0];
const unsigned long kRotationSize = 1048576; // 1 MiB

typedef sinks::synchronous_sink<sinks::text_file_backend> FileSink;

BOOST_LOG_ATTRIBUTE_KEYWORD(severity, "Severity", ESeverityLevel)
BOOST_LOG_ATTRIBUTE_KEYWORD(timestamp, "TimeStamp", boost::posix_time::ptime)

std::string hexThreadId(unsigned long long handle) {
    std::ostringstream text;
    text << std::hex << std::nouppercase << handle;
    return text.str();
}

// When the file passes the rotation size it is renamed to "<path>.1"
// (replacing an older one) and a fresh file is started, so the log stays
// bounded on small machines. Closing the sink renames nothing: the next run
// or the next switch back to this path appends to the same file.
std::string rotationTarget(const std::string& path) {
    std::string pattern;
    for (char c : path) {
        pattern += c;
        if (c == '%')
            pattern += '%'; // a literal '%' in the path, not a placeholder
    }
    return pattern + ".1";
}

bool exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// Takes read, write and execute access away from other users. The log holds
// what the cash register did, which is nobody else's business.
void closeToOthers(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && (info.st_mode & S_IRWXO) != 0)
        chmod(path.c_str(), info.st_mode & 07770);
}

// Called by the sink each time it opens its file. A file that did not exist
// when the sink was set up, and every file started after a rotation (the full
// one was renamed away), was created by the sink and is closed to others; an
// existing file keeps its mode.
void installOpenHandler(FileSink& sink, const std::string& path) {
    auto createdBySink = boost::make_shared<bool>(!exists(path));
    sink.locked_backend()->set_open_handler([path, createdBySink](std::ostream&) {
        if (*createdBySink)
            closeToOthers(path);
        *createdBySink = true;
    });
}

// Throws when path cannot be opened for appending (a directory, a place
// without write permission, a file system that takes no new files). A file
// made only for the check is removed again: the sink creates it with the
// first record that passes the filter.
void requireAppendable(const std::string& path) {
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    bool created = false;
    if (fd < 0 && errno == ENOENT) {
        fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        created = fd >= 0;
    }
    if (fd < 0)
        throw std::runtime_error("log file cannot be opened for appending: " + path);
    close(fd);
    if (created)
        unlink(path.c_str());
}

boost::shared_ptr<FileSink> makeFileSink(const std::string& path) {
    boost::shared_ptr<FileSink> sink = boost::make_shared<FileSink>(
        keywords::file_name = path, keywords::target_file_name = rotationTarget(path),
        keywords::open_mode = std::ios_base::out | std::ios_base::app, keywords::auto_flush = true,
        keywords::rotation_size = kRotationSize, keywords::enable_final_rotation = false);
    sink->set_formatter(expr::stream << expr::format_date_time(timestamp, "%d/%m/%Y %H:%M:%S")
                                     << " " << expr::smessage);
    installOpenHandler(*sink, path);
    return sink;
}

// A sink taken out of the core closes its file but is kept for the life of
// the process: a record in flight on another thread may still refer to it,
// and the file must stay where it is (no rename to "<path>.1").
void retireSink(const boost::shared_ptr<FileSink>& sink,
                std::vector<boost::shared_ptr<FileSink>>& retired) {
    {
        auto backend = sink->locked_backend(); // waits for a write under way
        backend->set_target_file_name_pattern(std::string());
        backend->rotate_file(); // closes the file; no target, so no rename
    }
    retired.push_back(sink);
}

BOOST_LOG_ATTRIBUTE_KEYWORD(target, "Target", unsigned)

const int kOff = 5; // above every severity: nothing passes

// One log file and the instances that write to it. Records carry the
// target number of the file they are meant for; 0 marks a line of no
// instance, which every file takes at or above its broadcast threshold.
struct LogFile {
    std::string path;
    boost::shared_ptr<FileSink> sink;
    unsigned target = 0;
    std::vector<CInstanceLog::State*> owners; // under the registry's mutex
    // Set once a second instance has joined: from then on, until the file
    // is closed, every instance line names its instance, so that the lines
    // stay readable after the others have left.
    std::atomic<bool> shared{false};
    // The lowest threshold of its owners: lines of no instance pass it.
    std::atomic<int> broadcastThreshold{kOff};
};

// Every open log file, by path. Lives for the whole process (never
// destroyed): a thread may still log while the library is unloaded.
struct Registry {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<LogFile>> files;
    // Sinks taken out of the core: kept, closed, for records in flight.
    std::vector<boost::shared_ptr<FileSink>> retired;
    unsigned nextTarget = 1;
    // The lowest broadcast threshold of all files: a cheap first test for
    // lines of no instance.
    std::atomic<int> lowestThreshold{kOff};
};

Registry& registry() {
    static Registry* instance = new Registry();
    return *instance;
}

std::atomic<unsigned> gInstanceCount{0};

} // namespace

struct CInstanceLog::State {
    // Guards file and name; held while a line is pushed, so that a line never
    // goes to a file the instance has just left.
    std::mutex mutex;
    std::shared_ptr<LogFile> file;
    std::string name;
    std::atomic<int> threshold{kOff};
    std::atomic<bool> hasFile{false}; // file is set: read without the mutex
    // Paths this instance has used: going back to one only changes the
    // threshold. Under the registry's mutex.
    std::unordered_set<std::string> usedPaths;
};

namespace {

thread_local CInstanceLog::State* tl_currentLog = nullptr;

// Keeps the core from ever printing: with no sink of its own the logging
// core would print records to the console, and the library never prints.
void installSilentSink() {
    typedef sinks::synchronous_sink<sinks::text_ostream_backend> SilentSink;
    boost::shared_ptr<SilentSink> silent = boost::make_shared<SilentSink>();
    silent->set_filter([](const logging::attribute_value_set&) { return false; });
    boost::shared_ptr<logging::core> core = logging::core::get();
    core->add_sink(silent);
    core->add_global_attribute("TimeStamp", logging::attributes::local_clock());
}

void updateThresholdsLocked(Registry& reg, LogFile& file) {
    int lowest = kOff;
    for (CInstanceLog::State* owner : file.owners)
        lowest = std::min(lowest, owner->threshold.load());
    file.broadcastThreshold = lowest;
    int overall = kOff;
    for (const auto& entry : reg.files)
        overall = std::min(overall, entry.second->broadcastThreshold.load());
    reg.lowestThreshold = overall;
}

std::shared_ptr<LogFile> openFileLocked(Registry& reg, const std::string& path) {
    auto found = reg.files.find(path);
    if (found != reg.files.end())
        return found->second;
    requireAppendable(path);
    static std::once_flag silentOnce;
    std::call_once(silentOnce, installSilentSink);
    auto file = std::make_shared<LogFile>();
    file->path = path;
    file->target = reg.nextTarget++;
    file->sink = makeFileSink(path);
    std::weak_ptr<LogFile> weak = file;
    file->sink->set_filter([weak](const logging::attribute_value_set& values) {
        std::shared_ptr<LogFile> self = weak.lock();
        auto to = values[target];
        auto level = values[severity];
        if (!self || !to || !level)
            return false;
        if (to.get() == self->target)
            return true;
        return to.get() == 0 && static_cast<int>(level.get()) >= self->broadcastThreshold.load();
    });
    logging::core::get()->add_sink(file->sink);
    reg.files[path] = file;
    return file;
}

// Takes owner off its file; the last owner closes it.
void leaveFileLocked(Registry& reg, CInstanceLog::State& owner) {
    std::shared_ptr<LogFile> file;
    {
        std::lock_guard<std::mutex> lock(owner.mutex);
        file.swap(owner.file);
        owner.hasFile = false;
    }
    if (!file)
        return;
    file->owners.erase(std::remove(file->owners.begin(), file->owners.end(), &owner),
                       file->owners.end());
    if (file->owners.empty()) {
        logging::core::get()->remove_sink(file->sink);
        retireSink(file->sink, reg.retired);
        reg.files.erase(file->path);
    }
    updateThresholdsLocked(reg, *file);
}

void configureOwner(CInstanceLog::State& owner, const std::string& path, ESeverityLevel level) {
    Registry& reg = registry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    if (!path.empty() && owner.usedPaths.count(path) == 0) {
        // The new file is set up before the old one is left: a failure
        // changes nothing.
        std::shared_ptr<LogFile> file = openFileLocked(reg, path);
        if (owner.file != file) {
            leaveFileLocked(reg, owner);
            file->owners.push_back(&owner);
            if (file->owners.size() > 1)
                file->shared = true;
            std::lock_guard<std::mutex> ownerLock(owner.mutex);
            owner.file = file;
            owner.hasFile = true;
        }
        owner.usedPaths.insert(path);
    }
    owner.threshold = static_cast<int>(level);
    std::shared_ptr<LogFile> current = owner.file;
    if (current)
        updateThresholdsLocked(reg, *current);
}

// The process's own log: the lines of code that runs outside any instance,
// set up through gvLoggingInit.
CInstanceLog::State& processLog() {
    static CInstanceLog::State* owner = new CInstanceLog::State();
    return *owner;
}

int push(ESeverityLevel level, unsigned to, const std::string& message) {
    logging::attribute_set attributes;
    attributes.insert("Severity", logging::attributes::constant<ESeverityLevel>(level));
    attributes.insert("Target", logging::attributes::constant<unsigned>(to));
    boost::shared_ptr<logging::core> core = logging::core::get();
    logging::record record = core->open_record(attributes);
    if (!record)
        return 0;
    logging::record_ostream stream(record);
    stream << message;
    stream.flush();
    core->push_record(boost::move(record));
    return 0;
}

// A line of an instance: to its file only, naming the instance when the
// file is shared with another one.
int writeForInstance(CInstanceLog::State& owner, ESeverityLevel level, const std::string& text) {
    if (static_cast<int>(level) < owner.threshold.load())
        return 0;
    std::lock_guard<std::mutex> lock(owner.mutex);
    if (!owner.file)
        return 0;
    std::string message = CurrentThreadIDToString() + " ";
    if (owner.file->shared.load())
        message += "[" + owner.name + "] ";
    return push(level, owner.file->target, message + text);
}

// A line of no instance: to every open file that takes its severity.
int writeForAll(ESeverityLevel level, const std::string& text) {
    if (static_cast<int>(level) < registry().lowestThreshold.load())
        return 0;
    return push(level, 0, CurrentThreadIDToString() + " " + text);
}

int write(ESeverityLevel level, const std::string& text) {
    try {
        CInstanceLog::State* owner = tl_currentLog;
        return owner != nullptr ? writeForInstance(*owner, level, text) : writeForAll(level, text);
    } catch (...) {
        return 3;
    }
}

} // namespace

std::ostream& operator<<(std::ostream& out, ESeverityLevel level) {
    int value = static_cast<int>(level);
    if (value >= 0 && static_cast<std::size_t>(value) < kLevelCount)
        out << gpStrings[value];
    else
        out << value;
    return out;
}

std::istream& operator>>(std::istream& in, ESeverityLevel& level) {
    std::string word;
    if (in >> word) {
        for (std::size_t i = 0; i < kLevelCount; ++i) {
            if (word == gpStrings[i]) {
                level = static_cast<ESeverityLevel>(i);
                break;
            }
        }
    }
    return in;
}

std::string ThreadIDToString(const boost::thread::id& id) {
    if (id == boost::thread::id())
        return "{Not-any-thread}";
    if (id == boost::this_thread::get_id())
        return CurrentThreadIDToString();
    std::ostringstream text;
    text << id;
    return text.str();
}

std::string CurrentThreadIDToString() {
    return hexThreadId(static_cast<unsigned long long>(pthread_self()));
}

CInstanceLog::CInstanceLog() : m_state(new State()) {
    m_state->name = "#" + std::to_string(++gInstanceCount);
}

CInstanceLog::~CInstanceLog() {
    try {
        Registry& reg = registry();
        std::lock_guard<std::mutex> lock(reg.mutex);
        leaveFileLocked(reg, *m_state);
    } catch (...) {
        // Closing a log file does not fail in a way anyone could act on.
    }
    delete m_state;
}

void CInstanceLog::configure(const std::string& path, ESeverityLevel level) {
    configureOwner(*m_state, path, level);
}

void CInstanceLog::setName(const std::string& name) {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->name = name;
}

CLogScope::CLogScope(CInstanceLog* log) : m_previous(tl_currentLog) {
    tl_currentLog = log != nullptr ? log->m_state : nullptr;
}

CLogScope::~CLogScope() {
    tl_currentLog = m_previous;
}

void gvLoggingInit(const std::string& path, ESeverityLevel level) {
    configureOwner(processLog(), path, level);
}

int VELALogger::WriteShort(const std::string& text) {
    return write(error, text);
}

int VELALogger::WriteDetailed(const std::string& text) {
    return write(warning, text);
}

int VELALogger::WriteFrameTrace(const std::string& text) {
    return write(info, text);
}

bool VELALogger::IsFrameTraceOn() {
    const int frames = static_cast<int>(info);
    CInstanceLog::State* owner = tl_currentLog;
    if (owner == nullptr)
        return registry().lowestThreshold.load() <= frames;
    return owner->threshold.load() <= frames && owner->hasFile.load();
}
