/*
 * Serves one connection descriptor on the emulator thread. serve() runs pushed replies first, then
 * requests taken from acknowledged frames, and otherwise reads one byte and dispatches it. Each
 * reply runs step by step through runStep. Frames go out through sendFrame, whose ACK wait still
 * takes in frames from the cash register, so requests queue in m_pending while an answer runs.
 * Input passes through a local buffer that fill() tops up while also recording it in the shared
 * EmulatorState. Settings are read under the state's mutex through setting(), and a link lost
 * during a money-moving answer is handed to finishAfterLoss.
 */
#include "TerminalSession.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace velaemu {
namespace {
using Clock = std::chrono::steady_clock;

int remainingMs(Clock::time_point deadline) {
    // Clamps at 0 once the deadline has passed. A negative value would mean "no limit" to
    // waitReadable and poll.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// A frame goes out at most this many times; when every copy is NAKed, the answer ends.
const int kCopies = 3;
} // namespace

TerminalSession::TerminalSession(int fd, EmulatorState& state, const Waker& waker,
                                 DefaultAnswers& answers)
    : m_fd(fd), m_state(state), m_waker(waker), m_answers(answers) {
    // Non-blocking, so read() in fill and send() in writeChunk never hang. fill retries EAGAIN
    // after a new wait, and writeChunk polls for writability.
    fcntl(m_fd, F_SETFL, fcntl(m_fd, F_GETFL) | O_NONBLOCK);
}

template <typename T> T TerminalSession::setting(T EmulatorState::*member) {
    // Copies one field out under the mutex, picking up values the public setters change while the
    // session runs, for example setting(&EmulatorState::ackTimeoutMs).
    std::lock_guard<std::mutex> lock(m_state.mutex);
    return m_state.*member;
}

void TerminalSession::note(const std::string& text) {
    if (m_state.observer)
        m_state.observer(text);
}

void TerminalSession::markIdleUnlessQueued() {
    std::lock_guard<std::mutex> lock(m_state.mutex);
    // busy stays true while a push waits, so a waiter on changed sees idle only when nothing is
    // left to run.
    m_state.busy = !m_state.pushes.empty();
    m_state.changed.notify_all();
}

bool TerminalSession::takePush(Reply& reply) {
    std::lock_guard<std::mutex> lock(m_state.mutex);
    if (m_state.pushes.empty())
        return false;
    reply = std::move(m_state.pushes.front());
    m_state.pushes.pop_front();
    // Set before the pushed reply runs, so the state reads busy for its whole length.
    m_state.busy = true;
    return true;
}

bool TerminalSession::serve() {
    while (!m_closed) {
        Reply reply;
        // Pushes come before pending requests. A push runs without a request, so a Commit step in
        // it adds no transaction.
        if (takePush(reply)) {
            runReply(reply, nullptr);
            continue;
        }
        if (!m_pending.empty()) {
            Request request = m_pending.front();
            m_pending.pop_front();
            runReply(replyFor(request), &request);
            continue;
        }
        // Idle is marked only when every buffered byte has been consumed; unread bytes keep the
        // session busy.
        if (m_inputPos == m_input.size())
            markIdleUnlessQueued();
        std::uint8_t byte = 0;
        // returnOnWake is true here, so a wake for a new push ends the wait and the loop picks up
        // the push. Woken and Closed results just loop, and m_closed ends the loop.
        Read outcome = readByte(byte, -1, true);
        if (outcome == Read::Byte)
            serveByte(byte);
    }
    return m_closedByScript;
}

// Moves whatever has arrived into the input buffer, recording it.
bool TerminalSession::fill(int timeoutMs, bool returnOnWake, Read& outcome) {
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int wait = timeoutMs < 0 ? -1 : remainingMs(deadline);
        WaitResult result = waitReadable(m_fd, m_waker, wait);
        // After draining, a stop request closes the session. Any other wake either returns (the
        // idle wait in serve) or keeps waiting, so a push made during an answer waits until the
        // answer ends.
        if (result == WaitResult::Woken) {
            m_waker.drain();
            if (setting(&EmulatorState::stopping)) {
                m_closed = true;
                outcome = Read::Closed;
                return false;
            }
            if (returnOnWake) {
                outcome = Read::Woken;
                return false;
            }
            continue;
        }
        if (result == WaitResult::Timeout) {
            outcome = Read::Timeout;
            return false;
        }
        std::uint8_t chunk[4096];
        ssize_t n = read(m_fd, chunk, sizeof chunk);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        // 0 is end of stream (the peer closed) and any other error counts the same: the session
        // ends.
        if (n <= 0) {
            m_closed = true;
            outcome = Read::Closed;
            return false;
        }
        // fill runs only once every buffered byte is consumed, so this erase empties the buffer
        // before the new chunk goes in.
        m_input.erase(m_input.begin(), m_input.begin() + m_inputPos);
        m_inputPos = 0;
        m_input.insert(m_input.end(), chunk, chunk + n);
        std::lock_guard<std::mutex> lock(m_state.mutex);
        // Recorded as raw bytes before any parsing, so received() also holds garbage and frames
        // that were cut short.
        m_state.received.insert(m_state.received.end(), chunk, chunk + n);
        m_state.busy = true;
        m_state.changed.notify_all();
        return true;
    }
}

