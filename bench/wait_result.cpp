// What waiting for an operation costs the host, polling against
// VELALib_WaitResult, through the C functions against the emulated terminal
// on loopback TCP:
//   1. the CPU time of the host's thread through a purchase the terminal
//      holds for 5 s (no status message meanwhile), polling
//      VELALib_LastResult() every 250 us against one VELALib_WaitResult()
//      call (goal: waiting costs less than 1 % of the polling);
//   2. the time from the moment the terminal writes the final answer to the
//      moment the host's wait returns, over many purchases (p50, p99), for
//      both ways of waiting.
//   bench_wait_result [hold seconds] [runs]
#include "TerminalEmulator.h"
#include "velaecr.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using velaemu::LeMessage;
using velaemu::Step;

double threadCpuSeconds() {
    timespec now = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double processCpuSeconds() {
    timespec now = {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

LeMessage approval() {
    return LeMessage().num(1, 2).num(14, 0).num(49, 1).num(3, 100);
}

// How a host waits for the end of the running operation.
enum class Waiting { Polling, WaitResult };

const char* nameOf(Waiting waiting) {
    return waiting == Waiting::Polling ? "polling every 250 us" : "WaitResult";
}

int waitForEnd(Waiting waiting) {
    int state = 2;
    if (waiting == Waiting::Polling) {
        while ((state = VELALib_LastResult()) == 2)
            usleep(250);
    } else {
        while ((state = VELALib_WaitResult(600000)) == 2) {
        }
    }
    return state;
}

// The final answer's write time, noted by the terminal's observer (a final
// answer is the only frame with the lead byte 02 it sends).
std::atomic<long long> gFinalWrittenNs{0};

void noteFinal(const std::string& event) {
    if (event.rfind("-> frame 02", 0) == 0)
        gFinalWrittenNs = Clock::now().time_since_epoch().count();
}

struct Cost {
    double hostCpu, processCpu, wallSeconds;
};

Cost heldPurchase(velaemu::TerminalEmulator& terminal, Waiting waiting, int holdMs) {
    terminal.queueReply({Step::delay(holdMs), Step::frame(approval())});
    if (VELALib_Purchase(100, 0, 0) != 0) {
        std::fprintf(stderr, "purchase not started\n");
        std::exit(1);
    }
    Clock::time_point start = Clock::now();
    double host = threadCpuSeconds(), process = processCpuSeconds();
    if (waitForEnd(waiting) != 0)
        std::fprintf(stderr, "the held purchase failed\n");
    Cost cost{threadCpuSeconds() - host, processCpuSeconds() - process,
              std::chrono::duration<double>(Clock::now() - start).count()};
    return cost;
}

double percentile(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    std::size_t index = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1));
    return values[index];
}

void answerLatency(velaemu::TerminalEmulator& terminal, Waiting waiting, int runs) {
    std::vector<double> micros;
    for (int i = 0; i < runs; ++i) {
        // A short hold, so that the host is waiting when the answer comes.
        terminal.queueReply({Step::delay(20), Step::frame(approval())});
        gFinalWrittenNs = 0;
        if (VELALib_Purchase(100, 0, 0) != 0)
            continue;
        int state = waitForEnd(waiting);
        long long returned = Clock::now().time_since_epoch().count();
        if (state == 0 && gFinalWrittenNs != 0)
            micros.push_back(static_cast<double>(returned - gFinalWrittenNs) / 1e3);
    }
    if (micros.empty()) {
        std::printf("  %-22s no purchase ended\n", nameOf(waiting));
        return;
    }
    std::printf("  %-22s p50 %7.0f us   p99 %7.0f us   (%zu purchases)\n", nameOf(waiting),
                percentile(micros, 0.5), percentile(micros, 0.99), micros.size());
}

} // namespace

int main(int argc, char** argv) {
    int holdSeconds = argc > 1 ? std::atoi(argv[1]) : 5;
    int runs = argc > 2 ? std::atoi(argv[2]) : 200;
    velaemu::TerminalEmulator terminal;
    terminal.setObserver(noteFinal);
    std::uint16_t port = terminal.startTcp();
    if (port == 0 || VELALib_InitializeVELA() != 0 ||
        VELALib_CommOpenTCP("127.0.0.1", std::to_string(port).c_str()) != 0) {
        std::fprintf(stderr, "no connection to the emulated terminal\n");
        return 1;
    }

    std::printf("CPU time through a purchase held %d s by the terminal\n", holdSeconds);
    double polling = 0;
    for (Waiting waiting : {Waiting::Polling, Waiting::WaitResult}) {
        Cost cost = heldPurchase(terminal, waiting, holdSeconds * 1000);
        std::printf("  %-22s host thread %9.3f ms   whole process %9.3f ms   (%.2f s)\n",
                    nameOf(waiting), cost.hostCpu * 1e3, cost.processCpu * 1e3, cost.wallSeconds);
        if (waiting == Waiting::Polling)
            polling = cost.hostCpu;
        else if (polling > 0)
            std::printf("  WaitResult costs %.4f %% of the polling (goal: below 1 %%)\n",
                        100.0 * cost.hostCpu / polling);
    }

    std::printf("From the final answer's write to the host's return\n");
    for (Waiting waiting : {Waiting::Polling, Waiting::WaitResult})
        answerLatency(terminal, waiting, runs);

    VELALib_UninitializeVELA();
    terminal.stop();
    return 0;
}
