#include "communication/SerialRS232.h"

#include "communication/DeviceNode.h"
#include "communication/LineSettings.h"
#include "communication/TraceEcho.h"
#include "diagnostics/VELALogger.h"
#include "platform/Deadline.h"
#include "platform/Fabric.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace Communication {
namespace {

const unsigned int kMaxPathLength = 250;
// A write that the line cannot take within this time fails: the other end
// has stopped reading.
const unsigned kWriteWaitMs = 6000;
// A close waits this long, plus the time the queued bytes take on the line,
// for the line to send what was written.
const unsigned kDrainGraceMs = 100;
// How often a close looks at the output queue while it drains.
const unsigned kDrainPollMs = 1;
// Bits a character takes on the line: start, 8 data (or 7 and parity), stop.
const unsigned kBitsPerCharacter = 10;

bool isDeviceGone(int error) {
    return error == EIO || error == ENXIO || error == ENODEV;
}

// A line whose other end is gone reads as empty at once; poll tells it apart
// from a quiet line.
bool lineHungUp(int fd) {
    pollfd line = {fd, POLLIN, 0};
    return poll(&line, 1, 0) > 0 && (line.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// Reads the line's attributes, lets change() alter them and writes them back.
template <class Change> int changeAttributes(int fd, int optionalActions, Change change) {
    termios attributes;
    if (tcgetattr(fd, &attributes) != 0)
        return COMM_ERROR;
    change(attributes);
    return tcsetattr(fd, optionalActions, &attributes) == 0 ? COMM_OK : COMM_ERROR;
}

// Bytes written and not yet sent by the line; -1 when it cannot be asked.
int queuedOutput(int fd) {
    int queued = 0;
    return ioctl(fd, TIOCOUTQ, &queued) == 0 ? queued : -1;
}

// The line's output speed in bits per second; the slowest supported rate
// when it is not one of them, so that a drain is never cut short.
unsigned lineRate(int fd) {
    termios attributes;
    unsigned rate = tcgetattr(fd, &attributes) == 0 ? rateOfSpeed(cfgetospeed(&attributes)) : 0;
    return rate != 0 ? rate : 1200;
}

// The grace time plus the time queued bytes take at rate, in milliseconds.
unsigned drainBudgetMs(int queued, unsigned rate) {
    unsigned long long bits = static_cast<unsigned long long>(queued) * kBitsPerCharacter;
    unsigned long long sendingMs = (bits * 1000 + rate - 1) / rate;
    return kDrainGraceMs + static_cast<unsigned>(sendingMs);
}

// Takes the device for this program alone. The lock is advisory, the
// convention serial programs follow: two programs writing frames on one
// line would garble each other's exchanges. false only when another holder
// has it; a device that cannot be locked at all is used unlocked.
bool lockForThisProgram(int fd) {
    int rc;
    do
        rc = flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    return rc == 0 || errno != EWOULDBLOCK;
}

} // namespace

CSerialRS232::CSerialRS232(bool nonBlocking)
    : m_isNonBlocking(nonBlocking), m_portPath(), m_sysPath(), m_devNode(), m_fd(-1),
      m_isPortConnected(false), m_stateMon(0), m_monitorThread(nullptr), m_wakeFd(-1),
      m_readyFd(-1), m_unplugFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), m_readTimeoutMs(0),
      m_mutex(MutexFabric::createObject()) {
    if (m_mutex == nullptr)
        throw std::bad_alloc();
}

CSerialRS232::~CSerialRS232() {
    commClose();
    if (m_unplugFd >= 0)
        close(m_unplugFd);
    delete m_mutex;
}

int CSerialRS232::commOpen() {
    return commOpen(m_port.c_str(), m_baudRate, m_isNonBlocking);
}

// A path too long to be stored is refused before opening: a port whose path
// is not kept could never be matched against device events.
int CSerialRS232::commOpen(const char* path, unsigned int baudRate, bool) {
    commClose();
    if (path == nullptr)
        return COMM_INVALIDARG;
    if (std::strlen(path) > kMaxPathLength)
        return COMM_SMALLBUFFER;
    int rc = openDevice(path);
    if (rc != COMM_OK)
        return rc;
    setPortPath(path);
    if (setLinePath(m_devNode, linkChain(path).back().c_str()) != COMM_OK)
        setLinePath(m_devNode, path);
    setSysPath(""); // a path left from another device would match its removal
    if (m_isUdevLoaded)
        findOpenedSysPath();
    setIsConnected(true);
    std::uint64_t pending = 0;
    if (m_unplugFd >= 0 && read(m_unplugFd, &pending, sizeof pending) < 0 && errno != EAGAIN)
        return COMM_ERROR;
    rc = configureLine(baudRate);
    if (rc != COMM_OK)
        return rc;
    return setStateMonitoring(1);
}

int CSerialRS232::openDevice(const char* path) {
    int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return COMM_PORTUNAVAILABLE;
    // Checked before anything touches the line, so that the holder's
    // settings and exchange stay as they are.
    if (!lockForThisProgram(fd)) {
        close(fd);
        VELALogger::WriteShort(std::string("error: port ") + path +
                               " is in use by another program");
        return COMM_PORTUNAVAILABLE;
    }
    // The descriptor stays non-blocking in either mode: reads and writes wait
    // in poll() against a deadline instead of inside the driver, so neither
    // a silent line nor one that stops taking bytes can hold the caller.
    fcntl(fd, F_SETFL, O_NONBLOCK);
    MutexLock lock(m_mutex);
    m_fd = fd;
    return COMM_OK;
}

int CSerialRS232::configureLine(unsigned int baudRate) {
    int rc = set_Options();
    if (rc == COMM_OK)
        rc = setBaudRate(baudRate);
    if (rc == COMM_OK)
        rc = setCharacterSize(8);
    if (rc == COMM_OK)
        rc = setParity(0);
    if (rc == COMM_OK)
        rc = setReadTimeouts(0, 0);
    return rc;
}

int CSerialRS232::commClose() {
    if (m_fd != -1) {
        drainOutput();
        flock(m_fd, LOCK_UN); // also when a child process still holds a copy
        {
            MutexLock lock(m_mutex);
            close(m_fd);
            m_fd = -1;
            m_isPortConnected = false;
        }
        setStateMon(0);
    }
    return COMM_OK;
}

// The last bytes of an exchange (the ACK of an approval, the EOT answering a
// refusal) must reach the terminal even when the port is closed at once.
// The wait is bounded: what a peer holding flow control has not taken by the
// deadline is dropped, so that close() itself does not wait for it. A line
// that cannot report its queue keeps its output: dropping bytes that may
// still be on their way is the fault this wait exists to avoid.
void CSerialRS232::drainOutput() {
    int queued = queuedOutput(m_fd);
    if (queued <= 0)
        return;
    const Deadline deadline = Deadline::in(drainBudgetMs(queued, lineRate(m_fd)));
    while (queued > 0 && !deadline.expired()) {
        pollUntil(nullptr, 0, Deadline::in(kDrainPollMs));
        queued = queuedOutput(m_fd);
    }
    if (queued > 0)
        tcflush(m_fd, TCOFLUSH);
}

bool CSerialRS232::isOpen() {
    MutexLock lock(m_mutex);
    return m_fd != -1;
}

int CSerialRS232::set_Options() {
    if (m_fd == -1)
        return COMM_NOTOPENED;
    return changeAttributes(m_fd, TCSANOW, [](termios& t) { makeRaw(t); });
}

int CSerialRS232::setBaudRate(unsigned int rate) {
    if (m_fd == -1)
        return COMM_NOTOPENED;
    speed_t speed = B0;
    if (!speedOfRate(rate, speed))
        return COMM_ERROR;
    return changeAttributes(m_fd, TCSANOW, [speed](termios& t) {
        cfsetispeed(&t, speed);
        cfsetospeed(&t, speed);
    });
}

int CSerialRS232::setCharacterSize(int bits) {
    if (m_fd == -1)
        return COMM_NOTOPENED;
    if (bits < 5 || bits > 8)
        return COMM_INVALIDARG;
    return changeAttributes(m_fd, TCSANOW, [bits](termios& t) { setCharacterBits(t, bits); });
}

int CSerialRS232::setParity(int parity) {
    if (m_fd == -1)
        return COMM_NOTOPENED;
    if (parity < 0 || parity > 2)
        return COMM_INVALIDARG;
    return changeAttributes(m_fd, TCSANOW, [parity](termios& t) { setParityBits(t, parity); });
}

int CSerialRS232::setReadTimeouts(unsigned int, unsigned int milliseconds) {
    if (m_fd == -1)
        return COMM_NOTOPENED;
    cc_t tenths = tenthsOfSecond(milliseconds);
    m_readTimeoutMs = milliseconds;
    return changeAttributes(m_fd, TCSANOW, [tenths](termios& t) { setReadTimer(t, tenths); });
}

// Drops unread input. Pending output is not waited for: a line that has
// stopped taking bytes would hold the caller for ever.
int CSerialRS232::flush() {
    if (m_fd == -1)
        return COMM_NOTOPENED;
    tcflush(m_fd, TCIFLUSH);
    return COMM_OK;
}

int CSerialRS232::isConnected() {
    if (m_fd == -1)
        return COMM_NOTOPENED;
    int mode = 0;
    getStateMon(mode);
    if (mode == 0)
        return COMM_ERROR;
    bool connected = false;
    getIsConnected(connected);
    return connected ? COMM_OK : COMM_NOTCONNECTED;
}

bool CSerialRS232::isUnplugged() {
    int mode = 0;
    getStateMon(mode);
    return mode == 1 && isConnected() == COMM_NOTCONNECTED;
}

int CSerialRS232::commWrite(const unsigned char* data, unsigned int length, unsigned int& count) {
    if (m_fd == -1)
        return COMM_NOTOPENED;
    if (isUnplugged())
        return COMM_NOTCONNECTED;
    if (m_isTraceOn)
        traceWritten(data, length);
    unsigned int written = 0;
    int rc = writeWithin(data, length, written, Deadline::in(kWriteWaitMs));
    count = written;
    return rc;
}

// Writes all bytes, waiting for room on the line until the deadline.
// COMM_TIMEOUT when the line has not taken them in time.
int CSerialRS232::writeWithin(const unsigned char* data, unsigned int length, unsigned int& written,
                              const Deadline& deadline) {
    while (written < length) {
        ssize_t n = write(m_fd, data + written, length - written);
        int error = n < 0 ? errno : 0;
        if (n > 0) {
            written += static_cast<unsigned int>(n);
            continue;
        }
        if (error == EINTR)
            continue;
        if (isDeviceGone(error)) {
            onDisconnect();
            return COMM_NOTCONNECTED;
        }
        if (error != EAGAIN && error != EWOULDBLOCK)
            return COMM_ERROR; // also a write that took nothing
        short revents = 0;
        int ready = pollOneUntil(m_fd, POLLOUT, deadline, revents);
        if (ready == 0)
            return COMM_TIMEOUT;
        if (ready < 0 || (revents & POLLOUT) == 0)
            return COMM_ERROR;
    }
    return COMM_OK;
}

int CSerialRS232::readable() {
    return m_fd == -1 ? COMM_NOTOPENED : COMM_OK;
}

// Waits until input arrives, the line hangs up, the monitor reports the port
// unplugged (so that an operation waiting for the terminal ends as soon as
// the device goes) or the deadline passes. A signal neither ends nor
// stretches the wait.
int CSerialRS232::waitForInput(const Deadline& deadline, bool& hungUp) {
    pollfd watched[2] = {{m_fd, POLLIN, 0}, {m_unplugFd, POLLIN, 0}};
    nfds_t count = m_unplugFd >= 0 ? 2 : 1;
    int ready = pollUntil(watched, count, deadline);
    if (ready == 0)
        return reportReadFailure(0, 0);
    if (ready < 0)
        return COMM_ERROR;
    if (count == 2 && watched[1].revents != 0 && isUnplugged())
        return COMM_NOTCONNECTED;
    hungUp = (watched[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    return COMM_OK;
}

// Takes what has arrived, waiting for the first byte until the read time-out
// (a non-blocking port does not wait).
int CSerialRS232::readSome(unsigned char* buffer, unsigned int size, unsigned int& count) {
    const Deadline deadline = Deadline::in(m_isNonBlocking ? 0u : m_readTimeoutMs);
    for (bool hungUp = false;;) {
        ssize_t n = read(m_fd, buffer, size);
        if (n > 0) {
            count = static_cast<unsigned int>(n);
            return COMM_OK;
        }
        int error = n < 0 ? errno : 0;
        if (error == EINTR)
            continue;
        bool empty = n == 0 || error == EAGAIN || error == EWOULDBLOCK;
        if (!empty || m_isNonBlocking)
            return reportReadFailure(n, error);
        if (deadline.expired())
            return reportReadFailure(0, 0);
        if (hungUp) { // the line reported its end and still brings nothing
            onDisconnect();
            return COMM_NOTCONNECTED;
        }
        int rc = waitForInput(deadline, hungUp);
        if (rc != COMM_OK)
            return rc;
    }
}

int CSerialRS232::reportReadFailure(long result, int error) {
    if ((result < 0 && isDeviceGone(error)) || (result == 0 && lineHungUp(m_fd))) {
        onDisconnect();
        return COMM_NOTCONNECTED;
    }
    if (isUnplugged())
        return COMM_NOTCONNECTED;
    if (result == 0 || error == ETIMEDOUT)
        return COMM_READTIMEOUT;
    return COMM_ERROR;
}

int CSerialRS232::setLinePath(char* target, const char* path) {
    if (std::strlen(path) > kMaxPathLength)
        return COMM_SMALLBUFFER;
    MutexLock lock(m_mutex);
    std::memset(target, 0, kPathCapacity);
    std::strcpy(target, path);
    return COMM_OK;
}

int CSerialRS232::getLinePath(const char* source, char* out, unsigned int size) {
    MutexLock lock(m_mutex);
    std::size_t length = std::strlen(source);
    if (length >= size)
        return COMM_SMALLBUFFER;
    std::memset(out, 0, size);
    std::memcpy(out, source, length);
    return COMM_OK;
}

int CSerialRS232::setPortPath(const char* path) {
    return setLinePath(m_portPath, path);
}

int CSerialRS232::getPortPath(char* out, unsigned int size) {
    return getLinePath(m_portPath, out, size);
}

int CSerialRS232::getOpenedPortPath(char* out, unsigned int size) {
    return isOpen() ? getPortPath(out, size) : COMM_NOTOPENED;
}

int CSerialRS232::getOpenedDeviceNode(char* out, unsigned int size) {
    return isOpen() ? getLinePath(m_devNode, out, size) : COMM_NOTOPENED;
}

int CSerialRS232::setSysPath(const char* path) {
    return setLinePath(m_sysPath, path);
}

int CSerialRS232::getSysPath(char* out, unsigned int size) {
    return getLinePath(m_sysPath, out, size);
}

int CSerialRS232::getOpenedSysPath(char* out, unsigned int size) {
    return isOpen() ? getSysPath(out, size) : COMM_NOTOPENED;
}

int CSerialRS232::getIsConnected(bool& out) {
    MutexLock lock(m_mutex);
    out = m_isPortConnected;
    return COMM_OK;
}

int CSerialRS232::setIsConnected(bool connected) {
    MutexLock lock(m_mutex);
    m_isPortConnected = connected;
    return COMM_OK;
}

void CSerialRS232::onDisconnect() {
    setIsConnected(false);
    std::uint64_t one = 1;
    if (m_unplugFd >= 0)
        (void)!write(m_unplugFd, &one, sizeof one);
}

int CSerialRS232::getErrorDescription(int code, char* text) {
    if (code == COMM_OK) {
        std::strcpy(text, "Success code");
        return COMM_OK;
    }
    if (code < COMM_ERROR || code > COMM_SMALLBUFFER)
        return COMM_ERROR;
    std::strcpy(text, aRSErrors[code - COMM_ERROR]);
    return COMM_OK;
}

} // namespace Communication

extern "C" {
const char* const aRSErrors[9] = {"General error. Ask developer for description",
                                  "Method is not implemented",
                                  "Port in available",
                                  "Port is not opened",
                                  "Device is not connected",
                                  "Can't create udev object",
                                  "Invalid argument",
                                  "Read timeout occurred",
                                  "Too small buffer"};
}
