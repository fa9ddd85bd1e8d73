#pragma once

// Guards the library instance against its initialisation and
// uninitialisation running while other threads are inside calls on it.
#include <pthread.h>

namespace {

// Guards the instance against InitializeVELA and UninitializeVELA running
// while other threads are inside calls: every call holds it shared, and
// those two hold it alone. A waiting writer goes first, so that callers
// polling without pause cannot keep an uninitialisation waiting for ever.
// Uncontended, taking it shared costs one atomic operation.
class InstanceGuard {
public:
    InstanceGuard() {
        pthread_rwlockattr_t attributes;
        pthread_rwlockattr_init(&attributes);
        pthread_rwlockattr_setkind_np(&attributes, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
        pthread_rwlock_init(&m_lock, &attributes);
        pthread_rwlockattr_destroy(&attributes);
    }
    InstanceGuard(const InstanceGuard&) = delete;
    InstanceGuard& operator=(const InstanceGuard&) = delete;
    // Not destroyed: calls may still come while the library is unloaded at
    // process exit.
    void lockShared() { pthread_rwlock_rdlock(&m_lock); }
    void lock() { pthread_rwlock_wrlock(&m_lock); }
    void unlock() { pthread_rwlock_unlock(&m_lock); }

private:
    pthread_rwlock_t m_lock;
};

InstanceGuard& instanceGuard() {
    static InstanceGuard* guard = new InstanceGuard();
    return *guard;
}

struct SharedHold {
    SharedHold() { instanceGuard().lockShared(); }
    ~SharedHold() { instanceGuard().unlock(); }
};

struct ExclusiveHold {
    ExclusiveHold() { instanceGuard().lock(); }
    ~ExclusiveHold() { instanceGuard().unlock(); }
};

} // namespace
