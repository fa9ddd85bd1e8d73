// Measures the time from a device-manager "remove" event for the USB adapter
// of the open port to the end of the purchase that was waiting on it, on a
// mocked device tree (umockdev), through the C interface. Prints the median
// and the maximum of the given number of events (default 20).
#include "DefaultAnswers.h"
#include "MockedDevices.h"
#include "TerminalEmulator.h"
#include "velaecr.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

bool waitUntilEnded(int timeoutMs) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (VELALib_LastResult() == 2) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
}

// One open, held purchase and removal; the latency in milliseconds, or a
// negative value on failure.
double measureOnce(mocked::DeviceTree& tree, velaemu::TerminalEmulator& terminal) {
    int opened = VELALib_CommOpen("/dev/ttyUSB0", 115200);
    if (opened != 0)
        return opened - 1000;
    terminal.clearRecords();
    terminal.queueReply({velaemu::Step::status(velaemu::DefaultAnswers::statusMessage(1))});
    if (VELALib_Purchase(2500, 0, 0) != 0 || !terminal.waitForRequests(1, 10000) ||
        !terminal.waitIdle(10000))
        return -2;
    const Clock::time_point sent = Clock::now();
    tree.event(mocked::kUsbAdapter, "remove");
    if (!waitUntilEnded(5000) || VELALib_LastResult() != 1)
        return -3;
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
    VELALib_CommClose();
    terminal.waitIdle(10000);
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    mocked::reexecUnderUmockdev(argv);
    const int events = argc > 1 ? std::atoi(argv[1]) : 20;
    mocked::DeviceTree tree;
    if (!tree.ready()) {
        std::fprintf(stderr, "no mocked device tree (umockdev missing?)\n");
        return 1;
    }
    velaemu::TerminalEmulator terminal;
    if (!terminal.startOnDescriptor(tree.controlFd("/dev/ttyUSB0")) ||
        VELALib_InitializeVELA() != 0)
        return 1;
    std::vector<double> latencies;
    for (int i = 0; i < events; ++i) {
        double ms = measureOnce(tree, terminal);
        if (ms < 0) {
            std::fprintf(stderr, "round %d failed (%.0f)\n", i, ms);
            return 1;
        }
        latencies.push_back(ms);
    }
    VELALib_UninitializeVELA();
    std::sort(latencies.begin(), latencies.end());
    std::printf("removal to the end of the running purchase, %d events: median %.2f ms, "
                "maximum %.2f ms\n",
                events, latencies[latencies.size() / 2], latencies.back());
    return 0;
}