TerminalSession::Read TerminalSession::readByte(std::uint8_t& byte, int timeoutMs,
                                                bool returnOnWake) {
    if (m_closed)
        return Read::Closed;
    // Buffered bytes are served without waiting; the descriptor is polled only when the buffer is
    // empty.
    if (m_inputPos == m_input.size()) {
        Read outcome = Read::Byte;
        if (!fill(timeoutMs, returnOnWake, outcome))
            return outcome;
    }
    byte = m_input[m_inputPos++];
    return Read::Byte;
}

// A byte that arrives while no answer byte is awaited.
void TerminalSession::serveByte(std::uint8_t byte) {
    switch (byte) {
    case kSTX:
        receiveFrame();
        break;
    case kCheckByte:
        if (setting(&EmulatorState::echoCheckByte)) {
            note("<- check byte, echoed");
            write(Bytes{kCheckByte}, {});
        } else {
            note("<- check byte, ignored");
        }
        break;
    case kEOT:
        note("<- EOT");
        // Read by runReply and delay to cut the running answer. runReply clears it when an answer
        // starts, so an EOT outside an answer has no lasting effect.
        m_aborted = true;
        break;
    default:
        note("<- stray byte " + hex(Bytes{byte}));
        break;
    }
}

bool TerminalSession::readExactly(Bytes& out, std::size_t count) {
    // The timeout applies to each byte in turn, so it bounds the gap between bytes, not the whole
    // frame. A wake does not end this wait.
    int timeout = setting(&EmulatorState::byteTimeoutMs);
    out.clear();
    while (out.size() < count) {
        std::uint8_t byte = 0;
        if (readByte(byte, timeout, false) != Read::Byte)
            return false;
        out.push_back(byte);
    }
    return true;
}

int TerminalSession::nextFrameAnswer(bool goodChecksum) {
    int answer = kAnswerDefault;
    {
        std::lock_guard<std::mutex> lock(m_state.mutex);
        // Scripted answers are used one per complete frame; frames cut short return before this
        // point and use none.
        if (!m_state.frameAnswers.empty()) {
            answer = m_state.frameAnswers.front();
            m_state.frameAnswers.pop_front();
        }
    }
    if (answer == kAnswerDefault)
        answer = goodChecksum ? kACK : kNAK;
    return answer;
}

