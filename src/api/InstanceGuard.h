#pragma once

// The library's one client instance as both adapters (C and Java) reach it:
// the guard that keeps its initialisation and uninitialisation apart from
// calls on it, and the wrappers every adapter call goes through.
#include "engine/ECRClient.h"
#include "velaecr.h"
#include "velaecr_client.h"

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

// Runs fn on the instance with the guard held shared. Gives `failed` without
// an instance and when fn throws: no exception may leave an adapter.
template <typename Result, typename Fn> Result withInstance(Result failed, Fn fn) {
    SharedHold hold;
    CVELAClient* client = glVELALib;
    if (client == nullptr)
        return failed;
    try {
        return fn(*client);
    } catch (...) {
        return failed;
    }
}

// Wakes the threads waiting for a result on the instance and returns once
// they have left, so that the guard can be taken alone: a waiter holds it
// shared while it waits. Waits started later return at once.
inline void releaseWaiters() {
    SharedHold hold;
    CECRClient* engine = dynamic_cast<CECRClient*>(glVELALib);
    if (engine != nullptr)
        engine->releaseWaiters();
}

// Closes and frees the instance; the caller holds the guard alone.
inline void destroyInstance() {
    CVELAClient* client = glVELALib;
    if (client == nullptr)
        return;
    glVELALib = nullptr;
    try {
        destroy(client);
    } catch (...) {
        // The destructor does not throw; nothing more can be done here.
    }
}

// Makes a new instance. One made earlier is closed and freed first, so that
// its worker thread and transport do not live on unreachable. True when the
// new instance was made.
inline bool replaceInstance() {
    releaseWaiters();
    ExclusiveHold hold;
    destroyInstance();
    try {
        glVELALib = create();
    } catch (...) {
        glVELALib = nullptr;
    }
    return glVELALib != nullptr;
}

inline void removeInstance() {
    releaseWaiters();
    ExclusiveHold hold;
    destroyInstance();
}

} // namespace
