#include "communication/TcpIpNative.h"

#include "communication/TraceEcho.h"
#include "diagnostics/VELALogger.h"
#include "platform/Deadline.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Communication {
namespace {

const unsigned kConnectBudgetMs = 3000;
const unsigned kConnectWaitMs = 15000;
// Pause between attempts on a terminal that refuses connections, so that the
// three-second budget is not spent in a tight loop filling the log.
const unsigned kRetryPauseMs = 100;
// A write that cannot hand its bytes to the kernel within this time fails:
// the terminal has stopped taking data.
const unsigned kWriteWaitMs = 6000;
// Input left over from earlier exchanges is discarded in pieces of this size,
// at most kDiscardLimit bytes per flush.
const unsigned kDiscardChunk = 512;
const unsigned kDiscardLimit = 65536;

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

sockaddr_in terminalAddress(const std::string& address, std::uint16_t port) {
    sockaddr_in target = {};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr.s_addr = inet_addr(address.c_str());
    return target;
}

void pauseBeforeRetry() {
    pollUntil(nullptr, 0, Deadline::in(kRetryPauseMs));
}

// A socket whose previous attempt failed reports that failure once more
// (ECONNABORTED) before it accepts a new connect. A connect interrupted by a
// signal goes on in the background, like one in progress.
int connectOnce(int fd, const sockaddr_in& target) {
    const sockaddr* address = reinterpret_cast<const sockaddr*>(&target);
    int res = connect(fd, address, sizeof target);
    if (res < 0 && errno == ECONNABORTED)
        res = connect(fd, address, sizeof target);
    if (res < 0 && errno == EINTR)
        errno = EINPROGRESS;
    return res;
}

bool meansConnectionLost(int error) {
    return error == EPIPE || error == EDESTADDRREQ || error == ECONNRESET || error == ENOTCONN ||
           error == ETIMEDOUT || error == EHOSTUNREACH || error == ENETUNREACH;
}

// Keepalive settings: a connection whose peer has gone silently (network
// gone, no reset) is dropped by the kernel after idle + interval x count
// seconds, or after the user time-out when sent data stays unacknowledged.
// The probes run in the kernel: an idle connection costs the library no
// wake-ups.
struct KeepaliveSettings {
    int idleSeconds = 10;
    int intervalSeconds = 5;
    int probes = 3;
};

// Tests shorten the settings through VELAECR_TEST_KEEPALIVE="idle,interval,
// probes" (seconds); malformed values keep the defaults.
KeepaliveSettings keepaliveSettings() {
    KeepaliveSettings settings;
    const char* text = std::getenv("VELAECR_TEST_KEEPALIVE");
    KeepaliveSettings asked;
    if (text != nullptr &&
        std::sscanf(text, "%d,%d,%d", &asked.idleSeconds, &asked.intervalSeconds, &asked.probes) ==
            3 &&
        asked.idleSeconds > 0 && asked.intervalSeconds > 0 && asked.probes > 0)
        settings = asked;
    return settings;
}

void enableKeepalive(int fd) {
    const KeepaliveSettings settings = keepaliveSettings();
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &settings.idleSeconds, sizeof(int));
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &settings.intervalSeconds, sizeof(int));
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &settings.probes, sizeof(int));
    unsigned userTimeoutMs =
        unsigned(settings.idleSeconds + settings.intervalSeconds * settings.probes) * 1000u;
    setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeoutMs, sizeof userTimeoutMs);
}

} // namespace

bool parsePortText(const char* text, std::uint16_t& port) {
    if (text == nullptr)
        return false;
    while (isBlank(*text))
        ++text;
    unsigned long value = 0;
    const char* digits = text;
    // The value is checked after every digit, so that no length of digits
    // can overflow it.
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + static_cast<unsigned long>(*text - '0');
        if (value > 65535)
            return false;
    }
    if (text == digits || value == 0)
        return false;
    while (isBlank(*text))
        ++text;
    if (*text != '\0')
        return false;
    port = static_cast<std::uint16_t>(value);
    return true;
}

int setBlockingMode(int fd, bool nonBlocking) {
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0)
        return flags;
    flags = nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    fcntl(fd, F_SETFL, flags);
    return 0;
}

