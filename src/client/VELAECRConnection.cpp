// The connection calls: each attaches a transport to the link protocol, opens
// it, starts the worker and waits for the initialisation task.
#include "client/VELAECRClient.h"

#include "communication/ICommunication.h"
#include "communication/TcpIpNative.h"
#include "diagnostics/Trace.h"
#include "diagnostics/VELALogger.h"
#include "diagnostics/common.h"
#include "protocol/TagCatalogue.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {
// Texts from the caller may be null; they are logged and used as empty.
const char* textOrEmpty(const char* text) {
    return text != nullptr ? text : "";
}

void releaseDevices(std::vector<char*>& devices) {
    for (char* device : devices)
        delete[] device;
    devices.clear();
}
} // namespace

int CVELAECRClient::initialize() {
    if (transportState() != 0)
        return ret(ECRC_PORTNOTOPENED);
    int started = startInitialisation();
    if (started != ECRC_OK)
        return ret(started);
    unsigned char result = 2;
    // The worker announces the end of the task; nothing is polled.
    waitForTaskEnd(EThreadTask_Init);
    // Only a worker ends the task: without one it is ended here.
    if (getTask() == EThreadTask_Init)
        resetTask(ECRC_NOTINITED);
    get_LastResult(result);
    if (result == 0)
        return ret(ECRC_OK);
    return ret(static_cast<int>(m_taskResult.load()));
}

int CVELAECRClient::open(const char* port, unsigned int baudRate) {
    Communication::ICommunication* transport =
        Communication::createCommIns(Communication::ECommType_RS232);
    if (transport == nullptr)
        return ret(ECRC_NOTINITED);
    transport->m_port = textOrEmpty(port);
    transport->m_baudRate = baudRate;
    m_proto.setCommunication(transport);
    return m_proto.open(false) == 0 ? ECRC_OK : ECRC_OPENPORTFAILED;
}

int CVELAECRClient::ping() {
    CTLVMessage message;
    if (message.addTag(new CTLVTag(ETag_MsgType, static_cast<unsigned>(EMsgType_PingRequest))) != 0)
        return ECRC_OPENPORTFAILED;
    if (m_proto.sendMessage(message) != 0)
        return ECRC_OPENPORTFAILED;
    message.clear();
    if (m_proto.recvMessage(message) != 0)
        return ECRC_OPENPORTFAILED;
    unsigned type = 0;
    if (message.getTagNumValue(ETag_MsgType, type) != 0 || type != EMsgType_PingResponse)
        return ECRC_OPENPORTFAILED;
    return ECRC_OK;
}

int CVELAECRClient::startConnectedWorker() {
    int code = startThread();
    if (code != ECRC_OK) {
        // No worker would ever serve this connection.
        m_proto.close();
        m_lastResult = 1;
        return code;
    }
    code = initialize();
    // Operations may start only on an initialised connection.
    if (code == ECRC_OK)
        setLinkOpen(true);
    return code;
}

bool CVELAECRClient::closeConnection() {
    // Closed first: from here no operation starts and no caller's thread
    // touches the transport, so the worker can be stopped and the transport
    // closed or replaced safely.
    setLinkOpen(false);
    std::uint32_t taskResult = 0;
    bool taskRunning = readLastResult(taskResult) == 2;
    stopThread();
    m_proto.close();
    clearCurrentMsg();
    wakeWaiters();
    return taskRunning;
}

void CVELAECRClient::closeBeforeReconnect() {
    // The worker of an open connection must not outlive the transport that
    // the new connection replaces.
    if (hasWorker() || transportState() == 0)
        closeConnection();
}

int CVELAECRClient::CommOpen(const char* port, unsigned int baudRate) {
    CLogScope logScope(&m_log);
    char line[128];
    std::snprintf(line, sizeof line, "CommOpen() : sPort = %s, nBaudRate = %i", textOrEmpty(port),
                  static_cast<int>(baudRate));
    // Names the instance in a log file it shares with other instances.
    m_log.setName(textOrEmpty(port));
    CTrace::Write(line);
    VELALogger::WriteShort(line);
    if (port != nullptr && std::strcmp(port, "/dev/IOS") == 0)
        return ret(CommOpenBT());
    std::lock_guard<std::mutex> serialised(m_connectionMutex);
    return openSerial(port, baudRate);
}

