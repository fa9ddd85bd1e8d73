#pragma once

// The engine with its worker, connected to the emulated terminal over
// loopback TCP, and helpers to start tasks as the facade does and wait for
// their end without sleeping.
#include "DefaultAnswers.h"
#include "TerminalEmulator.h"
#include "TestEngine.h"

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

using velatest::kNoResult;
using velatest::kWaitMs;
using velatest::TestEngine;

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