CSeralTCPIP_native::CSeralTCPIP_native() : m_socket(-1) {}

CSeralTCPIP_native::~CSeralTCPIP_native() {
    commClose();
}

bool CSeralTCPIP_native::isTimeoutExpired(long start, int seconds) {
    return std::difftime(std::time(nullptr), static_cast<std::time_t>(start)) >=
           static_cast<double>(seconds);
}

// The socket stays non-blocking after the connect: every read and write waits
// in poll() against a deadline, so no peer can block the caller for ever.
int CSeralTCPIP_native::commOpen() {
    commClose(); // a socket left by an earlier open is not leaked
    m_socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_socket < 0) {
        m_socket = -1;
        return COMM_NOTOPENED;
    }
    if (setBlockingMode(m_socket, true) < 0)
        return COMM_SOCKETMODE;
    int res = 0;
    int rc = connectWithinBudget(res);
    int error = errno;
    char summary[255];
    std::snprintf(summary, sizeof summary, "error: tcp connect, rc = %d, res = %d, errno = %d", rc,
                  res, error);
    VELALogger::WriteDetailed(summary);
    if (rc == COMM_OK) {
        // The link protocol writes small frames and single ACK bytes; without
        // this each request after an ACK waits for the peer's delayed ACK.
        int on = 1;
        setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        enableKeepalive(m_socket);
        m_isConnected = true;
    }
    return rc;
}

int CSeralTCPIP_native::connectWithinBudget(int& res) {
    std::uint16_t port = 0;
    if (!parsePortText(m_port.c_str(), port)) {
        VELALogger::WriteShort("error: tcp port is not a number from 1 to 65535");
        return COMM_NOTOPENED;
    }
    const sockaddr_in target = terminalAddress(m_address, port);
    const Deadline budget = Deadline::in(kConnectBudgetMs);
    VELALogger::WriteDetailed("CSeralTCPIP_native::commOpen --> while()");
    int rc = COMM_OK;
    for (bool retry = false;; retry = true) {
        if (retry)
            pauseBeforeRetry();
        if (budget.expired()) {
            VELALogger::WriteDetailed("CSeralTCPIP_native::commOpen --> while() END");
            return rc;
        }
        res = connectOnce(m_socket, target);
        if (res == 0)
            return COMM_OK;
        if (errno != EINPROGRESS) {
            VELALogger::WriteDetailed("CSeralTCPIP_native::commOpen | COMM_TIMEOUT 4");
            return COMM_NOTOPENED;
        }
        VELALogger::WriteDetailed("CSeralTCPIP_native::commOpen | select()");
        short revents = 0;
        res = pollOneUntil(m_socket, POLLOUT, Deadline::in(kConnectWaitMs), revents);
        if (res == 0) {
            VELALogger::WriteDetailed("CSeralTCPIP_native::commOpen | COMM_TIMEOUT 3");
            return COMM_TIMEOUT;
        }
        if (res < 0) {
            VELALogger::WriteDetailed("CSeralTCPIP_native::commOpen | COMM_NOTOPENED");
            rc = COMM_NOTOPENED;
            continue;
        }
        int pending = 0;
        socklen_t length = sizeof pending;
        if (getsockopt(m_socket, SOL_SOCKET, SO_ERROR, &pending, &length) < 0) {
            VELALogger::WriteShort("CSeralTCPIP_native::commOpen | COMM_NOTOPENED 2");
            rc = COMM_NOTOPENED;
            continue;
        }
        if (pending != 0) {
            VELALogger::WriteShort("CSeralTCPIP_native::commOpen | COMM_NOTOPENED 3");
            rc = COMM_NOTOPENED;
            continue;
        }
        return COMM_OK;
    }
}

// shutdown() first, so that nothing the peer does (or fails to do) can hold
// the close: unsent data is dropped, and close() on the non-blocking socket
// returns at once.
int CSeralTCPIP_native::commClose() {
    if (m_socket != -1) {
        shutdown(m_socket, SHUT_RDWR);
        close(m_socket);
    }
    m_socket = -1;
    m_isConnected = false;
    m_readTimeoutMs = -1;
    return COMM_OK;
}

int CSeralTCPIP_native::isConnected() {
    if (m_socket == -1)
        return COMM_NOTOPENED;
    return m_isConnected ? COMM_OK : COMM_NOTCONNECTED;
}

