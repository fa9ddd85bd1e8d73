#pragma once

// The engine as the tests drive it: its inner state through the probe, a
// TCP connection made directly, tasks started as the facade starts them,
// and every task end recorded so that a test waits for it without sleeping.
#include "EngineProbe.h"

#include "communication/ICommunication.h"
#include "engine/ECRClient.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace velatest {

const int kWaitMs = 10000;
const int kNoResult = -1;

class TestEngine : public CECRClient {
public:
    EngineProbe probe{*this};

    ~TestEngine() override { stopThread(); }

    bool connect(std::uint16_t port) {
        Communication::ICommunication* link =
            Communication::createCommIns(Communication::ECommType_TCP);
        link->m_address = "127.0.0.1";
        link->m_port = std::to_string(port);
        m_proto.setCommunication(link);
        if (m_proto.open(false) != 0 || startThread() != 0)
            return false;
        setLinkOpen(true);
        return true;
    }

    // Writes engine parameters under the mutex, as the facade does.
    void store(const std::function<void(CTransactData&)>& write) { storeAnyTime(write); }
    void setScreenNumber(std::uint32_t number) {
        storeAnyTime([&](CTransactData&) { m_screenNumber = number; });
    }
    void setFileToSend(const std::string& path, std::uint8_t type, std::uint8_t command) {
        storeAnyTime([&](CTransactData& data) {
            data.m_fullPath = path;
            m_ecrDataType = type;
            m_ecrCommand = command;
        });
    }

    // Starts task as the facade does (only while idle, under the mutex), but
    // without passing the start through ret: only task ends are recorded.
    bool start(EThreadTask task) {
        {
            MutexLock lock(probe.mutex());
            if (task != EThreadTask_Cancel && probe.m_task != EThreadTask_Idle)
                return false;
            probe.m_task = task;
            probe.m_lastResult = 2;
        }
        probe.m_taskChanged.notify_all();
        return true;
    }

    // The result of the next task to end, kNoResult after timeoutMs.
    int waitResult(int timeoutMs = kWaitMs) {
        MutexRef ref(probe.mutex());
        std::unique_lock<MutexRef> lock(ref);
        bool ended = probe.m_taskChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                                  [this] { return m_results.size() > m_consumed; });
        return ended ? m_results[m_consumed++] : kNoResult;
    }
    bool anyResultPending() {
        MutexLock lock(probe.mutex());
        return m_results.size() > m_consumed;
    }

    // Reads the current result message under the mutex.
    bool currentHas(unsigned tag) {
        return readCurrent([tag](CTLVMessage& current) { return current.findTag(tag); });
    }
    // A number the terminal sent (little-endian); fallback when absent.
    unsigned currentNumber(unsigned tag, unsigned fallback = 0xFFFFFFFFu) {
        return readCurrent([&](CTLVMessage& current) {
            unsigned value = fallback;
            if (current.getTagNumValue(static_cast<int>(tag), value) != 0)
                return fallback;
            return value;
        });
    }
    std::string currentText(unsigned tag) {
        return readCurrent([tag](CTLVMessage& current) { return textOf(current, tag); });
    }

    // Every task end passes here with the mutex held.
    int ret(int code) override {
        m_results.push_back(code);
        return CECRClient::ret(code);
    }

private:
    static std::string textOf(CTLVMessage& current, unsigned tag) {
        CTLVTag* element = nullptr;
        unsigned length = 0;
        if (current.getTag(element, tag) != 0 || element->getLength(length) != 0 || length == 0)
            return std::string();
        std::string text(length, '\0');
        element->getValue(&text[0], length);
        return text;
    }

    std::vector<int> m_results;
    std::size_t m_consumed = 0;
};

} // namespace velatest