// Reads the rest of a frame after its lead byte and answers it. An
// acknowledged frame with a good checksum becomes a pending request; it is
// recorded before the ACK goes out, so that a cash register that has its
// ACK finds the request recorded.
void TerminalSession::receiveFrame() {
    Bytes header, body, checksum;
    if (!readExactly(header, 2)) {
        note("<- frame cut short in its length");
        return;
    }
    // The length is two bytes, high byte first: 0x01 0x02 announces 258 body bytes.
    std::size_t length = header[0] * 256u + header[1];
    if (!readExactly(body, length) || !readExactly(checksum, 1)) {
        note("<- frame cut short (" + std::to_string(length) + " body bytes announced)");
        return;
    }
    // The checksum is compared with xorOf of the body alone; the lead and length bytes are not
    // part of it.
    bool good = xorOf(body) == checksum[0];
    int answer = nextFrameAnswer(good);
    Request request = parseRequest(body);
    note("<- frame " + hex(body) + (good ? "" : " (bad checksum)"));
    // Only a good frame answered with ACK becomes a request. A scripted ACK for a bad frame queues
    // nothing, and a scripted NAK drops a good one until the cash register sends it again.
    if (good && answer == kACK) {
        m_pending.push_back(request);
        std::lock_guard<std::mutex> lock(m_state.mutex);
        m_state.requests.push_back(request);
        m_state.changed.notify_all();
    }
    if (answer == kAnswerNone) {
        note("-> (no answer)");
        return;
    }
    int delay = setting(&EmulatorState::ackDelayMs);
    // The sleep reads nothing, so bytes sent meanwhile wait in the kernel.
    if (delay > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delay)); // a slow terminal
    note("-> " + hex(Bytes{static_cast<std::uint8_t>(answer)}));
    write(Bytes{static_cast<std::uint8_t>(answer)}, {});
}

Reply TerminalSession::replyFor(const Request& request) {
    // The order is: busy refusal while a transaction is under way, then an armed fault, then a
    // queued reply, then the responder, then the default answer. A busy refusal uses up no queued
    // reply.
    if (m_answers.batch().underWay()) {
        note("busy: a transaction is still under way");
        return DefaultAnswers::busy(request);
    }
    Reply armed;
    if (takeArmedFault(request, armed))
        return armed;
    Responder responder;
    {
        std::lock_guard<std::mutex> lock(m_state.mutex);
        if (!m_state.queuedReplies.empty()) {
            Reply reply = std::move(m_state.queuedReplies.front());
            m_state.queuedReplies.pop_front();
            return reply;
        }
        responder = m_state.responder;
        // Copied under the lock because m_answers belongs to this thread while statusCount is set
        // from others.
        m_answers.setStatusCount(m_state.statusCount);
    }
    Reply reply;
    if (responder && responder(request, reply))
        return reply;
    return m_answers.answer(request);
}

// The usual approval of a money-moving request, cut by the next armed fault:
// committed, then the link dropped instead of the final answer, or the final
// answer sent and its ACK treated as lost.
bool TerminalSession::takeArmedFault(const Request& request, Reply& reply) {
    if (!request.wellFormed || !movesMoney(request))
        return false;
    bool dropAfterAck = false, loseAck = false;
    int ackTimeout = 0;
    {
        std::lock_guard<std::mutex> lock(m_state.mutex);
        // Faults armed by commitAndDropNext are used before those of loseAckOfNextAnswer, one
        // fault per money-moving request.
        if (!m_state.commitAndDrops.empty()) {
            dropAfterAck = m_state.commitAndDrops.front() == LossPoint::AfterAck;
            m_state.commitAndDrops.pop_front();
        } else if (m_state.lostAcks > 0) {
            --m_state.lostAcks;
            loseAck = true;
        } else {
            return false;
        }
        m_answers.setStatusCount(m_state.statusCount);
        ackTimeout = m_state.ackTimeoutMs;
    }
    reply.clear();
    // For an answer shaped as [status, status, commit, final], AfterStatus yields [status, status,
    // commit, close] and AfterAck yields [commit, close]. A lost ACK yields [status, status,
    // commit, final without ACK wait, closeAfterPeerByte(ackTimeout)].
    for (const Step& step : m_answers.answer(request)) {
        bool status = step.kind == Step::Frame && step.lead == kStatusLead;
        if (status && dropAfterAck)
            continue;
        if (step.kind == Step::Frame && !status) {
            if (!loseAck)
                break;
            reply.push_back(step);
            reply.back().noAckWait();
            reply.push_back(Step::closeAfterPeerByte(ackTimeout));
            return true;
        }
        reply.push_back(step);
    }
    reply.push_back(Step::close());
    return true;
}

