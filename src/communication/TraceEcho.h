#pragma once

// Echo of the bytes a transport writes and reads, printed on standard output
// while a transport's trace mode is on (a debugging aid for integrators).

#include "communication/ICommunication.h"

namespace Communication {

void traceWritten(const unsigned char* data, unsigned int length);

// What every byte-stream transport shares: the trace switch and the reading,
// which takes what has arrived in one go or, while trace mode is on, one
// byte at a time so that each byte is echoed as it comes.
class EchoingTransport : public ICommunication {
public:
    EchoingTransport() = default;
    EchoingTransport(const EchoingTransport&) = delete;
    EchoingTransport& operator=(const EchoingTransport&) = delete;

    // The code of readable() when that is not 0; 107 for size 0; else 0 when
    // at least one byte was read, or the code of the first empty read.
    int commRead(unsigned char* buffer, unsigned int size, unsigned int& count) final;
    int setTraceOpt(bool on) final;

protected:
    // 0 when the transport may be read, else the code commRead returns.
    virtual int readable() = 0;
    // One read of up to size bytes: 0 when at least one byte arrived.
    virtual int readSome(unsigned char* buffer, unsigned int size, unsigned int& count) = 0;
    // Called after every one-byte read while trace mode is on.
    virtual void afterEchoedRead() {}

private:
    int readEchoed(unsigned char* buffer, unsigned int size, unsigned int& count);
};

} // namespace Communication
