// Soak through the exported C functions against the emulated terminal:
// pings and purchases (each purchase answered after two status messages),
// alternating, first over loopback TCP, then over a pseudo-terminal. For
// each link: operations per second, resident memory and open descriptors
// after 1,000 operations and at the end (a leak shows as growth), and the
// latency of an operation from its call to the last result leaving 2
// (p50, p99, max). The terminal runs in this process, so the latency is an
// upper bound of what the library adds.
//
//   bench_soak [tcp operations (100000)] [pty operations (10000)]
#include "TerminalEmulator.h"
#include "velaecr.h"

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

const long kSampleAfter = 1000;

long residentKiB() {
    long pages = 0, resident = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr)
        return -1;
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
        resident = -1;
    std::fclose(statm);
    return resident < 0 ? -1 : resident * (sysconf(_SC_PAGESIZE) / 1024);
}

int openDescriptors() {
    int count = 0;
    DIR* fds = opendir("/proc/self/fd");
    if (fds == nullptr)
        return -1;
    while (readdir(fds) != nullptr)
        ++count;
    closedir(fds);
    return count - 3; // ".", ".." and the directory's own descriptor
}

// Polls the last result as an application does; false when it ends with 1.
bool waitEnd() {
    int result = VELALib_LastResult();
    while (result == 2) {
        std::this_thread::yield(); // two cores are shared with the worker and the terminal
        result = VELALib_LastResult();
    }
    return result == 0;
}

bool runOne(long index) {
    int started = index % 2 == 0 ? VELALib_Ping() : VELALib_Purchase(1000 + index % 1000, 0, 0);
    return started == 0 && waitEnd();
}

double percentile(const std::vector<double>& sorted, double share) {
    std::size_t at = static_cast<std::size_t>(share * (sorted.size() - 1) + 0.5);
    return sorted[std::min(at, sorted.size() - 1)];
}

// Runs count operations on the open connection and prints the figures.
bool soak(const char* link, long count, velaemu::TerminalEmulator& terminal) {
    // Filled in place: its pages are resident from the start and do not show
    // as growth of the process.
    std::vector<double> micros(static_cast<std::size_t>(count), 0.0);
    long rssAtSample = -1, failures = 0;
    int fdsAtSample = -1;
    const Clock::time_point start = Clock::now();
    for (long i = 0; i < count; ++i) {
        Clock::time_point begin = Clock::now();
        if (!runOne(i))
            ++failures;
        micros[static_cast<std::size_t>(i)] =
            std::chrono::duration<double, std::micro>(Clock::now() - begin).count();
        terminal.clearRecords(); // the terminal's records must not count as growth
        // Nor the payments the terminal's batch keeps.
        terminal.sharedBatch()->settle();
        if (i + 1 == kSampleAfter) {
            rssAtSample = residentKiB();
            fdsAtSample = openDescriptors();
        }
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::sort(micros.begin(), micros.end());
    std::printf("%s: %ld operations in %.1f s, %.0f per second, %ld failed\n", link, count, seconds,
                count / seconds, failures);
    std::printf("  resident memory after %ld: %ld KiB, at the end: %ld KiB\n", kSampleAfter,
                rssAtSample, residentKiB());
    std::printf("  open descriptors after %ld: %d, at the end: %d\n", kSampleAfter, fdsAtSample,
                openDescriptors());
    std::printf("  latency p50 %.1f us, p99 %.1f us, max %.1f us\n", percentile(micros, 0.5),
                percentile(micros, 0.99), micros.back());
    return failures == 0;
}

long countArgument(int argc, char** argv, int index, long fallback) {
    long value = argc > index ? std::atol(argv[index]) : fallback;
    return value >= kSampleAfter ? value : fallback;
}
} // namespace

int main(int argc, char** argv) {
    const long tcpCount = countArgument(argc, argv, 1, 100000);
    const long ptyCount = countArgument(argc, argv, 2, 10000);
    bool ok = true;
    {
        velaemu::TerminalEmulator terminal;
        terminal.setStatusCount(2);
        std::uint16_t port = terminal.startTcp();
        if (port == 0 || VELALib_InitializeVELA() != 0 ||
            VELALib_CommOpenTCP("127.0.0.1", std::to_string(port).c_str()) != 0) {
            std::fprintf(stderr, "cannot connect to the emulated terminal over TCP\n");
            return 1;
        }
        ok = soak("tcp", tcpCount, terminal) && ok;
        VELALib_UninitializeVELA();
    }
    {
        velaemu::TerminalEmulator terminal;
        terminal.setStatusCount(2);
        std::string device = terminal.startPty();
        if (device.empty() || VELALib_InitializeVELA() != 0 ||
            VELALib_CommOpen(device.c_str(), 115200) != 0) {
            std::fprintf(stderr, "cannot open the emulated terminal's pseudo-terminal\n");
            return 1;
        }
        ok = soak("pty", ptyCount, terminal) && ok;
        VELALib_UninitializeVELA();
    }
    return ok ? 0 : 1;
}
