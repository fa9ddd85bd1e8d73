#pragma once

// Checks that hold for every transport, whatever carries it.
#include "communication/ICommunication.h"

#include <gtest/gtest.h>

namespace velatest {

// A transport whose other end is gone says so on every call, so that the
// engine stops polling it: a read delivers nothing, the state, a write, and
// a read again.
inline void expectLinkLost(Communication::ICommunication& link) {
    using Communication::COMM_NOTCONNECTED;
    unsigned char buffer[8];
    unsigned int count = 5;
    EXPECT_EQ(COMM_NOTCONNECTED, link.commRead(buffer, sizeof buffer, count));
    EXPECT_EQ(0u, count);
    EXPECT_EQ(COMM_NOTCONNECTED, link.isConnected());
    EXPECT_EQ(COMM_NOTCONNECTED, link.commWrite(buffer, 1, count));
    EXPECT_EQ(COMM_NOTCONNECTED, link.commRead(buffer, sizeof buffer, count));
}

} // namespace velatest
