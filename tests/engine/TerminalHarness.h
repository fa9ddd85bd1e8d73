#pragma once

// The engine with its worker, connected to the emulated terminal over
// loopback TCP, and helpers to start tasks as the facade does and wait for
// their end without sleeping.
#include "DefaultAnswers.h"
#include "EngineProbe.h"
#include "TerminalEmulator.h"

#include "communication/ICommunication.h"
#include "engine/ECRClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace enginetest {

using namespace velaemu;
using Clock = std::chrono::steady_clock;
using Elements = std::vector<std::pair<std::uint32_t, Bytes>>;

const int kWaitMs = 10000;
const int kNoResult = -1;

// A 4-byte number element as the cash register sends it (big-endian).
inline Bytes N(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

inline Bytes T(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Polls condition until it holds or timeoutMs pass.
inline bool eventually(const std::function<bool()>& condition, int timeoutMs = kWaitMs) {
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class TestEngine : public CECRClient {
public:
    EngineProbe probe{*this};

    ~TestEngine() override { stopThread(); }

    bool connect(std::uint16_t port) {
        Communication::ICommunication* link =
            Communication::createCommIns(Communication::ECommType_TCP);
        link->m_address = "127.0.0.1";
        link->m_port = std::to_string(port);
        m_proto.setCommunication(link);
        if (m_proto.open(false) != 0 || startThread() != 0)
            return false;
        setLinkOpen(true);
        return true;
    }

    // Writes engine parameters under the mutex, as the facade does.
    void store(const std::function<void(CTransactData&)>& write) { storeAnyTime(write); }
    void setScreenNumber(std::uint32_t number) {
        storeAnyTime([&](CTransactData&) { m_screenNumber = number; });
    }
    void setFileToSend(const std::string& path, std::uint8_t type, std::uint8_t command) {
        storeAnyTime([&](CTransactData& data) {
            data.m_fullPath = path;
            m_ecrDataType = type;
            m_ecrCommand = command;
        });
    }

    // Starts task as the facade does (only while idle, under the mutex), but
    // without passing the start through ret: only task ends are recorded.
    bool start(EThreadTask task) {
        {
            MutexLock lock(probe.mutex());
            if (task != EThreadTask_Cancel && probe.m_task != EThreadTask_Idle)
                return false;
            probe.m_task = task;
            probe.m_lastResult = 2;
        }
        probe.m_taskChanged.notify_all();
        return true;
    }

    // The result of the next task to end, kNoResult after timeoutMs.
    int waitResult(int timeoutMs = kWaitMs) {
        MutexRef ref(probe.mutex());
        std::unique_lock<MutexRef> lock(ref);
        bool ended = probe.m_taskChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                                  [this] { return m_results.size() > m_consumed; });
        return ended ? m_results[m_consumed++] : kNoResult;
    }
    bool anyResultPending() {
        MutexLock lock(probe.mutex());
        return m_results.size() > m_consumed;
    }

    // Reads the current result message under the mutex.
    bool currentHas(unsigned tag) {
        return readCurrent([tag](CTLVMessage& current) { return current.findTag(tag); });
    }
    // A number the terminal sent (little-endian); fallback when absent.
    unsigned currentNumber(unsigned tag, unsigned fallback = 0xFFFFFFFFu) {
        return readCurrent([&](CTLVMessage& current) {
            unsigned value = fallback;
            if (current.getTagNumValue(static_cast<int>(tag), value) != 0)
                return fallback;
            return value;
        });
    }
    std::string currentText(unsigned tag) {
        return readCurrent([tag](CTLVMessage& current) { return textOf(current, tag); });
    }

    // Every task end passes here with the mutex held.
    int ret(int code) override {
        m_results.push_back(code);
        return CECRClient::ret(code);
    }

private:
    static std::string textOf(CTLVMessage& current, unsigned tag) {
        CTLVTag* element = nullptr;
        unsigned length = 0;
        if (current.getTag(element, tag) != 0 || element->getLength(length) != 0 || length == 0)
            return std::string();
        std::string text(length, '\0');
        element->getValue(&text[0], length);
        return text;
    }

    std::vector<int> m_results;
    std::size_t m_consumed = 0;
};

// The emulated terminal and an engine connected to it.
class EngineOnTerminal : public ::testing::Test {
protected:
    void SetUp() override {
        std::uint16_t port = m_terminal.startTcp();
        ASSERT_NE(port, 0);
        ASSERT_TRUE(m_engine.connect(port));
    }
    void TearDown() override { m_engine.stopThread(); }

    // Runs task to its end and returns its result.
    int run(EThreadTask task) {
        EXPECT_TRUE(m_engine.start(task));
        return m_engine.waitResult();
    }

    TerminalEmulator m_terminal;
    TestEngine m_engine;
};

inline std::string describe(const Elements& elements) {
    std::string text;
    for (const auto& element : elements)
        text += std::to_string(element.first) + "=[" + hex(element.second) + "] ";
    return text;
}

} // namespace enginetest
