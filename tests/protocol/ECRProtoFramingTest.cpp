// Frame exchange of the link protocol over an in-memory transport.

#include "MemoryTransport.h"
#include "TerminalWire.h"
#include "communication/SerialRS232.h"
#include "protocol/ECRProto.h"

#include "ByteSequences.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace Communication;
using velaemu::buildFrame;
using velaemu::frameHeader;
using velatest::Bytes;
using velatest::MemoryTransport;

namespace {
// kPingFrame is kPingDump framed: lead byte 0x02, the big-endian length 0x000C = 12, the 12 body
// bytes, and a last byte equal to the 0x0E that sendPing passes to ecrSend. That makes 1 + 2 + 12
// + 1 = 16 bytes.
const Bytes kPingDump = {0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 0x0B};
const Bytes kPingFrame = {0x02, 0x00, 0x0C, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 0x0B, 0x0E};
// A 12-byte body, used to show that the frame following a refused one is read whole.
const Bytes kSomeBody = {0x01, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x00, 0x00};

using velatest::operator+;
using velatest::repeat;

// The proto takes ownership of the transport. The fixture keeps a raw pointer to inspect it, and
// m_destroyed turns true when the proto deletes it.
class ProtoFraming : public ::testing::Test {
protected:
    void SetUp() override {
        m_transport = new MemoryTransport(&m_destroyed);
        ASSERT_EQ(ECRPC_OK, m_proto.setCommunication(m_transport));
    }

    // attempts is the number of times the frame may be written before the send gives up.
    int sendPing(int attempts = 3) {
        Bytes body = kPingDump;
        return m_proto.ecrSend(body.data(), static_cast<unsigned>(body.size()), 0x0E, attempts);
    }

    // Receives one frame; the body, if handed out, lands in m_body.
    int receive(int attempts = 3) {
        // ecrRecv may hand out a body that the caller owns. The unique_ptr frees it with delete[]
        // on every path, and m_body stays empty when no body arrived.
        unsigned char* body = nullptr;
        unsigned length = 0;
        int rc = m_proto.ecrRecv(body, length, attempts);
        std::unique_ptr<unsigned char[]> owned(body);
        m_body = body != nullptr ? Bytes(body, body + length) : Bytes();
        return rc;
    }