void TerminalSession::runReply(const Reply& reply, const Request* request) {
    m_aborted = false;
    m_unacknowledged = false;
    Progress progress;
    std::size_t index = 0;
    // On a failed step, index stays at that step. When a step succeeded but the link went during
    // it, index is the step after it.
    for (; index < reply.size() && !m_closed && !m_aborted; ++index)
        if (!runStep(reply[index], request, progress))
            break;
    // An ACK wait that timed out counts as a lost link here even when the connection is still up.
    if (request != nullptr && (m_closed || m_unacknowledged))
        finishAfterLoss(reply, index, *request, progress);
    // An EOT with the link still up gets the cancellation answer; its frames stop at the first one
    // not acknowledged.
    if (m_aborted && request != nullptr && !m_closed) {
        note("answer aborted by the cash register");
        m_aborted = false;
        for (const Step& step : m_answers.cancelled(*request))
            if (!sendFrame(step))
                break;
    }
    m_aborted = false;
}

// Runs one step; false when the answer ends here.
bool TerminalSession::runStep(const Step& step, const Request* request, Progress& progress) {
    switch (step.kind) {
    case Step::Frame: {
        bool acknowledged = sendFrame(step);
        // finalSent is set once an STX frame is fully written, even if its ACK never comes.
        // finishAfterLoss then leaves the transaction alone.
        if (m_frameWritten && step.lead == kSTX)
            progress.finalSent = true;
        return acknowledged;
    }
    case Step::Raw:
        note("-> raw " + hex(step.raw));
        return write(step.raw, step.chunks);
    case Step::Delay:
        delay(step.ms);
        return true;
    case Step::Busy:
        stayBusy(step.ms);
        return true;
    case Step::Close:
        if (step.ms > 0)
            awaitPeerByte(step.ms);
        closeConnection();
        // Returning false stops the steps after it from running.
        return false;
    case Step::Commit:
        commit(step, request, progress);
        return true;
    }
    return true;
}

// Applies a batch change. The request's transaction enters the batch once per
// answer, and only for a request that moves money.
void TerminalSession::commit(const Step& step, const Request* request, Progress& progress) {
    if (step.addsTransaction) {
        // Guards only steps that add the request's transaction. Other changes (a void, a
        // settlement) run on every Commit, pushes included.
        if (progress.committed || request == nullptr || !movesMoney(*request)) {
            note("commit: nothing to add");
            return;
        }
        progress.committed = true;
    }
    if (step.effect) {
        step.effect();
    } else {
        m_answers.batch().add(DefaultAnswers::entryFor(*request));
    }
    note("batch changed: " + std::to_string(m_answers.batch().count()) + " transaction(s)");
}

