// The link under faults a real host and a real terminal produce, driven
// through the exported C functions: many open descriptors, stray bytes and
// check-terminal echoes between requests, signals during every wait, and a
// peer that stops reading.
#include "DefaultAnswers.h"
#include "Eventually.h"
#include "LibraryDriver.h"
#include "TerminalEmulator.h"
#include "velaecr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <net/if.h>
#include <netinet/in.h>
#include <pty.h>
#include <sched.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using velatest::waitForResult;

using Clock = std::chrono::steady_clock;

// A purchase of amount that must be approved and read back its own amount.
void expectPurchase(unsigned amount) {
    ASSERT_EQ(VELALib_Purchase(amount, 0, 0), 0) << amount;
    ASSERT_EQ(waitForResult(), 0) << amount << ", error " << VELALib_LastErrorCode();
    EXPECT_EQ(VELALib_Amount(), static_cast<int>(amount));
}

// The terminal answers like a slow one: each answer byte after a pause, and
// each frame in pieces, so that the library waits inside every kind of read.
void makeSlow(velaemu::TerminalEmulator& terminal, int ackDelayMs) {
    terminal.setAckDelayMs(ackDelayMs);
    terminal.setChunkGapMs(3);
    auto answers = std::make_shared<velaemu::DefaultAnswers>();
    terminal.setResponder([answers](const velaemu::Request& request, velaemu::Reply& reply) {
        reply = answers->answer(request);
        for (velaemu::Step& step : reply)
            if (step.kind == velaemu::Step::Frame)
                step.split({1, 2, 8});
        return true;
    });
}

// The bytes waiting unread in the library's end of the connection: the
// sockets of this process connected to a port that this process listens on
// (the emulated terminal's). A stray byte counts as left in the connection
// only once it is there; before, it is still on its way.
std::size_t unreadAtTheLibrary() {
    std::vector<int> sockets;
    std::vector<std::uint16_t> listening;
    for (int fd = 0; fd < 1024; ++fd) {
        sockaddr_in local = {};
        socklen_t size = sizeof local;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0 ||
            local.sin_family != AF_INET)
            continue;
        int accepting = 0;
        socklen_t flagSize = sizeof accepting;
        getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &accepting, &flagSize);
        if (accepting != 0)
            listening.push_back(local.sin_port);
        else
            sockets.push_back(fd);
    }
    std::size_t unread = 0;
    for (int fd : sockets) {
        sockaddr_in peer = {};
        socklen_t size = sizeof peer;
        int waiting = 0;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) == 0 &&
            std::find(listening.begin(), listening.end(), peer.sin_port) != listening.end() &&
            ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0)
            unread += static_cast<std::size_t>(waiting);
    }
    return unread;
}

bool strayByteArrived() {
    return velatest::eventually([] { return unreadAtTheLibrary() > 0; }, 5000);
}

// The library connected over TCP to an emulated terminal for one test.
class TcpLink : public velatest::LibraryOverTcp {};

// Descriptors beyond 1024 once overflowed a fixed-size descriptor set.
TEST_F(TcpLink, WorksWithMoreThan1024DescriptorsOpen) {
    rlimit limit = {};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_cur < 1200) {
        if (limit.rlim_max < 1200)
            GTEST_SKIP() << "the descriptor limit is below 1200";
        rlimit raised = limit;
        raised.rlim_cur = 1200;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &raised), 0);
    }
    std::vector<int> held;
    while (held.size() < 1100) {
        int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        held.push_back(fd);
    }
    connect();
    expectPurchase(1100);
    EXPECT_EQ(VELALib_CommClose(), 0);
    for (int fd : held)
        close(fd);
    setrlimit(RLIMIT_NOFILE, &limit);
}

// A byte left in the connection is never taken as the next request's
// acknowledgement or answer.
TEST_F(TcpLink, StrayBytesBeforeARequestAreDiscarded) {
    connect();
    const std::uint8_t strays[] = {0x06, 0x41, 0x07, 0x15};
    unsigned amount = 2000;
    for (std::uint8_t stray : strays) {
        SCOPED_TRACE(int(stray));
        std::size_t sent = m_terminal.sent().size();
        m_terminal.push({velaemu::Step::bytes({stray})});
        ASSERT_TRUE(m_terminal.waitForSent(sent + 1, 5000));
        ASSERT_TRUE(strayByteArrived());
        expectPurchase(++amount);
    }
}

// The check-terminal echo arrives wherever it arrives, also while a request
// waits for its acknowledgement; each purchase still reads its own answer.
TEST_F(TcpLink, CheckTerminalDuringPurchasesNeverShiftsAnswers) {
    makeSlow(m_terminal, 2);
    connect();
    std::atomic<bool> running{true};
    std::thread checker([&running] {
        while (running.load()) {
            VELALib_CheckTerminal();
            std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the caller's pace
        }
    });
    for (unsigned i = 0; i < 100 && !HasFatalFailure(); ++i)
        expectPurchase(3000 + i);
    running = false;
    checker.join();
}

