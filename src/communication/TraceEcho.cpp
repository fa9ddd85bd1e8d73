/*
 * Prints the bytes a transport writes and reads as hex on standard output while trace mode is on.
 * It also implements the shared commRead: readable() is checked first, then readSome is called
 * once, or byte by byte through readEchoed when tracing.
 */
#include "communication/TraceEcho.h"

#include "diagnostics/common.h"

#include <cstdio>

namespace Communication {
namespace {
void printHexByte(unsigned char value) {
    // Zero-filled so that digits stays a terminated string for fputs.
    char digits[3] = {0, 0, 0};
    byte2hex(value, digits);
    std::fputs(digits, stdout);
    std::fputc(' ', stdout);
}
} // namespace

void traceWritten(const unsigned char* data, unsigned int length) {
    std::fputs("Writing to the port:\n", stdout);
    for (unsigned int i = 0; i < length; ++i)
        printHexByte(data[i]);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int EchoingTransport::setTraceOpt(bool on) {
    m_isTraceOn = on;
    return COMM_OK;
}

int EchoingTransport::commRead(unsigned char* buffer, unsigned int size, unsigned int& count) {
    int state = readable();
    if (state != COMM_OK)
        return state;
    if (size == 0)
        return COMM_INVALIDARG;
    // count restarts at 0 so that readEchoed fills from buffer[0]. Example: size 3 and the second
    // one-byte read is empty, so count ends at 1 and COMM_OK is returned.
    count = 0;
    return m_isTraceOn ? readEchoed(buffer, size, count) : readSome(buffer, size, count);
}

// Reads one byte at a time until size bytes or an empty read, echoing each.
int EchoingTransport::readEchoed(unsigned char* buffer, unsigned int size, unsigned int& count) {
    int rc = COMM_OK;
    while (count < size) {
        unsigned int got = 0;
        rc = readSome(&buffer[count], 1, got);
        if (rc == COMM_OK) {
            if (count == 0)
                std::fputs("Readed from the port:\n", stdout);
            printHexByte(buffer[count]);
            std::fflush(stdout);
        }
        afterEchoedRead();
        if (rc != COMM_OK)
            break;
        ++count;
    }
    // Only a read that got no byte at all passes on the failing code; a partial read counts as
    // success.
    if (count == 0)
        return rc;
    std::fputc('\n', stdout);
    std::fflush(stdout);
    return COMM_OK;
}

} // namespace Communication
