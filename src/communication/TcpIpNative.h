#pragma once

#include "communication/TraceEcho.h"

#include <cstdint>

class Deadline;

namespace Communication {

// Sets (nonBlocking true) or clears O_NONBLOCK on fd. A negative result when
// the flags cannot be read; else 0.
int setBlockingMode(int fd, bool nonBlocking);

// Reads the port number of a TCP connection from its text: decimal digits
// for a value from 1 to 65535, with spaces or tabs around them and nothing
// else. False, with port untouched, for any other text (null included), so
// that a mistyped port never reaches another port of the same host.
bool parsePortText(const char* text, std::uint16_t& port);

// One IPv4 TCP connection to the terminal at m_address:m_port.
class CSeralTCPIP_native : public EchoingTransport {
public:
    CSeralTCPIP_native();
    ~CSeralTCPIP_native() override;

    int commOpen() override;
    int commClose() override;
    int commWrite(const unsigned char* data, unsigned int length, unsigned int& count) override;
    int isConnected() override;
    int setReadTimeouts(unsigned int seconds, unsigned int milliseconds) override;
    int flush() override;

    bool isTimeoutExpired(long start, int seconds);
    int getSocket() const { return m_socket; }

private:
    int readable() override;
    int readSome(unsigned char* buffer, unsigned int size, unsigned int& count) override;
    void afterEchoedRead() override;
    int connectWithinBudget(int& res);
    int sendWithin(const unsigned char* data, unsigned int length, unsigned int& sent,
                   const Deadline& deadline);

    int m_socket;
    int m_readTimeoutMs = -1; // -1: reads wait without limit
};

} // namespace Communication
