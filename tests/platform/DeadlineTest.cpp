// Waits against a deadline on the monotonic clock.
#include "platform/Deadline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/time.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// never() has no deadline and reports -1 ms left, while in(0) is already due with 0 left. For
// 5000, the lower bound allows for time passing between construction and the read. The upper bound
// shows a fresh deadline never reports more than it was given.
TEST(Deadline, LeftTimeIsRoundedUpAndNeverNegative) {
    EXPECT_EQ(Deadline::never().msLeft(), -1);
    EXPECT_FALSE(Deadline::never().expired());
    EXPECT_EQ(Deadline::in(0).msLeft(), 0);
    EXPECT_TRUE(Deadline::in(0).expired());
    Deadline soon = Deadline::in(5000);
    EXPECT_GT(soon.msLeft(), 4900);
    EXPECT_LE(soon.msLeft(), 5000);
    EXPECT_FALSE(soon.expired());
}

void ignoreSignal(int) {}

// A signal storm without SA_RESTART neither ends the wait early nor keeps
// it going past its deadline.
TEST(Deadline, PollWaitsItsFullTimeThroughSignals) {
    // The previous action is kept for restoring afterwards. sa_flags stays 0, without SA_RESTART,
    // so every signal interrupts poll with EINTR.
    struct sigaction action = {}, previous = {};
    action.sa_handler = ignoreSignal;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGALRM, &action, &previous), 0);
    // SIGALRM comes every 1000 microseconds, both for the first expiry and after, so about 300
    // signals land inside the 300 ms wait.
    itimerval every = {{0, 1000}, {0, 1000}};
    ASSERT_EQ(setitimer(ITIMER_REAL, &every, nullptr), 0);

    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const auto start = Clock::now();
    short revents = 0;
    // Nothing is ever written to the pipe, so only the deadline can end the wait, and ready must
    // be 0.
    int ready = pollOneUntil(pipeEnds[0], POLLIN, Deadline::in(300), revents);
    const auto waited = Clock::now() - start;

    itimerval off = {};
    setitimer(ITIMER_REAL, &off, nullptr);
    struct sigaction ignore = {};
    // Switching to SIG_IGN before restoring discards an alarm still pending, so the previous
    // handler never receives it.
    ignore.sa_handler = SIG_IGN; // drops a signal still pending
    sigaction(SIGALRM, &ignore, nullptr);
    sigaction(SIGALRM, &previous, nullptr);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    EXPECT_EQ(ready, 0);
    EXPECT_GE(waited, std::chrono::milliseconds(300));
    // Finishing well under 3 s shows that each retry after an interruption waits only the time
    // left, rather than starting the 300 ms again.
    EXPECT_LT(waited, std::chrono::seconds(3));
}

} // namespace
