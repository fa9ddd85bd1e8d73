// An approval whose ACK cannot be written: the terminal may reverse it, so
// the guarded payment ends as failed and in doubt, not as approved. Run by
// the worker over an in-memory line whose writes are scripted.
#include "FacadeTestClient.h"
#include "TerminalWire.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace Communication;
using velaemu::LeMessage;

const unsigned char kAck = 0x06;

class ScriptedLineClient : public FacadeTestClient {
public:
    void attach(velatest::MemoryTransport* line) { m_proto.setCommunication(line); }
};

TEST(OutcomeAck, ApprovalWhoseAckCannotBeWrittenIsInDoubt) {
    ScriptedLineClient client;
    client.pretendConnected();
    auto* line = new velatest::MemoryTransport();
    client.attach(line);
    // The count look-up: ACK, answer; the purchase: ACK, approval.
    line->feed({kAck});
    line->feed(velaemu::buildFrame(LeMessage().num(1, 4).num(14, 0).num(41, 3).num(64, 1).dump()));
    line->feed({kAck});
    line->feed(velaemu::buildFrame(LeMessage().num(1, 2).num(14, 0).num(3, 900).dump()));
    // Writes: the look-up, its answer's ACK, the purchase, the approval's ACK.
    line->writeResults = {{COMM_OK, 0}, {COMM_OK, 0}, {COMM_OK, 0}, {COMM_SENDFAILED, 0}};
    ASSERT_EQ(client.SetOutcomeGuard(""), 0);
    ASSERT_EQ(client.startThread(), 0);
    ASSERT_EQ(client.Purchase(900, 0, 0), 0);
    unsigned char result = 2;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (result == 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        client.get_LastResult(result);
    }
    EXPECT_EQ(result, 1);
    EXPECT_EQ(client.OutcomeState(), 1);
    client.stopThread();
}

} // namespace
