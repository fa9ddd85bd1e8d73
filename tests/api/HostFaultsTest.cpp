// Host-side faults through the exported C functions: files that are not
// regular files, a serial open that fails half-way, log paths that cannot be
// written, and the log file kept across processes and path switches.
#include "LibraryDriver.h"
#include "TempDir.h"
#include "TerminalEmulator.h"
#include "velaecr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <pty.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using velatest::occurrences;
using velatest::TempDir;
using velatest::waitForResult;

using Clock = std::chrono::steady_clock;

std::string readAll(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// Only regular files are sent: anything else ends the operation with the
// file error at once, sends nothing and leaves the connection closable.
TEST(SendFileSource, OnlyRegularFilesAreRead) {
    TempDir dir;
    const std::string fifo = dir / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    velaemu::TerminalEmulator terminal;
    std::uint16_t port = terminal.startTcp();
    ASSERT_NE(port, 0);
    ASSERT_EQ(VELALib_InitializeVELA(), 0);
    ASSERT_EQ(VELALib_CommOpenTCP("127.0.0.1", std::to_string(port).c_str()), 0);
    for (const std::string& source : {fifo, dir.path(), std::string("/dev/zero")}) {
        SCOPED_TRACE(source);
        terminal.clearRecords();
        ASSERT_EQ(VELALib_SendFile(source.c_str(), 2, 1), 0);
        EXPECT_EQ(waitForResult(std::chrono::seconds(5)), 1);
        EXPECT_TRUE(terminal.requests().empty());
    }
    const auto start = Clock::now();
    EXPECT_EQ(VELALib_CommClose(), 0);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(VELALib_UninitializeVELA(), 0);
}

// Descriptors of this process that refer to path.
int descriptorsOn(const std::string& path) {
    int found = 0;
    DIR* fds = opendir("/proc/self/fd");
    for (dirent* entry = readdir(fds); entry != nullptr; entry = readdir(fds)) {
        char target[PATH_MAX] = {};
        std::string link = std::string("/proc/self/fd/") + entry->d_name;
        if (readlink(link.c_str(), target, sizeof target - 1) > 0 && path == target)
            ++found;
    }
    closedir(fds);
    return found;
}

TEST(SerialOpen, AnUnsupportedRateLeavesTheDeviceClosed) {
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        GTEST_SKIP() << "openpty() failed: no pseudo-terminals on this machine";
    const std::string device = ttyname(slave);
    close(slave);
    ASSERT_EQ(VELALib_InitializeVELA(), 0);
    EXPECT_NE(VELALib_CommOpen(device.c_str(), 14400), 0);
    EXPECT_EQ(descriptorsOn(device), 0);
    ASSERT_EQ(VELALib_CommOpen(device.c_str(), 115200), 0); // the device is still usable
    EXPECT_EQ(descriptorsOn(device), 1);
    EXPECT_EQ(VELALib_CommClose(), 0);
    EXPECT_EQ(VELALib_UninitializeVELA(), 0);
    close(master);
}

class LogFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(VELALib_InitializeVELA(), 0); }
    void TearDown() override { VELALib_UninitializeVELA(); }
    // Writes one short message through the library.
    static void logSomething() { VELALib_SetErrorLang(0); }

    TempDir m_dir;
};

// A path that cannot be opened for appending is refused at the call, and the
// log in use stays in use.
TEST_F(LogFile, UnwritablePathsAreRefusedAndChangeNothing) {
    const std::string good = m_dir / "good.log";
    ASSERT_EQ(VELALib_useLogging(1, good.c_str()), 0);
    const std::string fifo = m_dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A device or a FIFO is never a log: rotation would rename the node.
    const std::string refused[] = {m_dir.path(),
                                   m_dir / "missing/x.log",
                                   "/proc/velaecr-test.log",
                                   "/proc/self/velaecr.log",
                                   "/dev/null",
                                   fifo};
    for (const std::string& path : refused) {
        SCOPED_TRACE(path);
        std::size_t before = occurrences(readAll(good), "call SetErrorLang()");
        EXPECT_EQ(VELALib_useLogging(1, path.c_str()), -1);
        logSomething();
        EXPECT_EQ(occurrences(readAll(good), "call SetErrorLang()"), before + 1);
    }
    EXPECT_FALSE(exists(m_dir / "missing"));
}

// A fresh process appends to the log of the previous one; only passing the
// size limit moves the file aside, once, and that copy survives the exit.
void runLoggingChild(const std::string& path, int messages) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int rc = VELALib_InitializeVELA() == 0 && VELALib_useLogging(1, path.c_str()) == 0 ? 0 : 1;
        for (int i = 0; i < messages; ++i)
            VELALib_SetErrorLang(0);
        VELALib_UninitializeVELA();
        std::exit(rc); // an ordinary exit: static objects are destroyed
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(LogAcrossProcesses, RunsAppendAndRotationKeepsTheLastMiB) {
    TempDir dir;
    const std::string path = dir / "runs.log";
    runLoggingChild(path, 3);
    runLoggingChild(path, 3);
    EXPECT_EQ(occurrences(readAll(path), "call useLogging() in version"), 2u);
    EXPECT_FALSE(exists(path + ".1"));

    runLoggingChild(path, 10000); // past 1 MiB, not past 2: one rotation
    runLoggingChild(path, 3);
    const std::string rotated = readAll(path + ".1");
    const std::string current = readAll(path);
    EXPECT_GE(rotated.size(), 1048576u - 4096u); // full up to the record that did not fit
    EXPECT_EQ(occurrences(rotated, "call useLogging() in version"), 3u);
    EXPECT_EQ(occurrences(current, "call useLogging() in version"), 1u);
    EXPECT_LT(current.size(), rotated.size());
}

// Switching to another file keeps the first one where it is; records logged
// by other threads during the switches all land in a file, never on the
// standard streams.
TEST_F(LogFile, SwitchKeepsTheOldFileAndPrintsNothing) {
    const std::string silent = m_dir / "silent.log";
    ASSERT_EQ(VELALib_useLogging(0, silent.c_str()), 0);
    const std::string first = m_dir / "first.log";
    ASSERT_EQ(VELALib_useLogging(1, first.c_str()), 0);
    EXPECT_FALSE(exists(silent)); // nothing was written to it, so it never existed
    logSomething();
    std::atomic<bool> running{true};
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    std::vector<std::thread> loggers;
    for (int i = 0; i < 2; ++i)
        loggers.emplace_back([&running] {
            while (running.load())
                logSomething();
        });
    for (int i = 0; i < 50; ++i) {
        const std::string next = m_dir.path() + "/switch" + std::to_string(i) + ".log";
        EXPECT_EQ(VELALib_useLogging(1, next.c_str()), 0);
    }
    running = false;
    for (std::thread& logger : loggers)
        logger.join();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(occurrences(readAll(first), "call useLogging() in version"), 1u);
    EXPECT_FALSE(exists(first + ".1"));
}

} // namespace