// The link went while a money-moving request was answered and before its
// transaction was committed or a final answer went out. A terminal that goes
// on after a lost link adds the transaction later, unless the answer planned
// was a refusal (a final frame without a commit before it).
void TerminalSession::finishAfterLoss(const Reply& reply, std::size_t from, const Request& request,
                                      const Progress& progress) {
    // Nothing is in doubt once the transaction is committed or a final frame has gone out.
    if (progress.committed || progress.finalSent || !movesMoney(request))
        return;
    std::function<void()> finish;
    // The scan starts at the step where the answer ended. An adding Commit found first supplies
    // the completion, or the default add when its effect is empty. An STX frame found first marks
    // a planned refusal, so nothing is added. Example: [status, commit, final] cut during the
    // status gives a completion.
    for (std::size_t i = from; i < reply.size(); ++i) {
        if (reply[i].kind == Step::Commit && reply[i].addsTransaction) {
            finish = reply[i].effect;
            break;
        }
        if (reply[i].kind == Step::Frame && reply[i].lead == kSTX)
            return;
    }
    if (!finish) {
        std::shared_ptr<TerminalBatch> batch = m_answers.sharedBatch();
        // Holds the batch by shared_ptr, so the completer thread can run this after the session
        // has ended.
        finish = [batch, request] { batch->add(DefaultAnswers::entryFor(request)); };
    }
    int ms = setting(&EmulatorState::completeAfterLossMs);
    if (ms > 0)
        m_answers.batch().setUnderWay(true); // before the completer can see it
    {
        std::lock_guard<std::mutex> lock(m_state.mutex);
        // When stopping, ms falls to 0 and the transaction is abandoned, which also clears
        // underWay.
        if (ms > 0 && !m_state.stopping) {
            m_state.completion = std::move(finish);
            m_state.completionDue = Clock::now() + std::chrono::milliseconds(ms);
            m_state.changed.notify_all();
        } else if (ms > 0) {
            ms = 0;
        }
    }
    if (ms == 0)
        m_answers.batch().setUnderWay(false);
    note(ms > 0 ? "link lost: the transaction goes on for " + std::to_string(ms) + " ms"
                : std::string("link lost: the transaction is abandoned"));
}

// Sends a frame and waits for its acknowledgement, repeating it on NAK.
bool TerminalSession::sendFrame(const Step& step) {
    m_frameWritten = false;
    for (int copy = 0; copy < kCopies; ++copy) {
        // Copies numbered below badChecksumCopies are built with flip 0xFF. With badChecksum(1),
        // copy 0 is the bad one and a NAK brings copy 1 with flip 0.
        std::uint8_t flip = copy < step.badChecksumCopies ? 0xFF : 0x00;
        Bytes frame = buildFrame(step.body, step.lead, flip);
        note("-> frame " + hex(frame));
        if (!write(frame, step.chunks))
            return false;
        // Set only after the whole frame has been written, not on a partial write.
        m_frameWritten = true;
        if (!step.awaitAck)
            return true;
        switch (awaitAnswer()) {
        case Answer::Ack:
            return true;
        case Answer::Nak:
            continue;
        case Answer::Eot:
            note("<- EOT instead of ACK, answer dropped");
            return false;
        case Answer::None:
            note("no acknowledgement, answer dropped");
            // Only a timeout or a closed read marks the answer unacknowledged. EOT and unexpected
            // bytes end it without loss handling.
            m_unacknowledged = true;
            return false;
        default:
            note("no acknowledgement, answer dropped");
            return false;
        }
    }
    note("three copies refused, answer dropped");
    return false;
}

// Waits for ACK, NAK or EOT; echoes check bytes and takes in frames that the
// cash register sends meanwhile.
TerminalSession::Answer TerminalSession::awaitAnswer() {
    Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(setting(&EmulatorState::ackTimeoutMs));
    for (;;) {
        std::uint8_t byte = 0;
        if (readByte(byte, remainingMs(deadline), false) != Read::Byte)
            return Answer::None;
        switch (byte) {
        case kACK:
            note("<- ACK");
            return Answer::Ack;
        case kNAK:
            note("<- NAK");
            return Answer::Nak;
        case kEOT:
            return Answer::Eot;
        case kSTX:
        case kCheckByte:
            // A nested frame gets its own ACK or NAK here. Its request waits in m_pending until
            // the current answer ends.
            serveByte(byte);
            break;
        default:
            note("<- unexpected answer byte " + hex(Bytes{byte}));
            return Answer::Other;
        }
    }
}

