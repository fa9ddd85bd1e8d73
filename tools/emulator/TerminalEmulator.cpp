/*
 * Runs the emulated terminal on one serving thread (a TCP listener, a pseudo-terminal or a given
 * descriptor) plus a completer thread; they share m_state under its mutex and a batch with
 * m_answers. Setters only change m_state under the lock for the session to read, readers copy
 * records out, and the waits block on m_state.changed until a condition holds. A start succeeds
 * only while no thread serves and stop was never called. stop sets stopping, wakes the serving
 * thread through the waker and joins both threads; stopping is never cleared, so any later start
 * fails.
 */
#include "TerminalEmulator.h"

#include "TerminalLink.h"
#include "TerminalSession.h"

#include <chrono>
#include <unistd.h>

namespace velaemu {

// m_answers gets the same shared batch, so the answers and batch() see one set of transactions.
TerminalEmulator::TerminalEmulator()
    : m_batch(std::make_shared<TerminalBatch>()), m_answers(m_batch), m_waker(new Waker()) {
    // Called with the batch's lock held, from the serving threads, which
    // read the observer set before the start without a lock, as they do for
    // every event.
    m_batch->setReporter([this](const std::string& line) {
        if (m_state.observer)
            m_state.observer(line);
    });
}

// The reporter captures this, and the shared batch may outlive the emulator, so the reporter is
// removed once the threads are joined.
TerminalEmulator::~TerminalEmulator() {
    stop();
    m_batch->setReporter(nullptr);
}

// False while a thread still serves; joins one that has ended, and starts
// the completer on the first start.
bool TerminalEmulator::prepareStart() {
    {
        std::lock_guard<std::mutex> lock(m_state.mutex);
        // A serving thread that has ended leaves serving false but must still be joined.
        if (m_state.serving || m_state.stopping)
            return false;
    }
    // Assigning to a joinable std::thread calls std::terminate, so the previous thread is joined
    // before m_thread is reused.
    if (m_thread.joinable())
        m_thread.join();
    // The completer starts once and runs until stop.
    if (!m_completer.joinable())
        m_completer = std::thread(&TerminalEmulator::runCompleter, this);
    std::lock_guard<std::mutex> lock(m_state.mutex);
    m_state.serving = true;
    return true;
}

// Undoes prepareStart's flag when the listener or pty cannot open; the completer keeps running.
void TerminalEmulator::endServing() {
    std::lock_guard<std::mutex> lock(m_state.mutex);
    m_state.serving = false;
    m_state.changed.notify_all();
}

// Returns the listener's port, or 0 when the start is refused or the listener does not open.
std::uint16_t TerminalEmulator::startTcp(std::uint16_t port, const std::string& address) {
    if (!prepareStart())
        return 0;
    m_listener.reset(new TcpListener());
    if (!m_listener->open(port, address)) {
        endServing();
        return 0;
    }
    m_thread = std::thread(&TerminalEmulator::runTcp, this);
    return m_listener->port();
}

std::string TerminalEmulator::startPty() {
    if (!prepareStart())
        return std::string();
    m_pty.reset(new PtyEndpoint());
    if (!m_pty->open()) {
        endServing();
        return std::string();
    }
    m_thread = std::thread(&TerminalEmulator::runPty, this);
    return m_pty->slavePath();
}

bool TerminalEmulator::startOnDescriptor(int fd) {
    if (fd < 0 || !prepareStart())
        return false;
    m_thread = std::thread(&TerminalEmulator::runDescriptor, this, fd);
    return true;
}

// Notifying under the lock lets runCompleter and waitFor leave their waits, and wake() releases
// the serving thread's wait. The listener and pty are released only after the joins, since those
// threads use them.
void TerminalEmulator::stop() {
    {
        std::lock_guard<std::mutex> lock(m_state.mutex);
        m_state.stopping = true;
        m_state.changed.notify_all();
    }
    wake();
    if (m_thread.joinable())
        m_thread.join();
    if (m_completer.joinable())
        m_completer.join();
    m_listener.reset();
    m_pty.reset();
}

// Adds a transaction under way once its time has come. A transaction still
// under way when the emulator stops is abandoned, as by a terminal switched
// off.
void TerminalEmulator::runCompleter() {
    // Each loop re-checks completion and its due time, since both may change while waiting.
    std::unique_lock<std::mutex> lock(m_state.mutex);
    while (!m_state.stopping) {
        if (!m_state.completion) {
            m_state.changed.wait(lock);
            continue;
        }
        if (std::chrono::steady_clock::now() < m_state.completionDue) {
            m_state.changed.wait_until(lock, m_state.completionDue);
            continue;
        }
        // The lock is released before finish runs, because finish may add to the batch and the
        // observer may call setters that take m_state.mutex.
        std::function<void()> finish = std::move(m_state.completion);
        m_state.completion = nullptr;
        std::function<void(const std::string&)> observer = m_state.observer;
        lock.unlock();
        finish();
        // The flag clears only after finish has run, so a reader never sees underWay false without
        // its transaction.
        m_batch->setUnderWay(false);
        if (observer)
            observer("the transaction under way is complete");
        lock.lock();
        // Lets waitFor conditions look at the batch again.
        m_state.changed.notify_all();
    }
}

void TerminalEmulator::runTcp() {
    for (;;) {
        // Waits without a timeout; only a connection or the waker ends the wait.
        WaitResult result = waitReadable(m_listener->fd(), *m_waker, -1);
        if (result == WaitResult::Woken) {
            // A wake without stopping, as from push, just resumes listening.
            m_waker->drain();
            std::lock_guard<std::mutex> lock(m_state.mutex);
            if (m_state.stopping)
                return;
            continue;
        }
        // A failed accept keeps the listener waiting for the next one.
        int fd = m_listener->accept(*m_waker, 0);
        if (fd < 0)
            continue;
        {
            std::lock_guard<std::mutex> lock(m_state.mutex);
            ++m_state.connections;
            m_state.changed.notify_all();
        }
        // Connections are served one at a time; the next is accepted only after this session ends.
        TerminalSession(fd, m_state, *m_waker, m_answers).serve();
        ::close(fd);
        std::lock_guard<std::mutex> lock(m_state.mutex);
        // Whatever was left unread went with the connection.
        m_state.busy = !m_state.pushes.empty();
        m_state.changed.notify_all();
        if (m_state.stopping)
            return;
    }
}

void TerminalEmulator::runPty() {
    {
        std::lock_guard<std::mutex> lock(m_state.mutex);
        ++m_state.connections;
    }
    // One session only: the thread ends with it and clears serving, so startPty may open a new
    // pair.
    TerminalSession(m_pty->masterFd(), m_state, *m_waker, m_answers).serve();
    // After a scripted close the pair is gone: the cash register sees the
    // line drop, as with an unplugged device.
    m_pty->close();
    std::lock_guard<std::mutex> lock(m_state.mutex);
    m_state.busy = false;
    m_state.serving = false;
    m_state.changed.notify_all();
}

void TerminalEmulator::runDescriptor(int fd) {
    {
        std::lock_guard<std::mutex> lock(m_state.mutex);
        ++m_state.connections;
    }
    // Unlike runTcp, the descriptor is not closed here; it stays the caller's.
    TerminalSession(fd, m_state, *m_waker, m_answers).serve();
    std::lock_guard<std::mutex> lock(m_state.mutex);
    m_state.busy = false;
    m_state.serving = false;
    m_state.changed.notify_all();
}

void TerminalEmulator::wake() {
    m_waker->wake();
}

void TerminalEmulator::queueReply(Reply reply) {
    std::lock_guard<std::mutex> lock(m_state.mutex);
    m_state.queuedReplies.push_back(std::move(reply));
}

void TerminalEmulator::setResponder(Responder responder) {
    std::lock_guard<std::mutex> lock(m_state.mutex);
    m_state.responder = std::move(responder);
}

// busy is set together with the push so that waitIdle cannot return in between; the wake lets a
// waiting session send it.
void TerminalEmulator::push(Reply reply) {
    {
        std::lock_guard<std::mutex> lock(m_state.mutex);
        m_state.pushes.push_back(std::move(reply));
        m_state.busy = true;
    }
    wake();
}

// New answers go after any still pending.
void TerminalEmulator::answerNextFrames(std::vector<int> answers) {
    std::lock_guard<std::mutex> lock(m_state.mutex);
    m_state.frameAnswers.insert(m_state.frameAnswers.end(), answers.begin(), answers.end());
}

void TerminalEmulator::setEchoCheckByte(bool echo) {
    std::lock_guard<std::mutex> lock(m_state.mutex);
    m_state.echoCheckByte = echo;
}

void TerminalEmulator::setStatusCount(int count) {
    std::lock_guard<std::mutex> lock(m_state.mutex);
    m_state.statusCount = count;
}

void TerminalEmulator::setAckTimeoutMs(int ms) {
    std::lock_guard<std::mutex> lock(m_state.mutex);
    m_state.ackTimeoutMs = ms;
}

void TerminalEmulator::setByteTimeoutMs(int ms) {
    std::lock_guard<std::mutex> lock(m_state.mutex);
    m_state.byteTimeoutMs = ms;
}

void TerminalEmulator::setChunkGapMs(int ms) {
    std::lock_guard<std::mutex> lock(m_state.mutex);
    m_state.chunkGapMs = ms;
}

void TerminalEmulator::setAckDelayMs(int ms) {
    std::lock_guard<std::mutex> lock(m_state.mutex);
    m_state.ackDelayMs = ms;
}

void TerminalEmulator::setObserver(std::function<void(const std::string&)> observer) {
    std::lock_guard<std::mutex> lock(m_state.mutex);
    m_state.observer = std::move(observer);
}

BatchSnapshot TerminalEmulator::batch() const {
    return m_batch->snapshot();
}

// error may be null; it is filled only on failure.
bool TerminalEmulator::setStatePath(const std::string& path, std::string* error) {
    std::string reason;
    bool read = m_batch->setStatePath(path, reason);
    if (!read && error != nullptr)
        *error = reason;
    return read;
}

void TerminalEmulator::setBatchNumberOmitted(bool omit) {
    m_batch->setBatchNumberOmitted(omit);
}

void TerminalEmulator::commitAndDropNext(LossPoint point) {
    std::lock_guard<std::mutex> lock(m_state.mutex);
    m_state.commitAndDrops.push_back(point);
}

void TerminalEmulator::loseAckOfNextAnswer() {
    std::lock_guard<std::mutex> lock(m_state.mutex);
    ++m_state.lostAcks;
}

void TerminalEmulator::setCompleteAfterLossMs(int ms) {
    std::lock_guard<std::mutex> lock(m_state.mutex);
    m_state.completeAfterLossMs = ms;
}

Bytes TerminalEmulator::received() const {
    std::lock_guard<std::mutex> lock(m_state.mutex);
    return m_state.received;
}

Bytes TerminalEmulator::sent() const {
    std::lock_guard<std::mutex> lock(m_state.mutex);
    return m_state.sent;
}

std::vector<Request> TerminalEmulator::requests() const {
    std::lock_guard<std::mutex> lock(m_state.mutex);
    return m_state.requests;
}

int TerminalEmulator::connections() const {
    std::lock_guard<std::mutex> lock(m_state.mutex);
    return m_state.connections;
}

// Clears only the byte and request records; the connection count and scripts stay.
void TerminalEmulator::clearRecords() {
    std::lock_guard<std::mutex> lock(m_state.mutex);
    m_state.received.clear();
    m_state.sent.clear();
    m_state.requests.clear();
}

// The condition runs with m_state.mutex held, so it must not call getters that lock it; at the
// timeout its last value is returned.
bool TerminalEmulator::waitFor(int timeoutMs, const std::function<bool()>& condition) const {
    std::unique_lock<std::mutex> lock(m_state.mutex);
    return m_state.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), condition);
}

bool TerminalEmulator::waitForRequests(std::size_t count, int timeoutMs) const {
    return waitFor(timeoutMs, [&] { return m_state.requests.size() >= count; });
}

bool TerminalEmulator::waitForReceived(std::size_t bytes, int timeoutMs) const {
    return waitFor(timeoutMs, [&] { return m_state.received.size() >= bytes; });
}

bool TerminalEmulator::waitForSent(std::size_t bytes, int timeoutMs) const {
    return waitFor(timeoutMs, [&] { return m_state.sent.size() >= bytes; });
}

// Idle means no push is queued and the last session has cleared busy.
bool TerminalEmulator::waitIdle(int timeoutMs) const {
    return waitFor(timeoutMs, [&] { return !m_state.busy && m_state.pushes.empty(); });
}

} // namespace velaemu
