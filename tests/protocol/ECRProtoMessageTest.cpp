// Messages through the link protocol over an in-memory transport: what is
// refused before anything is written, and how receive failures are told
// apart from a lost connection.

#include "MemoryTransport.h"
#include "TerminalWire.h"
#include "protocol/ECRProto.h"
#include "protocol/TagCatalogue.h"

#include <gtest/gtest.h>

using namespace Communication;
using velatest::Bytes;
using velatest::MemoryTransport;

namespace {

// Each test gets a fresh transport attached to the fixture's protocol; m_transport stays a plain
// pointer so the test can script reads and inspect writes after handing it over.
class ProtoMessages : public ::testing::Test {
protected:
    void SetUp() override {
        m_transport = new MemoryTransport();
        ASSERT_EQ(ECRPC_OK, m_proto.setCommunication(m_transport));
    }

    MemoryTransport* m_transport = nullptr;
    CECRProto m_proto;
};

// A message of one binary element whose dump is `dumpSize` bytes long.
void fillMessage(CTLVMessage& message, unsigned dumpSize) {
    // The element's encoding adds eight bytes to its value, so dumpSize must be at least 8; 65536
    // gives a 65528-byte value.
    Bytes value(dumpSize - 8, 0x20);
    message.addTag(new CTLVTag(ETag_AddData, value.data(), static_cast<unsigned>(value.size())));
}

TEST_F(ProtoMessages, DumpAboveTheLengthFieldIsRefusedBeforeWriting) {
    CTLVMessage tooBig;
    // 65536 is one past 65535, the largest number a 16-bit length holds, so the send is refused
    // with nothing written.
    fillMessage(tooBig, 65536);
    EXPECT_EQ(ECRPC_MAXSIZE, m_proto.sendMessage(tooBig));
    EXPECT_TRUE(m_transport->written.empty());

    CTLVMessage largest;
    fillMessage(largest, 65535);
    // The send waits for the terminal's answer, so the byte that the fate table below names ACK is
    // queued first.
    m_transport->feed({0x06});
    EXPECT_EQ(ECRPC_OK, m_proto.sendMessage(largest));
    // The 65535 dump bytes plus four more bytes that the protocol writes around them.
    EXPECT_EQ(65539u, m_transport->written.size());
}

TEST_F(ProtoMessages, UnusableConnectionIsReportedBeforeWriting) {
    CTLVMessage ping;
    ping.addTag(new CTLVTag(ETag_MsgType, 11u));
    // The protocol asks the transport whether it is usable first and returns that code unchanged.
    m_transport->connectedResult = COMM_NOTOPENED;
    EXPECT_EQ(COMM_NOTOPENED, m_proto.sendMessage(ping));
    EXPECT_TRUE(m_transport->written.empty());
}

// One row: feed scripts the incoming side, connected is what isConnected answers during the
// receive, and rc is the expected result.
struct LossCase {
    const char* name;
    void (*feed)(MemoryTransport&);
    int connected;
    int rc;
};
// Lets gtest name a failing row by its name rather than by its raw bytes.
void PrintTo(const LossCase& c, std::ostream* out) {
    *out << c.name;
}

class ProtoConnectionLoss : public ProtoMessages, public ::testing::WithParamInterface<LossCase> {};

// Once fed entries are used up, reads time out; the same time-out gives ECRPC_RECVTIMEOUT while
// connected and the connection code once lost, but a recognised lead byte keeps its own result
// either way.
TEST_P(ProtoConnectionLoss, ReceiveFailureIsCheckedAgainstTheConnection) {
    GetParam().feed(*m_transport);
    m_transport->connectedResult = GetParam().connected;
    CTLVMessage message;
    EXPECT_EQ(GetParam().rc, m_proto.recvMessage(message));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProtoConnectionLoss,
    ::testing::Values(LossCase{"NothingYet", [](MemoryTransport&) {}, COMM_OK, ECRPC_RECVTIMEOUT},
                      LossCase{"NothingAndLost", [](MemoryTransport&) {}, COMM_NOTCONNECTED,
                               COMM_NOTCONNECTED},
                      LossCase{"CutShortAndLost",
                               [](MemoryTransport& t) {
                                   // Two bytes, then time-outs: the message stops partway and the
                                   // loss is reported.
                                   t.feed({0x02, 0x00});
                               },
                               COMM_NOTCONNECTED, COMM_NOTCONNECTED},
                      LossCase{"CheckByteWhileLost", [](MemoryTransport& t) { t.feed({0x07}); },
                               COMM_NOTCONNECTED, ECRPC_CHECKTERMINAL},
                      LossCase{"UnknownLead", [](MemoryTransport& t) { t.feed({0x41}); }, COMM_OK,
                               ECRPC_UNKNOWNSTX}),
    [](const ::testing::TestParamInfo<LossCase>& info) { return info.param.name; });

TEST_F(ProtoMessages, BrokenStatusBodyIsReportedWithoutAMessage) {
    // The frame arrives whole, so the protocol writes its single answer byte before the body fails
    // to parse; the failure comes back without a message.
    m_transport->feed(velaemu::buildFrame({1, 2, 3, 4}, 0x12));
    CTLVMessage message;
    EXPECT_EQ(TLVC_INVALIDSEQ, m_proto.recvMessage(message));
    EXPECT_EQ(Bytes{0x06}, m_transport->written);
}

} // namespace

