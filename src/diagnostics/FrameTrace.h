#pragma once

// The frame trace of log level 3: one log line per frame and per control
// byte that crosses the link, with card data masked.

#include <cstddef>
#include <string>
#include <vector>

namespace vela {

enum class ETraceDirection { Sent, Received };

// A whole frame as it crossed the link (lead byte, length, body, checksum).
void traceFrame(ETraceDirection direction, const unsigned char* frame, std::size_t size);
// The same, from the frame's parts.
void traceFrame(ETraceDirection direction, unsigned char lead, const unsigned char* body,
                unsigned length, unsigned char checksum);
// One control byte (ACK, NAK, EOT, check-terminal, or an unexpected byte).
void traceControlByte(ETraceDirection direction, unsigned char byte);

// The trace line of these bytes: "sent 5 bytes: 02 00 01 41 41". Bytes that
// carry card data are written as "**": the values of the card-data elements
// of a frame's body (a card number keeps its first six and last four
// characters) and every run of 13 or more ASCII digits except its first six
// and last four.
std::string traceLine(ETraceDirection direction, const unsigned char* data, std::size_t size);

// Which bytes of data the trace hides (true: masked).
std::vector<bool> cardDataMask(const unsigned char* data, std::size_t size);

} // namespace vela