std::atomic<unsigned> gSignals{0};

void countSignal(int) {
    gSignals.fetch_add(1, std::memory_order_relaxed);
}

// A 1 kHz SIGALRM aimed at the library's threads (the test's own thread and
// the emulator's block it) for the lifetime of the object.
class AlarmStorm {
public:
    explicit AlarmStorm(bool restart) {
        struct sigaction action = {};
        action.sa_handler = countSignal;
        action.sa_flags = restart ? SA_RESTART : 0;
        sigemptyset(&action.sa_mask);
        sigaction(SIGALRM, &action, &m_previous);
    }
    void start() {
        blockHere(true);
        itimerval every = {{0, 1000}, {0, 1000}};
        setitimer(ITIMER_REAL, &every, nullptr);
    }
    ~AlarmStorm() {
        itimerval off = {};
        setitimer(ITIMER_REAL, &off, nullptr);
        // Ignoring drops a signal still pending before the old action returns.
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGALRM, &ignore, nullptr);
        sigaction(SIGALRM, &m_previous, nullptr);
        blockHere(false);
    }
    static void blockHere(bool block) {
        sigset_t alarm;
        sigemptyset(&alarm);
        sigaddset(&alarm, SIGALRM);
        pthread_sigmask(block ? SIG_BLOCK : SIG_UNBLOCK, &alarm, nullptr);
    }

private:
    struct sigaction m_previous = {};
};

// Every wait of the library retries an interrupted call within its time.
struct SignalCase {
    const char* name;
    bool serial;
    bool restart;
};

void PrintTo(const SignalCase& signalCase, std::ostream* out) {
    *out << signalCase.name;
}

class SignalStorm : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalStorm, PurchasesSucceedUnderA1kHzTimer) {
    const SignalCase& param = GetParam();
    AlarmStorm storm(param.restart);
    velaemu::TerminalEmulator terminal;
    makeSlow(terminal, 5);
    AlarmStorm::blockHere(true); // the emulator's thread inherits the mask
    std::uint16_t port = param.serial ? 0 : terminal.startTcp();
    std::string device = param.serial ? terminal.startPty() : "";
    AlarmStorm::blockHere(false); // the library's threads take the signals
    ASSERT_EQ(VELALib_InitializeVELA(), 0);
    int opened = param.serial ? VELALib_CommOpen(device.c_str(), 115200)
                              : VELALib_CommOpenTCP("127.0.0.1", std::to_string(port).c_str());
    ASSERT_EQ(opened, 0);
    gSignals = 0;
    storm.start();
    for (unsigned i = 0; i < 20 && !HasFatalFailure(); ++i)
        expectPurchase(500 + i);
    EXPECT_GT(gSignals.load(), 20u);
    VELALib_UninitializeVELA();
    terminal.stop();
}

INSTANTIATE_TEST_SUITE_P(Links, SignalStorm,
                         ::testing::Values(SignalCase{"Tcp", false, true},
                                           SignalCase{"SerialRestart", true, true},
                                           SignalCase{"SerialNoRestart", true, false}),
                         [](const ::testing::TestParamInfo<SignalCase>& info) {
                             return std::string(info.param.name);
                         });

