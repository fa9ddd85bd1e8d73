// The one translation unit that includes Boost.Log. Everything else logs
// through VELALogger.
#include "diagnostics/VELALogger.h"

#include <boost/core/null_deleter.hpp>
#include <boost/log/attributes/clock.hpp>
#include <boost/log/core.hpp>
#include <boost/log/expressions.hpp>
#include <boost/log/sinks/sync_frontend.hpp>
#include <boost/log/sinks/text_file_backend.hpp>
#include <boost/log/sources/global_logger_storage.hpp>
#include <boost/log/sources/record_ostream.hpp>
#include <boost/log/sources/severity_logger.hpp>
#include <boost/log/support/date_time.hpp>
#include <boost/thread/thread.hpp>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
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

typedef logging::sources::severity_logger_mt<ESeverityLevel> SeverityLogger;
typedef sinks::synchronous_sink<sinks::text_file_backend> FileSink;

BOOST_LOG_ATTRIBUTE_KEYWORD(severity, "Severity", ESeverityLevel)
BOOST_LOG_ATTRIBUTE_KEYWORD(timestamp, "TimeStamp", boost::posix_time::ptime)

// Set once a log file has been set up. Until then nothing is written: with no
// sink of its own the logging core would print records to the console, and
// the library never prints on its own.
std::atomic<bool> gHasFileSink{false};
// The threshold in force, for the cheap test of whether the frame trace is on.
std::atomic<int> gThreshold{5};

SeverityLogger& SLogger() {
    static SeverityLogger logger;
    return logger;
}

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

int write(ESeverityLevel level, const std::string& text) {
    if (!gHasFileSink.load(std::memory_order_acquire))
        return 0;
    try {
        SeverityLogger& logger = SLogger();
        logging::record record = logger.open_record(keywords::severity = level);
        if (!record)
            return 0;
        logging::record_ostream stream(record);
        stream << CurrentThreadIDToString() << " " << text;
        stream.flush();
        logger.push_record(boost::move(record));
        return 0;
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

void gvLoggingInit(const std::string& path, ESeverityLevel level) {
    static std::mutex gl_mtLogs;
    static std::set<boost::shared_ptr<FileSink>> sink_set;
    static std::unordered_set<std::string> file_set;
    static std::vector<boost::shared_ptr<FileSink>> retired;

    std::lock_guard<std::mutex> lock(gl_mtLogs);
    boost::shared_ptr<logging::core> core = logging::core::get();
    if (!path.empty() && file_set.count(path) == 0) {
        requireAppendable(path);
        // The new sink is in place before the old one leaves: a record
        // logged meanwhile by another thread always finds a file sink and
        // never falls through to the core's console output.
        boost::shared_ptr<FileSink> sink = makeFileSink(path);
        core->add_global_attribute("TimeStamp", logging::attributes::local_clock());
        core->add_sink(sink);
        for (const boost::shared_ptr<FileSink>& old : sink_set) {
            core->remove_sink(old);
            retireSink(old, retired);
        }
        sink_set.clear();
        sink_set.insert(sink);
        file_set.insert(path);
        gHasFileSink.store(true, std::memory_order_release);
    }
    core->set_filter(severity >= level);
    gThreshold.store(static_cast<int>(level), std::memory_order_release);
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
    return gHasFileSink.load(std::memory_order_acquire) &&
           gThreshold.load(std::memory_order_acquire) <= static_cast<int>(info);
}
