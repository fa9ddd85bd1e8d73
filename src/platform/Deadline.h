#pragma once

#include <chrono>
#include <poll.h>

// A point in time on the monotonic clock by which a wait must end. Wall-clock
// changes and signals neither shorten nor stretch it.
class Deadline {
public:
    // A deadline that never expires.
    static Deadline never() { return Deadline(); }
    // A deadline milliseconds from now.
    static Deadline in(unsigned milliseconds) { return Deadline(milliseconds); }

    bool isInfinite() const { return m_infinite; }
    bool expired() const;
    // Milliseconds left, rounded up so that a wait never ends early; 0 once
    // expired, -1 for a deadline that never expires (the poll convention).
    int msLeft() const;

private:
    Deadline() : m_infinite(true) {}
    explicit Deadline(unsigned milliseconds);

    std::chrono::steady_clock::time_point m_end;
    bool m_infinite = false;
};

// poll() on the descriptors until one is ready or the deadline passes. An
// interruption by a signal is retried with the time that is left. Returns
// poll's result: > 0 ready, 0 deadline passed, < 0 an error other than EINTR.
int pollUntil(pollfd* descriptors, nfds_t count, const Deadline& deadline);
// The same for one descriptor and events; revents receives what was reported.
int pollOneUntil(int fd, short events, const Deadline& deadline, short& revents);
