/*
 * Keeps the state of the last guarded money-moving operation and mirrors each change into an
 * OutcomeJournal, with every public method holding m_mutex. configure rebuilds the state from the
 * journal, and begin numbers and journals a new operation. end, resolve and dismiss append its
 * outcome and set the state through stateAfter. resolve and dismiss act only while the state is
 * InDoubt, so a second resolution is ignored.
 */
#include "engine/OutcomeGuard.h"

namespace {
// Answered and Dismissed fall to the default, which leaves nothing in doubt.
int stateAfter(JournalOutcome outcome) {
    switch (outcome) {
    case JournalOutcome::InDoubt:
        return EOutcome_InDoubt;
    case JournalOutcome::Approved:
        return EOutcome_Approved;
    case JournalOutcome::NotMoved:
        return EOutcome_NotMoved;
    default:
        return EOutcome_None;
    }
}
} // namespace

bool COutcomeGuard::configure(const char* path) {
    // The journal is opened before the lock is taken; a failed open returns false and keeps the
    // previous journal and state.
    std::unique_ptr<OutcomeJournal> journal;
    if (path != nullptr) {
        // An empty path opens no file, and records are kept in memory only.
        journal.reset(new OutcomeJournal());
        if (!journal->open(path))
            return false;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_journal = std::move(journal);
    m_state = EOutcome_None;
    m_current = GuardedOperation();
    m_nextSequence = 1;
    if (m_journal && m_journal->hasOperation()) {
        m_current = m_journal->lastOperation();
        m_nextSequence = m_current.sequence + 1;
        if (m_journal->isLastOpen())
            m_state = EOutcome_InDoubt;
    }
    return true;
}

bool COutcomeGuard::isOn() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_journal != nullptr;
}

int COutcomeGuard::state() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state;
}

GuardedOperation COutcomeGuard::operationInDoubt() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_current;
}

bool COutcomeGuard::begin(GuardedOperation& operation) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_journal)
        return false;
    // The number is consumed only after the begin record is durable. A failed begin leaves
    // m_nextSequence free for the next attempt.
    operation.sequence = m_nextSequence;
    if (!m_journal->appendBegin(operation))
        return false;
    ++m_nextSequence;
    m_current = operation;
    m_state = EOutcome_None;
    return true;
}

void COutcomeGuard::recordLocked(JournalOutcome outcome) {
    // A record that cannot be written leaves the journal saying "open": on
    // the next start the operation is in doubt, which is the safe side.
    if (m_journal)
        m_journal->appendOutcome(m_current.sequence, outcome);
    m_state = stateAfter(outcome);
}

void COutcomeGuard::end(JournalOutcome outcome) {
    std::lock_guard<std::mutex> lock(m_mutex);
    recordLocked(outcome);
}

void COutcomeGuard::resolve(JournalOutcome outcome) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_state == EOutcome_InDoubt)
        recordLocked(outcome);
}

bool COutcomeGuard::dismiss() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_state != EOutcome_InDoubt)
        return false;
    recordLocked(JournalOutcome::Dismissed);
    return true;
}