namespace {

// What the line shows of a sent request: only a refusal the terminal gave
// (NAK to every attempt, EOT) or a request that never reached the transport
// proves that it was not taken; anything left unanswered may have arrived.
TEST_F(ProtoMessages, SendFateTellsAProvenRefusalFromAnUnansweredRequest) {
    using Fate = CECRProto::SendFate;
    struct Case {
        const char* name;
        void (*script)(MemoryTransport&);
        Fate fate;
    };
    const Case cases[] = {
        {"ACK", [](MemoryTransport& t) { t.feed({0x06}); }, Fate::Acknowledged},
        {"NAK three times",
         [](MemoryTransport& t) { t.feed({0x15}), t.feed({0x15}), t.feed({0x15}); }, Fate::Refused},
        {"NAK, then EOT", [](MemoryTransport& t) { t.feed({0x15}), t.feed({0x04}); },
         Fate::Refused},
        {"no answer", [](MemoryTransport&) {}, Fate::Unanswered},
        {"NAK, then no answer", [](MemoryTransport& t) { t.feed({0x15}); }, Fate::Unanswered},
        {"an unknown byte", [](MemoryTransport& t) { t.feed({0x41}); }, Fate::Unanswered},
        {"a failed write, then NAKs",
         [](MemoryTransport& t) {
             // The failed attempt gets no refusal and only two NAKs follow, so not every attempt
             // was refused and the refusal is not proven.
             t.writeResults.push_back({COMM_SENDFAILED, 0});
             t.feed({0x15}), t.feed({0x15});
         },
         Fate::Unanswered},
        {"not connected", [](MemoryTransport& t) { t.connectedResult = COMM_NOTCONNECTED; },
         Fate::NotWritten},
        {"every flush failing",
         [](MemoryTransport& t) {
             // With every flush failing the request never reaches the transport's write, which the
             // table counts as NotWritten.
             t.flushResults = {COMM_ERROR, COMM_ERROR, COMM_ERROR};
         },
         Fate::NotWritten},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp again for each row: a new transport, attached to the same protocol, so no row's
        // script or records reach the next.
        SetUp();
        c.script(*m_transport);
        CTLVMessage ping;
        ping.addTag(new CTLVTag(ETag_MsgType, 11u));
        // The result code is not checked; the row is judged by lastSendFate alone, compared as
        // ints.
        m_proto.sendMessage(ping);
        EXPECT_EQ(int(m_proto.lastSendFate()), int(c.fate));
    }
}

// An answer whose ACK cannot be written is told apart: for a payment, the
// terminal may reverse what it approved.
TEST_F(ProtoMessages, AnAckThatCannotBeWrittenIsReported) {
    // The same whole answer is fed twice: first with writes succeeding, then with the next write,
    // the ACK, failing.
    const Bytes answer = velaemu::buildFrame(velaemu::LeMessage().num(1, 2).num(14, 0).dump());
    m_transport->feed(answer);
    CTLVMessage received;
    ASSERT_EQ(ECRPC_OK, m_proto.recvMessage(received));
    EXPECT_TRUE(m_proto.lastAckWritten());
    m_transport->feed(answer);
    m_transport->writeResults.push_back({COMM_SENDFAILED, 0});
    // The receive itself still succeeds; only lastAckWritten shows the lost ACK.
    ASSERT_EQ(ECRPC_OK, m_proto.recvMessage(received));
    EXPECT_FALSE(m_proto.lastAckWritten());
}

} // namespace