int CVELAECRClient::openSerial(const char* port, unsigned int baudRate) {
    closeBeforeReconnect();
    m_commType = 0;
    if (open(port, baudRate) != 0) {
        m_lastResult = 1;
        return ret(ECRC_OPENPORTFAILED);
    }
    return ret(startConnectedWorker());
}

int CVELAECRClient::CommOpenTCP(const char* address, const char* port) {
    CLogScope logScope(&m_log);
    // Names the instance in a log file it shares with other instances.
    m_log.setName(std::string(textOrEmpty(address)) + ":" + textOrEmpty(port));
    VELALogger::WriteShort("call CommOpenTCP()");
    VELALogger::WriteShort(std::string("IP:\t\t\t") + textOrEmpty(address));
    VELALogger::WriteShort(std::string("Port:\t\t") + textOrEmpty(port));
    // Refused before anything is closed or opened: the connection in use,
    // if any, stays as it is.
    std::uint16_t portNumber = 0;
    if (!Communication::parsePortText(port, portNumber)) {
        VELALogger::WriteShort("ERROR: the port must be a number from 1 to 65535");
        return ret(ECRC_ERROR);
    }
    std::lock_guard<std::mutex> serialised(m_connectionMutex);
    return openTcp(address, port);
}

int CVELAECRClient::openTcp(const char* address, const char* port) {
    closeBeforeReconnect();
    m_commType = 1;
    try {
        Communication::ICommunication* transport =
            Communication::createCommIns(Communication::ECommType_TCP);
        if (transport == nullptr) {
            VELALogger::WriteShort("ERROR: Communication not inited");
            return ret(ECRC_NOTINITED);
        }
        transport->m_address = textOrEmpty(address);
        transport->m_port = textOrEmpty(port);
        m_proto.setCommunication(transport);
        if (m_proto.open(false) != 0) {
            m_lastResult = 1;
            return ret(ECRC_OPENPORTFAILED);
        }
        return ret(startConnectedWorker());
    } catch (...) {
        VELALogger::WriteShort("ERROR: Catch exception!");
        return ret(ECRC_NOTINITED);
    }
}

int CVELAECRClient::CommOpenAuto(unsigned int baudRate) {
    CLogScope logScope(&m_log);
    VELALogger::WriteShort("call CommOpenAuto()");
    VELALogger::WriteShort("BaudRate:\t" + ToString(static_cast<int>(baudRate)));
    std::lock_guard<std::mutex> serialised(m_connectionMutex);
    return openAuto(baudRate);
}

int CVELAECRClient::openAuto(unsigned int baudRate) {
    closeBeforeReconnect();
    m_commType = 0;
    std::vector<char*> devices;
    int code = m_proto.enumerate(devices);
    if (code != 0 || devices.empty()) {
        if (code == ECRPC_NOUDEV)
            VELALogger::WriteShort(
                "CommOpenAuto() doesn't support without libudev. Check if it installed");
        releaseDevices(devices);
        return ret(ECRC_ENUMPORTSFAILED);
    }
    bool found = false;
    for (char* device : devices) {
        m_log.setName(device);
        if (open(device, baudRate) == 0 && ping() == 0) {
            found = true;
            break;
        }
    }
    releaseDevices(devices);
    if (!found)
        return ret(ECRC_OPENPORTFAILED);
    // The initialisation task clears the initialised state before it runs.
    return ret(startConnectedWorker());
}

int CVELAECRClient::CommOpenBT() {
    std::lock_guard<std::mutex> serialised(m_connectionMutex);
    return openAccessory();
}

int CVELAECRClient::openAccessory() {
    closeBeforeReconnect();
    Communication::ICommunication* transport =
        Communication::createCommIns(Communication::ECommType_BT);
    if (transport == nullptr)
        return ret(ECRC_NOTINITED);
    m_proto.setCommunication(transport);
    if (m_proto.open(false) != 0) {
        m_lastResult = 1;
        return ret(ECRC_OPENPORTFAILED);
    }
    return ret(startConnectedWorker());
}

int CVELAECRClient::CommClose() {
    CLogScope logScope(&m_log);
    VELALogger::WriteShort("call CommClose()");
    std::lock_guard<std::mutex> serialised(m_connectionMutex);
    // An operation cut off by the close keeps its failure for the caller
    // polling it; only a close without one records success.
    if (closeConnection())
        return ECRC_OK;
    return ret(ECRC_OK);
}
