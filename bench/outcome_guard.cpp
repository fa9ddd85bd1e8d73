// What the outcome guard costs and how fast it settles a lost answer,
// through the exported C functions against the emulated terminal on
// loopback TCP:
//   - purchases without the guard, with the guard's journal in memory and
//     with a journal file (each record flushed to disk), in alternating
//     rounds of one run, median and 99th percentile per purchase;
//   - payments whose answer is lost after the transaction entered the
//     terminal's batch: the time from the reconnect call to the resolved
//     state (reconnect, then the resolution's look-ups).
//   bench_outcome_guard [purchases per variant] [lost answers] [journal dir]
#include "TerminalEmulator.h"
#include "velaecr.h"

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

int waitEnd() {
    int state = VELALib_LastResult();
    while (state == 2) {
        std::this_thread::yield(); // two cores are shared with the worker and the terminal
        state = VELALib_LastResult();
    }
    return state;
}

double median(std::vector<double> micros) {
    std::sort(micros.begin(), micros.end());
    return micros[micros.size() / 2];
}

double microsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

void report(const char* name, std::vector<double> micros) {
    std::sort(micros.begin(), micros.end());
    std::size_t p99 = (micros.size() * 99 + 99) / 100 - 1;
    std::printf("%-40s median %8.1f us   p99 %8.1f us   (%zu runs)\n", name,
                micros[micros.size() / 2], micros[std::min(p99, micros.size() - 1)], micros.size());
}

bool purchase(unsigned amount, std::vector<double>& micros) {
    Clock::time_point start = Clock::now();
    if (VELALib_Purchase(amount, 0, 0) != 0 || waitEnd() != 0)
        return false;
    micros.push_back(microsSince(start));
    return true;
}

bool comparePurchases(int runs, const std::string& journal) {
    const char* variants[] = {nullptr, "", journal.c_str()};
    const char* names[] = {"purchase, guard off", "purchase, guard on (journal in memory)",
                           "purchase, guard on (journal file)"};
    std::vector<double> micros[3];
    for (int round = 0; round < runs; ++round)
        for (int v = 0; v < 3; ++v)
            if (VELALib_SetOutcomeGuard(variants[v]) != 0 ||
                !purchase(1000 + unsigned(round), micros[v])) {
                std::fprintf(stderr, "%s: run %d failed\n", names[v], round + 1);
                return false;
            }
    for (int v = 0; v < 3; ++v)
        report(names[v], micros[v]);
    std::printf("guard cost per purchase (median): %.1f us in memory, %.1f us with the file\n",
                median(micros[1]) - median(micros[0]), median(micros[2]) - median(micros[0]));
    return true;
}

bool resolveLostAnswers(velaemu::TerminalEmulator& terminal, const std::string& port, int runs,
                        const std::string& journal) {
    std::vector<double> total, resolveOnly;
    if (VELALib_SetOutcomeGuard(journal.c_str()) != 0)
        return false;
    for (int i = 0; i < runs; ++i) {
        terminal.commitAndDropNext(velaemu::LossPoint::AfterStatus);
        if (VELALib_Purchase(2000 + unsigned(i), 0, 0) != 0 || waitEnd() != 1 ||
            VELALib_OutcomeState() != VELA_OUTCOME_IN_DOUBT || !terminal.waitIdle(10000))
            return false;
        VELALib_CommClose();
        Clock::time_point start = Clock::now();
        if (VELALib_CommOpenTCP("127.0.0.1", port.c_str()) != 0)
            return false;
        Clock::time_point reconnected = Clock::now();
        if (VELALib_ResolveOutcome() != 0 || waitEnd() != 0 ||
            VELALib_OutcomeState() != VELA_OUTCOME_APPROVED)
            return false;
        total.push_back(microsSince(start));
        resolveOnly.push_back(microsSince(reconnected));
    }
    report("reconnect to resolved (approved)", total);
    report("ResolveOutcome() alone", resolveOnly);
    return true;
}
} // namespace

int main(int argc, char** argv) {
    int runs = argc > 1 ? std::atoi(argv[1]) : 200;
    int lost = argc > 2 ? std::atoi(argv[2]) : 50;
    std::string dir = argc > 3 ? argv[3] : "/tmp";
    if (runs < 1)
        runs = 200;
    if (lost < 1)
        lost = 50;
    std::string journal = dir + "/bench_outcome_guard." + std::to_string(getpid());
    std::remove(journal.c_str());
    velaemu::TerminalEmulator terminal;
    std::uint16_t port = terminal.startTcp();
    std::string portText = std::to_string(port);
    if (port == 0 || VELALib_InitializeVELA() != 0 ||
        VELALib_CommOpenTCP("127.0.0.1", portText.c_str()) != 0) {
        std::fprintf(stderr, "no connection to the emulated terminal\n");
        return 1;
    }
    std::printf("journal file: %s\n", journal.c_str());
    bool ok = comparePurchases(runs, journal);
    ok = ok && resolveLostAnswers(terminal, portText, lost, journal);
    if (!ok)
        std::fprintf(stderr, "a run failed\n");
    VELALib_UninitializeVELA();
    terminal.stop();
    std::remove(journal.c_str());
    return ok ? 0 : 1;
}
