#pragma once

// The facade with its engine state opened up for tests, over an in-memory
// transport that reports itself open, so that the guard can pass without a
// terminal.
#include "EngineProbe.h"
#include "MemoryTransport.h"
#include "client/VELAECRClient.h"

#include <initializer_list>
#include <string>
#include <utility>

class FacadeTestClient : public CVELAECRClient {
public:
    FacadeProbe probe{*this};

    // Replaces the current result message, as the worker does when a message
    // arrives: each element is a tag and its value bytes as received (numbers
    // little-endian).
    void setResult(std::initializer_list<std::pair<unsigned, std::string>> elements) {
        MutexLock lock(probe.mutex());
        probe.m_currentMsg.clear();
        for (const auto& element : elements) {
            std::string value = element.second;
            probe.m_currentMsg.addTag(new CTLVTag(element.first,
                                                  reinterpret_cast<unsigned char*>(&value[0]),
                                                  static_cast<unsigned>(value.size())));
        }
    }

    // The connection state as the facade's own calls see it.
    int transportState() { return m_proto.isOpened(); }
    bool workerRuns() { return hasWorker(); }

    // Off: no worker thread can be made, as when the system refuses one.
    bool workerAllowed = true;

    void attachOpenTransport() { m_proto.setCommunication(new velatest::MemoryTransport()); }

    // An open transport, a finished initialisation and an idle worker: the
    // state a successful connection call leaves.
    void pretendConnected() {
        attachOpenTransport();
        {
            MutexLock lock(probe.mutex());
            probe.m_isInited = true;
        }
        setTask(EThreadTask_Idle);
        setLinkOpen(true);
    }

protected:
    Thread* createWorker() override {
        return workerAllowed ? CVELAECRClient::createWorker() : nullptr;
    }
};
