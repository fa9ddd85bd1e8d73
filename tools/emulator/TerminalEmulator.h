#pragma once

// An emulated payment terminal for tests and manual runs. It listens on
// 127.0.0.1 (TCP) or creates a pseudo-terminal pair (serial), parses the cash
// register's requests, acknowledges frames, echoes the check byte, honours
// EOT and answers every request type with plausible messages (status
// messages first, then the final answer). Tests script it per request and
// read back every byte and every request it received.
//
// It keeps a batch of the approved money-moving transactions (see
// DefaultAnswers.h for what enters it, the refusals and their response
// codes); batch() is the truth a test compares the cash register's view
// with. Faults of the money-moving requests cut an answer where the outcome
// is in doubt: commitAndDropNext, loseAckOfNextAnswer, the Commit step and a
// terminal that finishes a transaction after a lost link
// (setCompleteAfterLossMs), refusing every request as busy (response code
// 1004, "Термінал зайнятий") until it has.
//
// All public members may be called from any thread while it runs, except
// setObserver, which belongs before the start.
//
// Typical test use:
//
//   TerminalEmulator terminal;
//   std::uint16_t port = terminal.startTcp();          // connect the library here
//   terminal.nakNextFrames(1);                          // refuse the next request once
//   terminal.queueReply({Step::status(DefaultAnswers::statusMessage(1)),
//                        Step::delay(5000),             // time for a cancel (EOT)
//                        Step::frame(LeMessage().num(1, 2).num(14, 0))});
//   terminal.push({Step::bytes({0x41})});               // garbage, unsolicited
//   terminal.waitForRequests(1, 10000);
//   terminal.requests()[0].number(3);                   // the amount asked for
//   terminal.received();                                // every byte, as sent
//   terminal.commitAndDropNext(LossPoint::AfterStatus); // next payment: charged, answer lost
//   terminal.batch().entries.back().invoice;            // what the terminal holds

#include "DefaultAnswers.h"
#include "EmulatorState.h"
#include "TerminalBatch.h"

#include <memory>
#include <string>
#include <thread>

namespace velaemu {

class Waker;

class TerminalEmulator {
public:
    TerminalEmulator();
    ~TerminalEmulator();
    TerminalEmulator(const TerminalEmulator&) = delete;
    TerminalEmulator& operator=(const TerminalEmulator&) = delete;

    // Serves TCP connections, one at a time, on address:port (0 chooses a
    // free port; 127.0.0.1 by default). Returns the port, 0 when it could not
    // listen.
    std::uint16_t startTcp(std::uint16_t port = 0, const std::string& address = "127.0.0.1");
    // Creates a pseudo-terminal pair and serves its master side. Returns the
    // path of the slave device for the cash register to open, empty on failure.
    // After a scripted close has ended the pair, it may be called again for
    // a new pair (a new path) with the same batch.
    std::string startPty();
    // Serves a stream descriptor made elsewhere (for example the controlling
    // end of an emulated device node). The descriptor stays the caller's.
    bool startOnDescriptor(int fd);
    // Ends serving and joins the thread; also done by the destructor.
    void stop();

    // ---- Scripting ----
    // The next request is answered with these steps instead of the default.
    void queueReply(Reply reply);
    // Asked for every request without a queued reply (false: default answer).
    void setResponder(Responder responder);
    // Runs these steps as soon as the terminal is free, without a request.
    void push(Reply reply);
    // Answer bytes for the next frames received (kACK, kNAK, kEOT, any byte,
    // kAnswerNone for silence, kAnswerDefault for the usual ACK/NAK).
    void answerNextFrames(std::vector<int> answers);
    void nakNextFrames(int count) { answerNextFrames(std::vector<int>(count, kNAK)); }
    void setEchoCheckByte(bool echo);
    // Status messages before the final answer of longer operations (default 2).
    void setStatusCount(int count);
    // Wait for ACK after each frame sent (default 6000 ms) and between the
    // bytes of a frame received (default 1500 ms).
    void setAckTimeoutMs(int ms);
    void setByteTimeoutMs(int ms);
    // Pause between the chunks of a split write (default 20 ms).
    void setChunkGapMs(int ms);
    // Pause before the answer byte to every frame received, as a slow
    // terminal takes (default 0).
    void setAckDelayMs(int ms);
    // Receives a line for every event; set it before starting.
    void setObserver(std::function<void(const std::string&)> observer);

    // ---- The batch ----
    BatchSnapshot batch() const;
    // Reads the batch from path when the file exists, then writes it there
    // (atomically) after each change. False, with the reason in error, when
    // the file exists but is not a readable batch; nothing changes then.
    bool setStatePath(const std::string& path, std::string* error = nullptr);
    // GetTxnNum and the other answers then carry no batch number (tag 64).
    void setBatchNumberOmitted(bool omit);
    // The next money-moving request (one per call) is added to the batch, and
    // then the link is closed instead of the final answer.
    void commitAndDropNext(LossPoint point);
    // The next money-moving request (one per call) is approved and committed;
    // the final answer goes out, and the link is closed without regard to the
    // cash register's ACK.
    void loseAckOfNextAnswer();
    // A money-moving request whose link is lost before its final answer went
    // out is added to the batch ms later; meanwhile every request gets the
    // busy refusal. 0 (the default): such a transaction is abandoned.
    void setCompleteAfterLossMs(int ms);
    // The batch the default answers use, for answers made elsewhere (as
    // vela-terminal's scenario answers) to share it.
    std::shared_ptr<TerminalBatch> sharedBatch() const { return m_batch; }

    // ---- Records ----
    Bytes received() const;
    Bytes sent() const;
    std::vector<Request> requests() const;
    int connections() const;
    void clearRecords();
    // Bounded waits; true when the condition holds in time.
    bool waitForRequests(std::size_t count, int timeoutMs) const;
    bool waitForReceived(std::size_t bytes, int timeoutMs) const;
    bool waitForSent(std::size_t bytes, int timeoutMs) const;
    // Nothing queued, no answer running and no unread input.
    bool waitIdle(int timeoutMs) const;

private:
    void runTcp();
    void runPty();
    void runDescriptor(int fd);
    void runCompleter();
    bool prepareStart();
    void endServing();
    bool waitFor(int timeoutMs, const std::function<bool()>& condition) const;
    void wake();

    mutable EmulatorState m_state;
    std::shared_ptr<TerminalBatch> m_batch;
    // Used by the serving thread only.
    DefaultAnswers m_answers;
    std::unique_ptr<Waker> m_waker;
    std::unique_ptr<class TcpListener> m_listener;
    std::unique_ptr<class PtyEndpoint> m_pty;
    std::thread m_thread;
    // Finishes a transaction under way after a lost link.
    std::thread m_completer;
};

} // namespace velaemu