int CSeralTCPIP_native::setReadTimeouts(unsigned int seconds, unsigned int milliseconds) {
    if (isConnected() == COMM_NOTCONNECTED)
        return COMM_NOTCONNECTED;
    unsigned long long microseconds = milliseconds * 1000ULL;
    timeval wait = {};
    wait.tv_sec = static_cast<time_t>(seconds + microseconds / 1000000);
    wait.tv_usec = static_cast<suseconds_t>(microseconds % 1000000);
    setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    unsigned long long total = seconds * 1000ULL + milliseconds;
    m_readTimeoutMs = total > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(total);
    return COMM_OK;
}

// Discards whatever has arrived and not been read: a late answer byte or line
// noise must not be taken as part of the next exchange.
int CSeralTCPIP_native::flush() {
    if (m_socket == -1 || !m_isConnected)
        return COMM_OK;
    unsigned char scrap[kDiscardChunk];
    for (unsigned dropped = 0; dropped < kDiscardLimit;) {
        ssize_t n = recv(m_socket, scrap, sizeof scrap, MSG_DONTWAIT);
        if (n > 0) {
            dropped += static_cast<unsigned>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    return COMM_OK;
}

int CSeralTCPIP_native::commWrite(const unsigned char* data, unsigned int length,
                                  unsigned int& count) {
    int state = isConnected();
    if (state != COMM_OK)
        return state;
    if (m_isTraceOn)
        traceWritten(data, length);
    unsigned int sent = 0;
    int rc = sendWithin(data, length, sent, Deadline::in(kWriteWaitMs));
    if (rc == COMM_OK)
        return COMM_OK;
    if (sent > 0 && rc == COMM_TIMEOUT)
        count = sent;
    return rc;
}

// Sends all bytes, waiting for room in the socket buffer until the deadline.
// COMM_TIMEOUT when the peer has not taken them in time; sent tells how many
// went out.
int CSeralTCPIP_native::sendWithin(const unsigned char* data, unsigned int length,
                                   unsigned int& sent, const Deadline& deadline) {
    while (sent < length) {
        ssize_t n = send(m_socket, data + sent, length - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<unsigned int>(n);
            continue;
        }
        int error = n < 0 ? errno : EPIPE;
        if (error == EINTR)
            continue;
        if (error != EAGAIN && error != EWOULDBLOCK) {
            if (meansConnectionLost(error))
                m_isConnected = false;
            return COMM_SENDFAILED;
        }
        short revents = 0;
        int ready = pollOneUntil(m_socket, POLLOUT, deadline, revents);
        if (ready == 0)
            return COMM_TIMEOUT;
        if (ready < 0)
            return COMM_SENDFAILED;
    }
    return COMM_OK;
}

int CSeralTCPIP_native::readable() {
    return isConnected();
}

// Trace mode also shows errno after every read.
void CSeralTCPIP_native::afterEchoedRead() {
    std::printf("errno =%d \n", errno);
    std::fflush(stdout);
}

// Waits for data until the read time-out, then takes what has arrived. An
// orderly close by the terminal (recv gives 0) or a connection that the
// kernel has given up on (reset, keepalive time-out) ends the connection.
int CSeralTCPIP_native::readSome(unsigned char* buffer, unsigned int size, unsigned int& count) {
    const Deadline deadline =
        m_readTimeoutMs < 0 ? Deadline::never() : Deadline::in(unsigned(m_readTimeoutMs));
    for (;;) {
        ssize_t received = recv(m_socket, buffer, size, MSG_DONTWAIT);
        if (received > 0) {
            count = static_cast<unsigned int>(received);
            return COMM_OK;
        }
        int error = received < 0 ? errno : 0;
        if (received < 0 && error == EINTR)
            continue;
        if (received == 0 || meansConnectionLost(error)) {
            m_isConnected = false;
            return COMM_NOTCONNECTED;
        }
        if (error != EAGAIN && error != EWOULDBLOCK)
            return COMM_READTIMEOUT;
        short revents = 0;
        int ready = pollOneUntil(m_socket, POLLIN, deadline, revents);
        if (ready <= 0)
            return COMM_READTIMEOUT;
    }
}

} // namespace Communication
