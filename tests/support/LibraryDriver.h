#pragma once

// Driving the library through its exported C functions as an application
// does: the bounded wait for an operation's end, and the library connected
// over loopback TCP to an emulated terminal for one test.
#include "TerminalEmulator.h"
#include "velaecr.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace velatest {

// Polls the last result until the running operation has ended, within
// limit: the operation's result, or 2 when it is still running.
inline int waitForResult(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int state = VELALib_LastResult();
    while (state == 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        state = VELALib_LastResult();
    }
    return state;
}

// The library's instance connected over TCP to m_terminal; connect() once
// the terminal is set up, and the instance is freed after the test.
class LibraryOverTcp : public ::testing::Test {
protected:
    void connect() {
        std::uint16_t port = m_terminal.startTcp();
        ASSERT_NE(port, 0);
        ASSERT_EQ(VELALib_InitializeVELA(), 0);
        ASSERT_EQ(VELALib_CommOpenTCP("127.0.0.1", std::to_string(port).c_str()), 0);
    }
    void TearDown() override {
        VELALib_UninitializeVELA();
        m_terminal.stop();
    }

    velaemu::TerminalEmulator m_terminal;
};

} // namespace velatest
