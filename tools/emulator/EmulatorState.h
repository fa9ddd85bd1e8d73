#pragma once

// State shared between the emulator thread and the threads that script and
// inspect it. Every member is guarded by `mutex`; `changed` is notified on
// every change that a waiter may look for.

#include "TerminalScript.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

namespace velaemu {

// Where the terminal drops the link after committing a transaction: right
// after the request's ACK, or after the status messages.
enum class LossPoint { AfterAck, AfterStatus };

struct EmulatorState {
    mutable std::mutex mutex;
    std::condition_variable changed;

    // Scripts.
    std::deque<Reply> queuedReplies;
    std::deque<Reply> pushes;
    std::deque<int> frameAnswers;
    Responder responder;
    bool echoCheckByte = true;
    int statusCount = 2;
    int ackTimeoutMs = 6000;
    int byteTimeoutMs = 1500;
    int chunkGapMs = 20;
    int ackDelayMs = 0;
    // Faults for the next money-moving requests, in the order armed.
    std::deque<LossPoint> commitAndDrops;
    int lostAcks = 0;
    // A transaction under way when the link was lost is added by
    // `completion` at `completionDue` (0 ms: such a transaction is dropped).
    int completeAfterLossMs = 0;
    std::function<void()> completion;
    std::chrono::steady_clock::time_point completionDue;

    // Records.
    Bytes received;
    Bytes sent;
    std::vector<Request> requests;
    int connections = 0;
    bool busy = false;
    bool stopping = false;
    // A thread serves a connection or waits for one.
    bool serving = false;

    std::function<void(const std::string&)> observer;
};

} // namespace velaemu