// A listener whose connections never read: the window closes and stays shut.
class DeafPeer {
public:
    DeafPeer() {
        m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int small = 4096;
        setsockopt(m_listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(m_listener, 1);
        socklen_t length = sizeof address;
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~DeafPeer() { close(m_listener); }
    std::string port() const { return std::to_string(m_port); }

private:
    int m_listener = -1;
    std::uint16_t m_port = 0;
};

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A request far larger than the peer takes; the close must still end.
void purchaseThenCloseWithinBound() {
    ASSERT_EQ(VELALib_SetExtraPrintData(std::string(60000, 'x').c_str()), 0);
    ASSERT_EQ(VELALib_Purchase(100, 0, 0), 0);
    const auto start = Clock::now();
    EXPECT_EQ(waitForResult(std::chrono::seconds(40)), 1);
    EXPECT_EQ(VELALib_CommClose(), 0);
    EXPECT_LT(secondsSince(start), 20.0);
    EXPECT_EQ(VELALib_UninitializeVELA(), 0);
}

TEST(PeerStopsReading, TcpRequestFailsAndCloseReturns) {
    DeafPeer peer;
    ASSERT_EQ(VELALib_InitializeVELA(), 0);
    ASSERT_EQ(VELALib_CommOpenTCP("127.0.0.1", peer.port().c_str()), 0);
    purchaseThenCloseWithinBound();
}

TEST(PeerStopsReading, SerialRequestFailsAndCloseReturns) {
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        GTEST_SKIP() << "openpty() failed: no pseudo-terminals on this machine";
    std::string device = ttyname(slave);
    ASSERT_EQ(VELALib_InitializeVELA(), 0);
    ASSERT_EQ(VELALib_CommOpen(device.c_str(), 115200), 0);
    purchaseThenCloseWithinBound();
    close(slave);
    close(master);
}

} // namespace

namespace {

// A refused frame is read to its announced end before the library answers,
// so that its rest, still arriving, is not taken for the next exchange.
struct BadFrame {
    const char* name;
    velaemu::Bytes header; // lead byte and length
    std::size_t rest;      // body and checksum bytes that follow
};

void PrintTo(const BadFrame& frame, std::ostream* out) {
    *out << frame.name;
}

class RefusedFrame : public ::testing::TestWithParam<BadFrame> {};

TEST_P(RefusedFrame, TheNextPurchaseReadsItsOwnAnswer) {
    const BadFrame& bad = GetParam();
    velaemu::TerminalEmulator terminal;
    terminal.setChunkGapMs(20);
    std::string device = terminal.startPty();
    ASSERT_FALSE(device.empty());
    velaemu::Bytes frame = bad.header;
    frame.resize(bad.header.size() + bad.rest, 0x06); // ACK bytes, the worst filler
    std::vector<std::size_t> pieces = {bad.header.size()};
    for (std::size_t left = bad.rest; left > 600; left -= 600)
        pieces.push_back(600);
    terminal.queueReply({velaemu::Step::bytes(frame).split(pieces)});
    ASSERT_EQ(VELALib_InitializeVELA(), 0);
    ASSERT_EQ(VELALib_CommOpen(device.c_str(), 115200), 0);
    ASSERT_EQ(VELALib_Purchase(700, 0, 0), 0);
    EXPECT_EQ(waitForResult(), 1);
    expectPurchase(701);
    expectPurchase(702);
    VELALib_UninitializeVELA();
    terminal.stop();
}

INSTANTIATE_TEST_SUITE_P(Frames, RefusedFrame,
                         ::testing::Values(BadFrame{"Oversize", {0x02, 0x10, 0x01}, 4098},
                                           BadFrame{"Empty", {0x02, 0x00, 0x00}, 1}),
                         [](const ::testing::TestParamInfo<BadFrame>& info) {
                             return std::string(info.param.name);
                         });

} // namespace

namespace {

// Switches the loopback interface of the current network namespace.
bool setLoopbackUp(bool up) {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request = {};
    std::snprintf(request.ifr_name, sizeof request.ifr_name, "lo");
    bool done = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (done) {
        request.ifr_flags =
            static_cast<short>(up ? (request.ifr_flags | IFF_UP) : (request.ifr_flags & ~IFF_UP));
        done = ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    if (fd >= 0)
        close(fd);
    return done;
}

// Exit codes of the child that plays the silent loss.
enum LossOutcome { kEnded = 0, kSetupFailed = 2, kNeverEnded = 3, kEndedWithSuccess = 4 };

// In the child's own network namespace: a purchase waits for the terminal's
// answer, the network goes away without a reset, and the purchase must end.
int playSilentLoss() {
    if (!setLoopbackUp(true))
        return kSetupFailed;
    setenv("VELAECR_TEST_KEEPALIVE", "1,1,2", 1); // lost after about 3 s
    velaemu::TerminalEmulator terminal;
    terminal.queueReply({velaemu::Step::delay(60000)}); // the answer never comes
    std::uint16_t port = terminal.startTcp();
    if (port == 0 || VELALib_InitializeVELA() != 0 ||
        VELALib_CommOpenTCP("127.0.0.1", std::to_string(port).c_str()) != 0 ||
        VELALib_Purchase(100, 0, 0) != 0 || !terminal.waitForRequests(1, 10000))
        return kSetupFailed;
    if (!setLoopbackUp(false))
        return kSetupFailed;
    int result = waitForResult(std::chrono::seconds(30));
    std::_Exit(result == 1 ? kEnded : result == 2 ? kNeverEnded : kEndedWithSuccess);
}

TEST(SilentLoss, AWaitingPurchaseEndsWhenTheNetworkVanishes) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char refused = unshare(CLONE_NEWNET) == 0 ? 0 : 1;
        if (write(ready[1], &refused, 1) != 1 || refused)
            std::_Exit(kSetupFailed);
        std::_Exit(playSilentLoss());
    }
    close(ready[1]);
    char refused = 1;
    bool told = read(ready[0], &refused, 1) == 1;
    close(ready[0]);
    const auto start = Clock::now();
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (!told || refused)
        GTEST_SKIP() << "no private network namespace here (unshare refused)";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kEnded);
    EXPECT_LT(secondsSince(start), 35.0);
}

} // namespace
