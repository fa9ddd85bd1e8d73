#pragma once

// The bounded wait of the tests: a condition looked at every millisecond
// until it holds or the time is up, so no test waits longer than it must
// and none waits for ever.
#include <chrono>
#include <functional>
#include <thread>

namespace velatest {

// True as soon as condition holds; false when timeoutMs passed without it.
inline bool eventually(const std::function<bool()>& condition, int timeoutMs = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace velatest
