#pragma once

#include "engine/OutcomeJournal.h"

#include <memory>
#include <mutex>
#include <string>

// States of the outcome of the last money-moving operation.
enum EOutcomeState {
    EOutcome_None = 0,     // nothing in doubt
    EOutcome_InDoubt = 1,  // it may or may not have moved money
    EOutcome_Approved = 2, // resolved: the money moved
    EOutcome_NotMoved = 3, // resolved or proven: the money did not move
};

// Why the guard refused or left an outcome in doubt; selects the library's
// own description (0: none, the usual description applies).
enum EGuardReason {
    EGuardReason_None = 0,
    EGuardReason_OutcomeUnknown = 1, // a new payment while one is in doubt
    EGuardReason_SettledBetween = 2, // the batch was settled meanwhile
    EGuardReason_SeveralNew = 3,     // more than one new transaction
    EGuardReason_NoMatch = 4,        // the new transaction is not the one asked
    EGuardReason_CannotRuleOut = 5,  // no batch number and an empty batch before
    EGuardReason_JournalFailed = 6,  // the journal could not be written
};

// The outcome state and its journal, shared by the caller's threads and the
// worker under a lock of its own (taken after the engine's, never before).
class COutcomeGuard {
public:
    // Switches the guard off (null), on in memory ("") or on with the journal
    // at path. False when the path cannot be opened; nothing changes then.
    // An operation the journal leaves open is in doubt at once.
    bool configure(const char* path);
    bool isOn() const;
    int state() const;
    bool isInDoubt() const { return state() == EOutcome_InDoubt; }
    // The operation in doubt (valid while isInDoubt).
    GuardedOperation operationInDoubt() const;

    // Journals the start of operation (numbered here); false when it could
    // not be made durable, and then the operation must not go out.
    bool begin(GuardedOperation& operation);
    // Records how the running operation ended: Answered (state 0), InDoubt
    // (1) or NotMoved (3).
    void end(JournalOutcome outcome);
    // Records a resolution of the operation in doubt: Approved or NotMoved.
    void resolve(JournalOutcome outcome);
    // Ends the doubt without a resolution: true, or false when nothing was
    // in doubt.
    bool dismiss();

private:
    void recordLocked(JournalOutcome outcome);

    mutable std::mutex m_mutex;
    std::unique_ptr<OutcomeJournal> m_journal; // null while the guard is off
    int m_state = EOutcome_None;
    GuardedOperation m_current;
    std::uint32_t m_nextSequence = 1;
};