    bool m_destroyed = false;
    MemoryTransport* m_transport = nullptr;
    CECRProto m_proto;
    Bytes m_body;
};

TEST_F(ProtoFraming, PingGoesOutAsSixteenBytesAndAckEndsTheSend) {
    // One ACK byte (0x06) ends the send after a single write and a single flush. The answer is
    // then awaited with a read time-out of 6000.
    m_transport->feed({0x06});
    EXPECT_EQ(ECRPC_OK, sendPing());
    EXPECT_EQ(kPingFrame, m_transport->written);
    EXPECT_EQ(1u, m_transport->writes.size());
    EXPECT_EQ(1, m_transport->flushCalls);
    EXPECT_EQ(std::vector<unsigned>{6000}, m_transport->timeoutsSet);
}

// framesWritten is how many times the whole frame went out. writtenAfter is what the proto writes
// after the last frame.
struct AnswerCase {
    const char* name;
    Bytes answers;
    int rc;
    int framesWritten;
    Bytes writtenAfter;
};
// gtest prints each parameter by its case name.
void PrintTo(const AnswerCase& c, std::ostream* out) {
    *out << c.name;
}

class ProtoSendAnswers : public ProtoFraming, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(ProtoSendAnswers, AnswerByteDecidesTheSend) {
    const AnswerCase& c = GetParam();
    // Each answer byte arrives as a separate read.
    m_transport->feedEachByte(c.answers);
    EXPECT_EQ(c.rc, sendPing());
    EXPECT_EQ(repeat(kPingFrame, c.framesWritten) + c.writtenAfter, m_transport->written);
}

// A NAK (0x15) makes the frame go out again, and three NAKs use up the 3 attempts. An EOT (0x04)
// or an unknown byte ends the send, and the proto answers with its own 0x04. Silence gives NOACK
// after one frame and no resend.
INSTANTIATE_TEST_SUITE_P(
    Table, ProtoSendAnswers,
    ::testing::Values(AnswerCase{"Ack", {0x06}, ECRPC_OK, 1, {}},
                      AnswerCase{"NakThenAck", {0x15, 0x06}, ECRPC_OK, 2, {}},
                      AnswerCase{"ThreeNaks", {0x15, 0x15, 0x15}, ECRPC_NOATTEMPTS, 3, {}},
                      AnswerCase{"Eot", {0x04}, ECRPC_EOTRECEIVED, 1, {0x04}},
                      AnswerCase{"UnknownByte", {0x00}, ECRPC_UNKNOWNACK, 1, {0x04}},
                      AnswerCase{"NakThenEot", {0x15, 0x04}, ECRPC_EOTRECEIVED, 2, {0x04}},
                      AnswerCase{"Silence", {}, ECRPC_NOACK, 1, {}}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return info.param.name; });

TEST_F(ProtoFraming, FailedAnswerReadIsNoAck) {
    // A failed read during the ACK wait is reported as NOACK, not as the transport's own code.
    m_transport->feedFailure(COMM_NOTCONNECTED);
    EXPECT_EQ(ECRPC_NOACK, sendPing());
}

TEST_F(ProtoFraming, PartialWritesAreContinuedUntilTheFrameIsOut) {
    // Partial writes of 5 and then 4 bytes leave 7 of the 16 bytes. A third write sends the rest,
    // so there are 3 writes and the frame arrives whole.
    m_transport->writeResults = {{COMM_PARTIALWRITE, 5}, {COMM_PARTIALWRITE, 4}};
    m_transport->feed({0x06});
    EXPECT_EQ(ECRPC_OK, sendPing());
    EXPECT_EQ(kPingFrame, m_transport->written);
    EXPECT_EQ(3u, m_transport->writes.size());
}

// Each of these failures costs one attempt: with two attempts the second one
// succeeds, with one attempt the send gives up.
struct AttemptCase {
    const char* name;
    void (*inject)(MemoryTransport&);
    // A failed flush or write fails its attempt before the frame is out, so one frame goes out in
    // total. A failure setting the ACK time-out comes after the frame was written, so two go out.
    int framesWritten; // over both attempts
};
void PrintTo(const AttemptCase& c, std::ostream* out) {
    *out << c.name;
}

class ProtoSendAttempts : public ProtoFraming, public ::testing::WithParamInterface<AttemptCase> {};

TEST_P(ProtoSendAttempts, FailureCostsOneAttempt) {
    // One queued failure spoils only the first attempt.
    GetParam().inject(*m_transport);
    m_transport->feed({0x06});
    EXPECT_EQ(ECRPC_OK, sendPing(2));
    EXPECT_EQ(repeat(kPingFrame, GetParam().framesWritten), m_transport->written);
}

// When its single attempt fails, the send reports NOATTEMPTS instead of the failure's own code.
TEST_P(ProtoSendAttempts, LastAttemptFailingIsNoAttempts) {
    GetParam().inject(*m_transport);
    m_transport->feed({0x06});
    EXPECT_EQ(ECRPC_NOATTEMPTS, sendPing(1));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProtoSendAttempts,
    ::testing::Values(
        AttemptCase{"Flush", [](MemoryTransport& t) { t.flushResults = {COMM_NOTOPENED}; }, 1},
        AttemptCase{"Write",
                    [](MemoryTransport& t) {
                        t.writeResults = {{COMM_SENDFAILED, 0}};
                    },
                    1},
        AttemptCase{"StalledPartialWrite",
                    [](MemoryTransport& t) {
                        // A partial write that moves 0 bytes costs an attempt instead of being
                        // retried in place.
                        t.writeResults = {{COMM_PARTIALWRITE, 0}};
                    },
                    1},
        AttemptCase{"ReadTimeout",
                    [](MemoryTransport& t) { t.timeoutResults = {COMM_NOTCONNECTED}; }, 2}),
    [](const ::testing::TestParamInfo<AttemptCase>& info) { return info.param.name; });

TEST_F(ProtoFraming, SendRefusesWithoutWritingWhenNothingCanGoOut) {
    // 65536 does not fit the two-byte length field and gives MAXSIZE. Zero attempts give
    // NOATTEMPTS, and an empty body gives EMPTYMSG. None of them writes or flushes anything.
    Bytes tooBig(65536, 0x11);
    EXPECT_EQ(ECRPC_MAXSIZE, m_proto.ecrSend(tooBig.data(), 65536, 0, 3));
    EXPECT_EQ(ECRPC_NOATTEMPTS, sendPing(0));
    EXPECT_EQ(ECRPC_EMPTYMSG, m_proto.ecrSend(tooBig.data(), 0, 0, 3));
    EXPECT_TRUE(m_transport->written.empty());
    EXPECT_EQ(0, m_transport->flushCalls);
}

TEST_F(ProtoFraming, LargestBodyFillsTheLengthField) {
    // 65535 is the largest length the field holds (0xFF 0xFF). The frame is 1 + 2 + 65535 + 1 =
    // 65539 bytes.
    Bytes body(65535, 0x5A);
    m_transport->feed({0x06});
    EXPECT_EQ(ECRPC_OK, m_proto.ecrSend(body.data(), 65535, 0x5A, 3));
    ASSERT_EQ(65539u, m_transport->written.size());
    EXPECT_EQ(Bytes({0x02, 0xFF, 0xFF}),
              Bytes(m_transport->written.begin(), m_transport->written.begin() + 3));
    EXPECT_EQ(0x5A, m_transport->written.back());
}

struct RecvCase {
    const char* name;
    void (*feed)(MemoryTransport&);
    int rc;
    // answered holds the bytes the proto writes back while receiving, and body is the body it must
    // hand out.
    Bytes answered;
    Bytes body;
};
void PrintTo(const RecvCase& c, std::ostream* out) {
    *out << c.name;
}

// These are the same bytes as kSomeBody.
const Bytes kBody = {1, 0, 0, 0, 4, 0, 0, 0, 12, 0, 0, 0};

class ProtoRecv : public ProtoFraming, public ::testing::WithParamInterface<RecvCase> {};

TEST_P(ProtoRecv, IncomingBytesDecideTheReceive) {
    const RecvCase& c = GetParam();
    c.feed(*m_transport);
    EXPECT_EQ(c.rc, receive());
    EXPECT_EQ(c.answered, m_transport->written);
    EXPECT_EQ(c.body, m_body);
}

// A lone 0x07, 0x04 or other lead byte is reported and not answered. A good frame is answered with
// 0x06, and a status frame with lead 0x12 gives STATUSMSG. A frame built with a third argument is
// refused with 0x15. The receive limit is 4096 bytes, so an announced 4097 gives MAXSIZE and 0
// gives EMPTYMSG, each answered with 0x04.
INSTANTIATE_TEST_SUITE_P(
    Table, ProtoRecv,
    ::testing::Values(
        RecvCase{"Nothing", [](MemoryTransport&) {}, ECRPC_RECVTIMEOUT, {}, {}},
        RecvCase{
            "CheckByte", [](MemoryTransport& t) { t.feed({0x07}); }, ECRPC_CHECKTERMINAL, {}, {}},
        RecvCase{"Eot", [](MemoryTransport& t) { t.feed({0x04}); }, ECRPC_EOTRECEIVED, {}, {}},
        RecvCase{
            "UnknownLead", [](MemoryTransport& t) { t.feed({0x41}); }, ECRPC_UNKNOWNSTX, {}, {}},
        RecvCase{"DataFrame",
                 [](MemoryTransport& t) { t.feed(buildFrame(kBody)); },
                 ECRPC_OK,
                 {0x06},
                 kBody},
        RecvCase{"DataFrameByteByByte",
                 [](MemoryTransport& t) { t.feedEachByte(buildFrame(kBody)); },
                 ECRPC_OK,
                 {0x06},
                 kBody},
        RecvCase{"StatusFrame",
                 [](MemoryTransport& t) { t.feed(buildFrame(kBody, 0x12)); },
                 ECRPC_STATUSMSG,
                 {0x06},
                 kBody},
        RecvCase{"BrokenStatusFrame",
                 [](MemoryTransport& t) { t.feed(buildFrame(kBody, 0x12, 0xFF)); },
                 ECRPC_BROKENSTATUS,
                 {0x15},
                 {}},
        RecvCase{"BadChecksumThenRepeat",
                 [](MemoryTransport& t) {
                     // The first copy is refused with 0x15, and the repeated copy is accepted.
                     t.feed(buildFrame(kBody, 0x02, 0x01));
                     t.feed(buildFrame(kBody));
                 },
                 ECRPC_OK,
                 {0x15, 0x06},
                 kBody},
        RecvCase{"ThreeBadCopies",
                 [](MemoryTransport& t) {
                     // Three refused copies use up the 3 attempts.
                     for (int i = 0; i < 3; ++i)
                         t.feed(buildFrame(kBody, 0x02, 0x01));
                 },
                 ECRPC_NOATTEMPTS,
                 {0x15, 0x15, 0x15},
                 {}},
        RecvCase{"LargestBody",
                 [](MemoryTransport& t) { t.feed(buildFrame(Bytes(4096, 0x33))); },
                 ECRPC_OK,
                 {0x06},
                 Bytes(4096, 0x33)},
        RecvCase{"BodyTooLong",
                 [](MemoryTransport& t) { t.feed(frameHeader(4097)); },
                 ECRPC_MAXSIZE,
                 {0x04},
                 {}},
        RecvCase{"EmptyBody",
                 [](MemoryTransport& t) { t.feed(frameHeader(0)); },
                 ECRPC_EMPTYMSG,
                 {0x04},
                 {}},
        RecvCase{"LengthCutShort",
                 [](MemoryTransport& t) {
                     // Only one of the two length bytes arrives. The time-out is passed on, and
                     // nothing is written back.
                     t.feed({0x02, 0x00});
                 },
                 COMM_READTIMEOUT,
                 {},
                 {}},
        RecvCase{"LengthReadFails",
                 [](MemoryTransport& t) {
                     t.feed({0x02});
                     // A transport failure while reading the length is passed on as its own code.
                     t.feedFailure(COMM_NOTCONNECTED);
                 },
                 COMM_NOTCONNECTED,
                 {},
                 {}},
        RecvCase{"LengthReadBringsNothing",
                 [](MemoryTransport& t) {
                     t.feed({0x02});
                     // A read that brings no bytes counts as a time-out.
                     t.feedNothing();
                 },
                 COMM_READTIMEOUT,
                 {},
                 {}},
        RecvCase{"BodyCutShort",
                 [](MemoryTransport& t) {
                     // The header announces 5 bytes, but only 2 arrive, so the receive ends with a
                     // time-out and an abort (0x04).
                     t.feed({0x02, 0x00, 0x05, 1, 2});
                 },
                 COMM_READTIMEOUT,
                 {0x04},
                 {}},
        RecvCase{"BodyReadBringsNothing",
                 [](MemoryTransport& t) {
                     t.feed({0x02, 0x00, 0x05, 1, 2});
                     t.feedNothing();
                 },
                 COMM_READTIMEOUT,
                 {0x04},
                 {}},
        RecvCase{"BodyOverDelivered",
                 [](MemoryTransport& t) {
                     t.feed({0x02, 0x00, 0x02});
                     // The header announces 2 bytes, and one read hands back 3. That gives
                     // WRONGLENGTH with no reply.
                     t.feedOverlong({1, 2, 3});
                 },
                 ECRPC_WRONGLENGTH,
                 {},
                 {}},
        RecvCase{"NoChecksum",
                 [](MemoryTransport& t) {
                     // The 1-byte body arrives, but the frame ends before its final byte.
                     t.feed({0x02, 0x00, 0x01, 0x55});
                 },
                 ECRPC_NOCRC,
                 {},
                 {}}),
    [](const ::testing::TestParamInfo<RecvCase>& info) { return info.param.name; });

TEST_F(ProtoFraming, RepeatedFrameIsAwaitedWithTheFrameTimeout) {
    // The first wait uses 250 and each later one 1500, including the wait for the copy repeated
    // after the 0x15.
    m_transport->feed(buildFrame(kBody, 0x02, 0x01));
    m_transport->feed(buildFrame(kBody));
    EXPECT_EQ(ECRPC_OK, receive());
    EXPECT_EQ(std::vector<unsigned>({250, 1500, 1500}), m_transport->timeoutsSet);
}

TEST_F(ProtoFraming, NoAttemptsReceivesNothing) {
    // With zero attempts, nothing is read or answered, even though a frame is waiting.
    m_transport->feed(buildFrame(kBody));
    EXPECT_EQ(ECRPC_NOATTEMPTS, receive(0));
    EXPECT_TRUE(m_transport->written.empty());
}

TEST_F(ProtoFraming, ReadNBytesGathersPiecesAndRefusesOverDelivery) {
    Bytes buffer(5, 0);
    // Five one-byte reads are gathered into the buffer. A single read delivering 6 bytes when 5
    // were asked for gives WRONGLENGTH.
    m_transport->feedEachByte({1, 2, 3, 4, 5});
    EXPECT_EQ(ECRPC_OK, m_proto.readNBytes(buffer.data(), 5));
    EXPECT_EQ(Bytes({1, 2, 3, 4, 5}), buffer);

    m_transport->feedOverlong({9, 9, 9, 9, 9, 9});
    EXPECT_EQ(ECRPC_WRONGLENGTH, m_proto.readNBytes(buffer.data(), 5));
}

TEST_F(ProtoFraming, ControlBytesGoOutOnlyOnAUsableConnection) {
    // sendAbort writes 0x04. Once the transport reports no connection, both calls return that code
    // and write nothing, so the written size stays 2.
    EXPECT_EQ(ECRPC_OK, m_proto.sendByte(0x07));
    EXPECT_EQ(ECRPC_OK, m_proto.sendAbort());
    EXPECT_EQ(Bytes({0x07, 0x04}), m_transport->written);

    m_transport->connectedResult = COMM_NOTCONNECTED;
    EXPECT_EQ(COMM_NOTCONNECTED, m_proto.sendByte(0x07));
    EXPECT_EQ(COMM_NOTCONNECTED, m_proto.sendAbort());
    EXPECT_EQ(2u, m_transport->written.size());
}

TEST_F(ProtoFraming, OwnsTheTransportUntilReplaced) {
    // open(true) switches tracing on in the transport. A null transport is refused and the current
    // one kept, and setting the same pointer again does not delete it. Only a different transport
    // replaces it and destroys the old one.
    EXPECT_EQ(ECRPC_OK, m_proto.open(true));
    EXPECT_TRUE(m_transport->m_isTraceOn);
    EXPECT_EQ(ECRPC_BADCOMM, m_proto.setCommunication(nullptr));
    EXPECT_FALSE(m_destroyed);
    EXPECT_EQ(ECRPC_OK, m_proto.setCommunication(m_transport));
    EXPECT_FALSE(m_destroyed);
    EXPECT_EQ(ECRPC_OK, m_proto.setCommunication(new MemoryTransport()));
    EXPECT_TRUE(m_destroyed);
}

TEST_F(ProtoFraming, OpenPassesTheTransportFailureOn) {
    m_transport->openResult = COMM_PORTUNAVAILABLE;
    EXPECT_EQ(COMM_PORTUNAVAILABLE, m_proto.open(false));
    // The transport's failure code is returned, and the transport is closed once.
    EXPECT_EQ(1, m_transport->closeCalls); // nothing half-open stays behind
}

// The echo of an earlier check-terminal byte is no answer to a frame: the
// wait goes on, and the echo is reported by the next receive.
TEST_F(ProtoFraming, CheckTerminalEchoDuringTheAckWaitIsKeptForTheNextReceive) {
    // The 0x07 arrives before the ACK. The send keeps waiting and ends OK, the next receive
    // reports the 0x07, and after that nothing is left to receive.
    m_transport->feed({0x07});
    m_transport->feed({0x06});
    EXPECT_EQ(ECRPC_OK, sendPing());
    EXPECT_EQ(kPingFrame, m_transport->written);
    EXPECT_EQ(ECRPC_CHECKTERMINAL, receive());
    EXPECT_EQ(ECRPC_RECVTIMEOUT, receive());
}

// A refused frame is read to its announced end before the abort goes out,
// so the frame after it is read whole.
TEST_F(ProtoFraming, RefusedFrameIsReadToItsEndBeforeTheAbort) {
    // 0x02 0x10 0x01 announces 0x1001 = 4097 bytes, so 4097 body bytes plus the final byte make
    // 4098. 0x02 0x00 0x00 announces an empty body, followed by just the final byte. The filler is
    // 0x02, so any filler byte left unread would be taken for the lead of a new frame.
    const struct {
        Bytes header;
        std::size_t rest;
        int rc;
    } table[] = {{{0x02, 0x10, 0x01}, 4098, ECRPC_MAXSIZE},
                 {{0x02, 0x00, 0x00}, 1, ECRPC_EMPTYMSG}};
    for (const auto& row : table) {
        m_transport->written.clear();
        m_transport->feed(row.header);
        Bytes rest(row.rest, 0x02);
        // The rest arrives in reads of at most 1000 bytes, so the skip has to span several reads.
        for (std::size_t at = 0; at < rest.size(); at += 1000)
            m_transport->feed(
                Bytes(rest.begin() + at, rest.begin() + std::min(at + 1000, rest.size())));
        m_transport->feed(buildFrame(kSomeBody));
        EXPECT_EQ(row.rc, receive());
        // The refused frame is answered only with the abort byte, with no NAK.
        EXPECT_EQ(Bytes({0x04}), m_transport->written);
        EXPECT_EQ(ECRPC_OK, receive());
        EXPECT_EQ(kSomeBody, m_body);
    }
}

TEST(ProtoWithoutTransport, EveryOperationButOpenReportsBadComm) {
    CECRProto proto;
    CTLVMessage message;
    unsigned char buffer[4] = {0};
    unsigned char* body = nullptr;
    unsigned length = 0;
    // Without a transport, open returns COMM_ERROR, every other call returns BADCOMM, and ecrRecv
    // leaves body null.
    EXPECT_EQ(COMM_ERROR, proto.open(false));
    EXPECT_EQ(ECRPC_BADCOMM, proto.close());
    EXPECT_EQ(ECRPC_BADCOMM, proto.isOpened());
    EXPECT_EQ(ECRPC_BADCOMM, proto.sendByte(0x07));
    EXPECT_EQ(ECRPC_BADCOMM, proto.sendAbort());
    EXPECT_EQ(ECRPC_BADCOMM, proto.ecrSend(buffer, 4, 0, 3));
    EXPECT_EQ(ECRPC_BADCOMM, proto.sendMessage(message));
    EXPECT_EQ(ECRPC_BADCOMM, proto.readNBytes(buffer, 4));
    EXPECT_EQ(ECRPC_BADCOMM, proto.ecrRecv(body, length, 3));
    EXPECT_EQ(ECRPC_BADCOMM, proto.recvMessage(message));
    EXPECT_EQ(nullptr, body);
}

TEST(ProtoDevices, EnumerationNeedsTheDeviceManager) {
    CECRProto proto;
    bool loaded = CSerialRS232::m_isUdevLoaded;
    // The flag is static and shared by every test in the process, so it is put back afterwards.
    CSerialRS232::m_isUdevLoaded = false;
    std::vector<char*> devices;
    EXPECT_EQ(ECRPC_NOUDEV, proto.enumerate(devices));
    CSerialRS232::m_isUdevLoaded = loaded;
}

TEST(ProtoErrorTexts, StoredInTheirHistoricalOrder) {
    // Messages are looked up by index in aECRPErrors, so each entry must stay at its position.
    EXPECT_STREQ("General Error.", aECRPErrors[0]);
    EXPECT_STREQ("Broken status message received", aECRPErrors[9]);
    EXPECT_STREQ("Empty Message.", aECRPErrors[10]);
    EXPECT_STREQ("Status Message received", aECRPErrors[11]);
}
} // namespace
