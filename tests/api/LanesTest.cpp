// Many lanes in one process: instances made through VELAFactory (and the C
// interface's own instance among them), each connected to an emulated
// terminal of its own, pay at the same time and wait with WaitResult. Each
// reads back its own amounts, and each writes its own log: a file of its own
// holds only its lines, and in a file that lanes share every line names its
// lane.
#include "TempDir.h"
#include "TerminalEmulator.h"
#include "TestText.h"
#include "velaecr.h"
#include "velaecr_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using velatest::TempDir;

const int kPurchasesPerLane = 3;
const unsigned kWaitMs = 30000;

// The amount of the k-th purchase of lane i: unique in the whole process.
unsigned amountOf(int lane, int k) {
    return 100000u * static_cast<unsigned>(lane + 1) + static_cast<unsigned>(k);
}

// One lane as a host drives it: through the class interface, or through the
// C functions of the library's own instance.
struct Lane {
    std::function<int(unsigned char, const char*)> useLogging;
    std::function<int(const char*, const char*)> open;
    std::function<int(unsigned)> purchase;
    std::function<int(unsigned)> waitResult; // the last result, or < 0
    std::function<long()> amount;
    std::function<void()> close;
};

Lane classLane(CVELAClient* client) {
    Lane lane;
    lane.useLogging = [client](unsigned char level, const char* path) {
        return client->useLogging(level, path);
    };
    lane.open = [client](const char* address, const char* port) {
        return client->CommOpenTCP(address, port);
    };
    lane.purchase = [client](unsigned amount) { return client->Purchase(amount, 0, 0); };
    lane.waitResult = [client](unsigned timeoutMs) {
        unsigned char value = 0;
        return client->WaitResult(timeoutMs, value) == 0 ? static_cast<int>(value) : -1;
    };
    lane.amount = [client] {
        unsigned value = 0;
        return client->get_Amount(value) == 0 ? static_cast<long>(value) : -1L;
    };
    lane.close = [client] { VELAFactory().destroyVELAIns(client); };
    return lane;
}

Lane cLane() {
    Lane lane;
    lane.useLogging = VELALib_useLogging;
    lane.open = VELALib_CommOpenTCP;
    lane.purchase = [](unsigned amount) { return VELALib_Purchase(amount, 0, 0); };
    lane.waitResult = VELALib_WaitResult;
    lane.amount = [] { return static_cast<long>(VELALib_Amount()); };
    lane.close = [] { VELALib_UninitializeVELA(); };
    return lane;
}

struct LaneCase {
    int lanes;
    bool sharedLog;
    bool withCInstance; // lane 0 is the C interface's instance
};

class Lanes : public ::testing::TestWithParam<LaneCase> {
protected:
    void TearDown() override {
        for (Lane& lane : m_lanes)
            lane.close();
    }

    // Lane i logs to its own file, or to the one file all lanes share.
    std::string logOf(int lane) const {
        return GetParam().sharedLog ? m_dir / "lanes.log"
                                    : m_dir / ("lane" + std::to_string(lane) + ".log");
    }

    void openLanes() {
        const LaneCase& c = GetParam();
        m_terminals.resize(static_cast<std::size_t>(c.lanes));
        for (int i = 0; i < c.lanes; ++i) {
            m_terminals[static_cast<std::size_t>(i)].reset(new velaemu::TerminalEmulator());
            std::uint16_t port = m_terminals[static_cast<std::size_t>(i)]->startTcp();
            ASSERT_NE(port, 0);
            m_ports.push_back(std::to_string(port));
            if (i == 0 && c.withCInstance) {
                ASSERT_EQ(VELALib_InitializeVELA(), 0);
                m_lanes.push_back(cLane());
            } else {
                CVELAClient* client = VELAFactory().createVELAIns();
                ASSERT_NE(client, nullptr);
                m_lanes.push_back(classLane(client));
            }
            ASSERT_EQ(m_lanes.back().useLogging(1, logOf(i).c_str()), 0);
            ASSERT_EQ(m_lanes.back().open("127.0.0.1", m_ports.back().c_str()), 0) << i;
        }
    }

    // Every lane pays kPurchasesPerLane times on its own thread, all at
    // once; returns the number of purchases that failed or read back
    // another amount than their own.
    int payOnAllLanes() {
        std::atomic<int> wrong{0};
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < m_lanes.size(); ++i)
            threads.emplace_back([this, i, &wrong] {
                Lane& lane = m_lanes[i];
                for (int k = 0; k < kPurchasesPerLane; ++k) {
                    unsigned amount = amountOf(static_cast<int>(i), k);
                    int result = lane.purchase(amount) == 0 ? 2 : -1;
                    while (result == 2)
                        result = lane.waitResult(kWaitMs);
                    if (result != 0 || lane.amount() != static_cast<long>(amount))
                        ++wrong;
                }
            });
        for (std::thread& thread : threads)
            thread.join();
        return wrong.load();
    }

    TempDir m_dir;
    std::vector<std::unique_ptr<velaemu::TerminalEmulator>> m_terminals;
    std::vector<std::string> m_ports;
    std::vector<Lane> m_lanes;
};

// The lane whose amount a log line names, or -1 for a line without one.
int laneOfAmountLine(const std::string& line) {
    std::size_t at = line.find("Amount: ");
    if (at == std::string::npos)
        return -1;
    unsigned long amount = std::stoul(line.substr(at + 8));
    return static_cast<int>(amount / 100000u) - 1;
}

std::vector<std::string> linesOf(const std::string& path) {
    std::istringstream text(velatest::readFile(path));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    return lines;
}

TEST_P(Lanes, EachLanePaysItsOwnAmountsAndLogsItsOwnLines) {
    openLanes();
    ASSERT_EQ(payOnAllLanes(), 0);
    const LaneCase& c = GetParam();
    for (int i = 0; i < c.lanes; ++i) {
        if (c.sharedLog && i > 0)
            break; // one file for all, checked once
        std::vector<std::string> lines = linesOf(logOf(i));
        ASSERT_FALSE(lines.empty()) << logOf(i);
        int amountLines = 0;
        for (const std::string& line : lines) {
            int lane = laneOfAmountLine(line);
            if (lane < 0)
                continue;
            ++amountLines;
            if (c.sharedLog) {
                // The purchase call names the lane that made it.
                std::string name = "[127.0.0.1:" + m_ports[static_cast<std::size_t>(lane)] + "] ";
                EXPECT_NE(line.find(name), std::string::npos) << line;
            } else {
                EXPECT_EQ(lane, i) << logOf(i) << ": " << line;
            }
        }
        int expected = kPurchasesPerLane * (c.sharedLog ? c.lanes : 1);
        EXPECT_EQ(amountLines, expected) << logOf(i);
    }
}

INSTANTIATE_TEST_SUITE_P(, Lanes,
                         ::testing::Values(LaneCase{2, false, true}, LaneCase{32, false, true},
                                           LaneCase{2, true, false}, LaneCase{32, true, true}),
                         [](const ::testing::TestParamInfo<LaneCase>& info) {
                             return std::to_string(info.param.lanes) +
                                    (info.param.sharedLog ? "SharingOneLog" : "WithOwnLogs");
                         });

} // namespace
