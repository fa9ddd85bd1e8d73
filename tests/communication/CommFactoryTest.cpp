/*
 * Checks that createCommIns picks the transport class from the type number, and that CSerialRS232
 * turns transport codes into text. Only the TCP type gives the TCP transport. Every other number,
 * including negative and out-of-range ones, gives a serial port. Each new transport starts
 * unopened with tracing off. destroyCommIns accepts both a real instance and a null pointer.
 */
#include "communication/ICommunication.h"
#include "communication/SerialRS232.h"
#include "communication/TcpIpNative.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Communication;

namespace {

TEST(CommFactory, TypeTwoIsTcpEveryOtherTypeIsSerial) {
    for (int type : {0, 1, 2, 3, -1, 99}) {
        // The dynamic casts identify the class behind the interface, so an unknown type that fell
        // through to serial is told apart from a null or TCP result.
        ICommunication* transport = createCommIns(type);
        ASSERT_NE(nullptr, transport);
        bool isTcp = dynamic_cast<CSeralTCPIP_native*>(transport) != nullptr;
        bool isSerial = dynamic_cast<CSerialRS232*>(transport) != nullptr;
        EXPECT_EQ(type == ECommType_TCP, isTcp) << type;
        EXPECT_EQ(type != ECommType_TCP, isSerial) << type;
        EXPECT_FALSE(transport->m_isTraceOn);
        EXPECT_EQ(COMM_NOTOPENED, transport->isConnected()) << type;
        destroyCommIns(transport);
    }
    destroyCommIns(nullptr);
}

TEST(CommErrors, DescriptionsOfTheTransportCodes) {
    char text[64];
    EXPECT_EQ(COMM_OK, CSerialRS232::getErrorDescription(COMM_OK, text));
    EXPECT_STREQ("Success code", text);
    EXPECT_EQ(COMM_OK, CSerialRS232::getErrorDescription(COMM_SMALLBUFFER, text));
    EXPECT_STREQ("Too small buffer", text);
    EXPECT_EQ(COMM_OK, CSerialRS232::getErrorDescription(COMM_PORTUNAVAILABLE, text));
    EXPECT_STREQ("Port in available", text);
    // Every code from COMM_ERROR to COMM_SMALLBUFFER maps to the aRSErrors entry at offset code -
    // COMM_ERROR, and every text must fit a 45-byte caller buffer with its terminator.
    for (int code = COMM_ERROR; code <= COMM_SMALLBUFFER; ++code) {
        ASSERT_EQ(COMM_OK, CSerialRS232::getErrorDescription(code, text));
        EXPECT_STREQ(aRSErrors[code - COMM_ERROR], text);
        EXPECT_LE(std::strlen(text), 44u); // callers provide 45 bytes
    }
    // Codes outside that range return COMM_ERROR and must not write the buffer, so the sentinel
    // text has to survive each call.
    for (int code : {-1, 1, 100, 110, 111, 113, 116}) {
        std::strcpy(text, "untouched");
        EXPECT_EQ(COMM_ERROR, CSerialRS232::getErrorDescription(code, text)) << code;
        EXPECT_STREQ("untouched", text);
    }
}

} // namespace
