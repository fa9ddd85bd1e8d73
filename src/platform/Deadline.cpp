/*
 * Measures the remaining time against a fixed steady-clock end, so a poll retried after a signal
 * waits only what is left rather than the full interval.
 */
#include "platform/Deadline.h"

#include <cerrno>
#include <limits>

Deadline::Deadline(unsigned milliseconds)
    : m_end(std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds)) {}

bool Deadline::expired() const {
    return !m_infinite && std::chrono::steady_clock::now() >= m_end;
}

int Deadline::msLeft() const {
    if (m_infinite)
        return -1;
    auto left = m_end - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero())
        return 0;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(left);
    // duration_cast truncates, so 1.2 ms left gives 1 ms and is rounded up to 2; this keeps poll
    // from waking early.
    if (ms < left)
        ms += std::chrono::milliseconds(1);
    // Clamps because poll takes an int time-out.
    const long long cap = std::numeric_limits<int>::max();
    return static_cast<int>(ms.count() > cap ? cap : ms.count());
}

int pollUntil(pollfd* descriptors, nfds_t count, const Deadline& deadline) {
    for (;;) {
        int ready = poll(descriptors, count, deadline.msLeft());
        if (ready >= 0 || errno != EINTR)
            return ready;
        // An interruption at or past the end counts as the deadline passing.
        if (deadline.expired())
            return 0;
    }
}

int pollOneUntil(int fd, short events, const Deadline& deadline, short& revents) {
    pollfd descriptor = {fd, events, 0};
    int ready = pollUntil(&descriptor, 1, deadline);
    // On a time-out or error revents is set to 0, never a stale value.
    revents = ready > 0 ? descriptor.revents : 0;
    return ready;
}
