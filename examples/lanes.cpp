// A small lane controller: one process drives the terminals of several
// checkout lanes at once through the class interface. Each lane has an
// instance of its own (VELAFactory), its own thread and its own connection;
// it pays, waits with WaitResult() (no polling: the thread sleeps until the
// terminal has news) and prints what its terminal shows.
//
//   lanes [--log FILE] [--amount KOPECKS] ADDRESS:PORT...
//
// e.g. against three emulated terminals (vela-terminal --tcp 5001, 5002,
// 5003): lanes --log lanes.log 127.0.0.1:5001 127.0.0.1:5002 127.0.0.1:5003
//
// With --log every lane logs its calls to FILE; in a file that lanes share,
// each line names its lane (the terminal's address and port). Give each
// lane a file of its own instead to keep them apart.
#include "velaecr.h"
#include "velaecr_client.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

const int kShortText = 128; // capacity of most text fields
const auto kOperationLimit = std::chrono::minutes(2);

struct InstanceDeleter {
    void operator()(CVELAClient* client) const { VELAFactory().destroyVELAIns(client); }
};
using Instance = std::unique_ptr<CVELAClient, InstanceDeleter>;

// Lines of different lanes must not mix on the console.
std::mutex gConsole;

void say(const std::string& lane, const std::string& text) {
    std::lock_guard<std::mutex> lock(gConsole);
    std::printf("%-21s %s\n", lane.c_str(), text.c_str());
    std::fflush(stdout);
}

// A text field converted from the terminal's CP1251 to UTF-8; "" if absent.
std::string text(CVELAClient& client, int (CVELAClient::*read)(char*, int)) {
    char cp1251[kShortText + 1] = {0};
    if ((client.*read)(cp1251, kShortText) != 0)
        return "";
    char utf8[2 * kShortText + 1] = {0};
    Utf8ToCp1251(cp1251, utf8);
    return utf8;
}

// Waits for the end of the running operation, showing each status message
// as it comes. Returns the last result, or 2 when it did not end in time.
unsigned char waitForEnd(CVELAClient& client, const std::string& lane) {
    const auto deadline = std::chrono::steady_clock::now() + kOperationLimit;
    unsigned char state = 2;
    std::string shown;
    while (client.WaitResult(1000, state) == 0 && state == 2) {
        if (std::chrono::steady_clock::now() > deadline)
            return 2;
        std::string status = text(client, &CVELAClient::get_LastStatMsgDescription);
        if (!status.empty() && status != shown)
            say(lane, "terminal: " + status);
        shown = status;
    }
    return state;
}

struct Lane {
    std::string address, port;
    std::string name() const { return address + ":" + port; }
};

// One lane's run on its own thread: connect, pay, report. True when
// approved.
bool runLane(CVELAClient& client, const Lane& lane, unsigned amount) {
    if (int code = client.CommOpenTCP(lane.address.c_str(), lane.port.c_str())) {
        say(lane.name(), "no connection: code " + std::to_string(code));
        return false;
    }
    if (int code = client.Purchase(amount, 0, 0)) {
        say(lane.name(), "purchase not started: code " + std::to_string(code));
        return false;
    }
    unsigned char state = waitForEnd(client, lane.name());
    if (state != 0) {
        if (state == 2)
            client.Cancel();
        say(lane.name(), "failed: " + text(client, &CVELAClient::get_LastErrorDescription));
        return false;
    }
    unsigned paid = 0;
    client.get_Amount(paid);
    say(lane.name(), "approved " + std::to_string(paid / 100) + "." + (paid % 100 < 10 ? "0" : "") +
                         std::to_string(paid % 100) + ", RRN " +
                         text(client, &CVELAClient::get_RRN));
    client.CommClose();
    return true;
}

bool parseLane(const char* argument, Lane& lane) {
    const char* colon = std::strrchr(argument, ':');
    if (colon == nullptr || colon == argument || colon[1] == '\0')
        return false;
    lane.address.assign(argument, colon);
    lane.port = colon + 1;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::string logFile;
    unsigned amount = 100;
    std::vector<Lane> lanes;
    for (int i = 1; i < argc; ++i) {
        Lane lane;
        if (std::strcmp(argv[i], "--log") == 0 && i + 1 < argc)
            logFile = argv[++i];
        else if (std::strcmp(argv[i], "--amount") == 0 && i + 1 < argc)
            amount = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        else if (parseLane(argv[i], lane))
            lanes.push_back(lane);
        else {
            std::fprintf(stderr, "usage: %s [--log FILE] [--amount KOPECKS] ADDRESS:PORT...\n",
                         argv[0]);
            return 2;
        }
    }
    if (lanes.empty()) {
        std::fprintf(stderr, "usage: %s [--log FILE] [--amount KOPECKS] ADDRESS:PORT...\n",
                     argv[0]);
        return 2;
    }
    // An instance per lane, each with its log set up before any lane
    // starts, so that every line of a shared log names its lane.
    std::vector<Instance> clients;
    for (std::size_t i = 0; i < lanes.size(); ++i) {
        clients.emplace_back(VELAFactory().createVELAIns());
        if (!clients.back()) {
            std::fprintf(stderr, "no instance could be made\n");
            return 1;
        }
        if (!logFile.empty() && clients.back()->useLogging(1, logFile.c_str()) != 0)
            std::fprintf(stderr, "log file %s cannot be written\n", logFile.c_str());
    }
    // One thread per lane; they share nothing but the console.
    std::vector<char> approved(lanes.size(), 0);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < lanes.size(); ++i)
        threads.emplace_back([&, i] { approved[i] = runLane(*clients[i], lanes[i], amount); });
    for (std::thread& thread : threads)
        thread.join();
    std::size_t paid = 0;
    for (char ok : approved)
        paid += ok ? 1 : 0;
    std::printf("%zu of %zu lanes approved\n", paid, lanes.size());
    return paid == lanes.size() ? 0 : 1;
}