void TerminalSession::delay(int ms) {
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (!m_closed && !m_aborted) {
        std::uint8_t byte = 0;
        // After the deadline, bytes already buffered are still served, because readByte returns
        // them without waiting.
        if (readByte(byte, remainingMs(deadline), false) != Read::Byte)
            return;
        serveByte(byte);
    }
}

// Reads nothing until ms have passed; only stopping the emulator ends it
// early.
void TerminalSession::stayBusy(int ms) {
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (int left = ms; left > 0; left = remainingMs(deadline)) {
        pollfd woken = {m_waker.fd(), POLLIN, 0};
        // Only the waker is polled, so input piles up unread. A timeout, or an error, just
        // recomputes what is left.
        if (poll(&woken, 1, left) <= 0)
            continue;
        // A wake that is not a stop is drained, and the busy period goes on.
        m_waker.drain();
        if (setting(&EmulatorState::stopping)) {
            m_closed = true;
            return;
        }
    }
}

bool TerminalSession::writeChunk(const std::uint8_t* data, std::size_t size) {
    std::size_t written = 0;
    while (written < size) {
        ssize_t n = send(m_fd, data + written, size - written, MSG_NOSIGNAL);
        if (n < 0 && errno == ENOTSOCK)
            n = ::write(m_fd, data + written, size - written);
        if (n < 0 && errno == EINTR)
            continue;
        // The descriptor is non-blocking. Waits up to 100 ms for room or a wake, then gives up
        // only when the emulator is stopping.
        if (n < 0 && errno == EAGAIN) {
            pollfd fds[2] = {{m_fd, POLLOUT, 0}, {m_waker.fd(), POLLIN, 0}};
            poll(fds, 2, 100);
            if (setting(&EmulatorState::stopping))
                return false;
            continue;
        }
        if (n <= 0) {
            m_closed = true;
            return false;
        }
        std::lock_guard<std::mutex> lock(m_state.mutex);
        // Only bytes actually written are recorded, so sent() shows a frame's leading part when a
        // write fails midway.
        m_state.sent.insert(m_state.sent.end(), data + written, data + written + n);
        m_state.changed.notify_all();
        written += static_cast<std::size_t>(n);
    }
    return true;
}

// Writes data in the given chunk sizes, pausing briefly between chunks so
// that the reader sees them arrive separately.
bool TerminalSession::write(const Bytes& data, const std::vector<std::size_t>& chunks) {
    std::size_t offset = 0;
    int gap = setting(&EmulatorState::chunkGapMs);
    for (std::size_t size : chunks) {
        // Sizes are clamped to what is left and zero sizes are skipped. With 10 bytes and chunks
        // {3, 20}, 3 bytes go, a pause, 7 bytes go, a pause, and no last write follows. Each
        // chunk, the last one included, is followed by a gap.
        size = std::min(size, data.size() - offset);
        if (size == 0)
            continue;
        if (!writeChunk(data.data() + offset, size))
            return false;
        offset += size;
        std::this_thread::sleep_for(std::chrono::milliseconds(gap));
    }
    return offset == data.size() || writeChunk(data.data() + offset, data.size() - offset);
}

// Waits for the cash register's next byte (the ACK of the frame just sent)
// and ignores it: the frame has been read, and the ACK counts as lost.
void TerminalSession::awaitPeerByte(int ms) {
    std::uint8_t byte = 0;
    // Takes in one byte at most. When none comes within ms, it returns after the timeout.
    if (readByte(byte, ms, false) == Read::Byte)
        note("<- " + hex(Bytes{byte}) + " ignored, as if lost");
}

void TerminalSession::closeConnection() {
    note("closing the connection");
    // shutdown ends both directions so the peer sees end of stream; the descriptor itself is not
    // closed here. m_closedByScript becomes serve()'s result.
    shutdown(m_fd, SHUT_RDWR);
    m_closed = true;
    m_closedByScript = true;
}

} // namespace velaemu
