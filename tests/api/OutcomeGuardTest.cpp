// The outcome guard driven through the exported C functions against the
// emulated terminal over loopback TCP. The terminal's look-ups are answered
// here from a small batch the test controls (count, batch number,
// transactions), so that each case can set up exactly the batch it needs:
// refusals on the line, batches that prove nothing, the journal, and a host
// killed in the middle of a payment.
#include "DefaultAnswers.h"
#include "LibraryDriver.h"
#include "TerminalEmulator.h"
#include "TerminalTags.h"
#include "velaecr.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace velaemu;
using velatest::waitForResult;

std::size_t frameSize(const Step& step) {
    return step.body.size() + 4; // lead byte, length, checksum
}

struct Txn {
    std::uint32_t type, amount, addAmount, merchIdx, invoice;
};

// A terminal's batch, answering the look-ups the guard makes; the purchase
// itself is answered by the case's plan.
class ScriptedBatch {
public:
    std::mutex mutex;
    std::uint32_t number = 7;
    bool withNumber = true;
    bool busy = false;
    std::uint32_t nextInvoice = 500;
    std::vector<Txn> entries;

    void add(std::uint32_t type, std::uint32_t amount, std::uint32_t addAmount = 0,
             std::uint32_t merchIdx = 0) {
        std::lock_guard<std::mutex> lock(mutex);
        entries.push_back({type, amount, addAmount, merchIdx, nextInvoice++});
    }
    void commit(const Request& request) {
        add(request.number(tag::TxnType), request.number(tag::Amount),
            request.number(tag::AddAmount), request.number(tag::MerchIdx));
    }
    void settle() {
        std::lock_guard<std::mutex> lock(mutex);
        entries.clear();
        ++number;
    }
    // True when request is a look-up of the batch, with its answer in reply.
    bool answer(const Request& request, Reply& reply) {
        bool isCount = request.msgType() == msg::ServiceRequest &&
                       request.number(tag::ServiceOp) == service::TxnNum;
        bool isOrder =
            request.msgType() == msg::TxnRequest && request.number(tag::TxnType) == txn::ByOrder;
        if (!isCount && !isOrder)
            return false;
        std::lock_guard<std::mutex> lock(mutex);
        LeMessage final;
        final.num(tag::MsgType, isCount ? msg::ServiceResponse : msg::TxnResponse);
        if (busy)
            final.num(tag::ResponseCode, 90).text(tag::ResponseText, "TERMINAL BUSY");
        else if (isCount)
            countAnswer(final);
        else
            orderAnswer(request.number(tag::OrderNum, 0), final);
        reply = {Step::frame(final)};
        bytesScheduled += 1 + frameSize(reply[0]); // the request's ACK, the answer
        return true;
    }
    // What the terminal has been told to send so far: the test waits until
    // it has gone out.
    std::size_t bytesScheduled = 0;

private:
    void countAnswer(LeMessage& final) {
        final.num(tag::ResponseCode, 0).num(tag::TxnNum, std::uint32_t(entries.size()));
        if (withNumber)
            final.num(tag::TrnBatchNum, number);
    }
    void orderAnswer(std::uint32_t order, LeMessage& final) {
        if (order == 0)
            order = std::uint32_t(entries.size());
        if (order == 0 || order > entries.size()) {
            final.num(tag::ResponseCode, 25).text(tag::ResponseText, "NO SUCH TXN");
            return;
        }
        const Txn& t = entries[order - 1];
        final.num(tag::ResponseCode, 0)
            .num(tag::ResultTxnType, t.type)
            .num(tag::Amount, t.amount)
            .num(tag::AddAmount, t.addAmount)
            .num(tag::MerchIdx, t.merchIdx)
            .num(tag::InvoiceNum, t.invoice)
            .text(tag::RRN, "RRN" + std::to_string(t.invoice))
            .text(tag::AuthCode, "A" + std::to_string(t.invoice))
            .text(tag::PAN, "4111********1111");
    }
};

// How the terminal treats the money-moving request of a case.
struct Plan {
    bool commit = false;    // the transaction enters the batch
    int statusesSent = 0;   // status messages before the cut
    bool finalSent = false; // the final answer goes out (then the link drops)
    bool hold = false;      // instead of dropping the link, fall silent
};

class OutcomeGuard : public velatest::LibraryOverTcp {
protected:
    void SetUp() override {
        m_terminal.setResponder([this](const Request& request, Reply& reply) {
            if (m_batch.answer(request, reply))
                return true;
            return planReply(request, reply);
        });
    }
    bool planReply(const Request& request, Reply& reply) {
        std::lock_guard<std::mutex> lock(m_planMutex);
        if (!m_hasPlan || request.msgType() != msg::TxnRequest)
            return false;
        m_hasPlan = false;
        if (m_plan.commit)
            m_batch.commit(request);
        Reply full = m_answers.answer(request);
        for (int i = 0; i < m_plan.statusesSent; ++i)
            reply.push_back(full[i]);
        if (m_plan.finalSent)
            reply.push_back(full.back().noAckWait());
        std::lock_guard<std::mutex> batchLock(m_batch.mutex);
        m_batch.bytesScheduled += 1;
        for (const Step& step : reply)
            m_batch.bytesScheduled += frameSize(step);
        reply.push_back(m_plan.hold ? Step::delay(m_holdMs) : Step::close());
        return true;
    }
    void setPlan(Plan plan) {
        std::lock_guard<std::mutex> lock(m_planMutex);
        m_plan = plan;
        m_hasPlan = true;
    }
    void reconnect() {
        VELALib_CommClose();
        ASSERT_EQ(VELALib_CommOpenTCP("127.0.0.1", std::to_string(m_port).c_str()), 0);
    }
    void connectGuarded(const char* journal = "") {
        m_port = m_terminal.startTcp();
        ASSERT_NE(m_port, 0);
        ASSERT_EQ(VELALib_InitializeVELA(), 0);
        ASSERT_EQ(VELALib_SetOutcomeGuard(journal), 0);
        if (getenv("OG_LOG"))
            VELALib_useLogging(3, getenv("OG_LOG"));
        ASSERT_EQ(VELALib_CommOpenTCP("127.0.0.1", std::to_string(m_port).c_str()), 0);
    }
    // Resolves after reconnecting: the last result (0 resolved, 1 not).
    int resolve(bool reconnectFirst = true) {
        if (reconnectFirst)
            reconnect();
        EXPECT_EQ(VELALib_ResolveOutcome(), 0);
        return waitForResult();
    }
    // Waits (bounded) until the terminal has sent all it was told to send
    // since it had sent sentBefore bytes.
    void waitUntilScheduledSent(std::size_t sentBefore) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            std::size_t scheduled;
            {
                std::lock_guard<std::mutex> lock(m_batch.mutex);
                scheduled = m_batch.bytesScheduled;
            }
            if (m_terminal.sent().size() >= sentBefore + scheduled ||
                std::chrono::steady_clock::now() > deadline)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    void resetScheduled() {
        std::lock_guard<std::mutex> lock(m_batch.mutex);
        m_batch.bytesScheduled = 0;
    }
    std::string errorText() {
        char text[VELA_TEXT_SIZE] = {};
        VELALib_LastErrorDescription(text);
        return text;
    }
    std::string journalPath(const char* name) {
        std::string path = ::testing::TempDir() + "og_" + name + "_" + std::to_string(getpid());
        std::remove(path.c_str());
        m_files.push_back(path);
        return path;
    }
    void TearDown() override {
        velatest::LibraryOverTcp::TearDown();
        for (const std::string& path : m_files)
            std::remove(path.c_str());
    }

    ScriptedBatch m_batch;
    DefaultAnswers m_answers;
    std::mutex m_planMutex;
    Plan m_plan;
    bool m_hasPlan = false;
    int m_holdMs = 30000; // a silent terminal's pause before it is free again
    std::uint16_t m_port = 0;
    std::vector<std::string> m_files;
};

// Every point at which the link can be cut during a purchase: the state right
// after the failure, and after reconnecting and resolving, agrees with what
// the terminal's batch holds; an approval reads the committed transaction.
TEST_F(OutcomeGuard, EveryCutPointResolvesToTheBatchTruth) {
    struct Case {
        const char* name;
        Plan plan;
    };
    const Case cases[] = {
        {"lost after ACK, not committed", {false, 0, false}},
        {"lost after ACK, committed", {true, 0, false}},
        {"lost after status 1, not committed", {false, 1, false}},
        {"lost after status 1, committed", {true, 1, false}},
        {"answer lost after commit", {true, 2, false}},
    };
    connectGuarded();
    m_batch.add(txn::Purchase, 100); // an earlier sale in the batch
    unsigned amount = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++amount;
        setPlan(c.plan);
        ASSERT_EQ(VELALib_Purchase(amount, 5, 0), 0);
        EXPECT_EQ(waitForResult(), 1);
        EXPECT_EQ(VELALib_OutcomeState(), VELA_OUTCOME_IN_DOUBT);
        // Connected again, a new payment is refused until the doubt is settled.
        reconnect();
        EXPECT_EQ(VELALib_Purchase(1, 0, 0), -1);
        EXPECT_EQ(VELALib_LastResult(), 1); // never read as a success
        EXPECT_NE(errorText().find("outcome is unknown"), std::string::npos) << errorText();
        ASSERT_EQ(resolve(false), 0) << errorText();
        if (c.plan.commit) {
            EXPECT_EQ(VELALib_OutcomeState(), VELA_OUTCOME_APPROVED);
            EXPECT_EQ(VELALib_Amount(), int(amount));
            EXPECT_EQ(VELALib_InvoiceNum(), int(m_batch.entries.back().invoice));
            char rrn[VELA_TEXT_SIZE] = {};
            EXPECT_EQ(VELALib_RRN(rrn), 0);
            EXPECT_EQ(std::string(rrn), "RRN" + std::to_string(m_batch.entries.back().invoice));
        } else {
            EXPECT_EQ(VELALib_OutcomeState(), VELA_OUTCOME_NOT_CHARGED);
        }
    }
}

// An approval sent just before the link drops: the library either took it
// (state 0, approved) or could not acknowledge it (in doubt, resolved as
// approved); never "not charged".
TEST_F(OutcomeGuard, FinalAnswerThenLostLinkIsNeverNotCharged) {
    connectGuarded();
    setPlan({true, 2, true});
    ASSERT_EQ(VELALib_Purchase(2500, 0, 0), 0);
    int result = waitForResult();
    if (result == 0) {
        EXPECT_EQ(VELALib_OutcomeState(), VELA_OUTCOME_NONE);
        EXPECT_EQ(VELALib_Amount(), 2500);
    } else {
        EXPECT_EQ(VELALib_OutcomeState(), VELA_OUTCOME_IN_DOUBT);
        ASSERT_EQ(resolve(), 0);
        EXPECT_EQ(VELALib_OutcomeState(), VELA_OUTCOME_APPROVED);
    }
}

// Refusals at the frame level prove that nothing arrived: the state is "not
// charged" at once. A request met by silence may have arrived: in doubt.
TEST_F(OutcomeGuard, RefusedRequestIsNotChargedAndSilenceIsInDoubt) {
    connectGuarded();
    struct Case {
        const char* name;
        std::vector<int> answers; // to the count look-up, then to the purchase
        int state;
    };
    const Case cases[] = {
        {"NAK three times", {kAnswerDefault, kNAK, kNAK, kNAK}, VELA_OUTCOME_NOT_CHARGED},
        {"EOT instead of ACK", {kAnswerDefault, 0x04}, VELA_OUTCOME_NOT_CHARGED},
        {"no ACK", {kAnswerDefault, kAnswerNone}, VELA_OUTCOME_IN_DOUBT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_terminal.answerNextFrames(c.answers);
        ASSERT_EQ(VELALib_Purchase(300, 0, 0), 0);
        EXPECT_EQ(waitForResult(std::chrono::seconds(20)), 1);
        EXPECT_EQ(VELALib_OutcomeState(), c.state);
        if (c.state == VELA_OUTCOME_IN_DOUBT) {
            ASSERT_EQ(resolve(), 0) << errorText();
            EXPECT_EQ(VELALib_OutcomeState(), VELA_OUTCOME_NOT_CHARGED);
        }
        reconnect();
    }
}

// What the batch cannot prove leaves the state in doubt, with the reason.
TEST_F(OutcomeGuard, UnprovableBatchesStayInDoubtWithTheReason) {
    struct Case {
        const char* name;
        void (*meanwhile)(ScriptedBatch&);
        const char* reason;
    };
    const Case cases[] = {
        {"terminal busy", [](ScriptedBatch& b) { b.busy = true; }, "TERMINAL BUSY"},
        {"settled, count back where it was",
         [](ScriptedBatch& b) {
             b.settle();
             b.add(txn::Purchase, 100);
         },
         "settled"},
        {"two new transactions",
         [](ScriptedBatch& b) {
             b.add(txn::Purchase, 700);
             b.add(txn::Purchase, 700);
         },
         "more than one"},
        {"another amount", [](ScriptedBatch& b) { b.add(txn::Purchase, 701); }, "does not match"},
        {"a refund of that amount", [](ScriptedBatch& b) { b.add(txn::Refund, 700); },
         "does not match"},
    };
    connectGuarded();
    m_batch.add(txn::Purchase, 100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setPlan({false, 0, false});
        ASSERT_EQ(VELALib_Purchase(700, 0, 0), 0);
        ASSERT_EQ(waitForResult(), 1);
        c.meanwhile(m_batch);
        EXPECT_EQ(resolve(), 1);
        EXPECT_EQ(VELALib_OutcomeState(), VELA_OUTCOME_IN_DOUBT);
        EXPECT_NE(errorText().find(c.reason), std::string::npos) << errorText();
        EXPECT_EQ(VELALib_DismissOutcome(), 0);
        EXPECT_EQ(VELALib_OutcomeState(), VELA_OUTCOME_NONE);
        std::lock_guard<std::mutex> lock(m_batch.mutex);
        m_batch.busy = false;
        m_batch.entries.resize(1);
        m_batch.entries[0] = {txn::Purchase, 100, 0, 0, m_batch.nextInvoice++};
    }
}

// A terminal that gives no batch number: a settlement shows by the newest
// transaction before the payment leaving its place; an empty batch before
// gives no anchor, so nothing is claimed.
TEST_F(OutcomeGuard, WithoutBatchNumberTheNewestTransactionAnchorsTheBatch) {
    m_batch.withNumber = false;
    connectGuarded();
    m_batch.add(txn::Purchase, 100);
    setPlan({true, 1, false});
    ASSERT_EQ(VELALib_Purchase(800, 0, 0), 0);
    ASSERT_EQ(waitForResult(), 1);
    ASSERT_EQ(resolve(), 0) << errorText();
    EXPECT_EQ(VELALib_OutcomeState(), VELA_OUTCOME_APPROVED);

    setPlan({false, 1, false});
    ASSERT_EQ(VELALib_Purchase(900, 0, 0), 0);
    ASSERT_EQ(waitForResult(), 1);
    m_batch.settle();
    m_batch.add(txn::Purchase, 100);
    m_batch.add(txn::Purchase, 100); // the count is back where it was
    EXPECT_EQ(resolve(), 1);
    EXPECT_NE(errorText().find("settled"), std::string::npos) << errorText();
    ASSERT_EQ(VELALib_DismissOutcome(), 0);

    m_batch.settle();
    setPlan({false, 1, false});
    ASSERT_EQ(VELALib_Purchase(950, 0, 0), 0);
    ASSERT_EQ(waitForResult(), 1);
    EXPECT_EQ(resolve(), 1);
    EXPECT_NE(errorText().find("cannot be ruled out"), std::string::npos) << errorText();
}

// The refusal's reason in each language of the error descriptions.
TEST_F(OutcomeGuard, RefusalIsDescribedInEachLanguage) {
    connectGuarded();
    setPlan({false, 0, false});
    ASSERT_EQ(VELALib_Purchase(600, 0, 0), 0);
    ASSERT_EQ(waitForResult(), 1);
    reconnect();
    const char* const texts[] = {
        "An earlier payment's outcome is unknown: resolve it before a new payment",
        "Результат попереднього платежу невідомий: з'ясуйте його перед новим платежем",
        "Результат предыдущего платежа неизвестен: выясните его перед новым платежом"};
    for (unsigned char language = 0; language < 3; ++language) {
        ASSERT_EQ(VELALib_SetErrorLang(language), 0);
        EXPECT_EQ(VELALib_Purchase(600, 0, 0), -1);
        EXPECT_EQ(errorText(), texts[language]);
    }
}

// The calls' own refusals, and the guard off by default.
TEST_F(OutcomeGuard, CallsRefuseWhatTheyCannotDo) {
    m_port = m_terminal.startTcp();
    ASSERT_EQ(VELALib_InitializeVELA(), 0);
    EXPECT_EQ(VELALib_OutcomeState(), VELA_OUTCOME_NONE);
    EXPECT_EQ(VELALib_ResolveOutcome(), -VELA_PORT_NOT_OPENED);
    EXPECT_EQ(VELALib_SetOutcomeGuard("/nonexistent-dir/journal"), -1);
    std::string notJournal = journalPath("other");
    std::ofstream(notJournal) << "someone else's file";
    EXPECT_EQ(VELALib_SetOutcomeGuard(notJournal.c_str()), -1);
    std::ifstream kept(notJournal);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "someone else's file");
    ASSERT_EQ(VELALib_CommOpenTCP("127.0.0.1", std::to_string(m_port).c_str()), 0);
    EXPECT_EQ(VELALib_ResolveOutcome(), -VELA_NO_DATA);
    EXPECT_EQ(VELALib_DismissOutcome(), -VELA_NO_DATA);
    // Off: a purchase sends its request alone, with no look-up before it.
    ASSERT_EQ(VELALib_Purchase(10, 0, 0), 0);
    ASSERT_EQ(waitForResult(), 0);
    ASSERT_EQ(m_terminal.requests().size(), 1u);
    EXPECT_EQ(m_terminal.requests()[0].number(tag::TxnType), txn::Purchase);
}

// The journal outlives the process's state: a doubt left in it is in doubt
// again once the guard is switched on with the same path; it holds no card
// data; a torn last record is cut off, never read as a record.
TEST_F(OutcomeGuard, JournalCarriesTheDoubtAndSurvivesATornTail) {
    std::string path = journalPath("journal");
    connectGuarded(path.c_str());
    struct stat info = {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    m_batch.add(txn::Purchase, 100);
    ASSERT_EQ(VELALib_Purchase(1200, 0, 0), 0); // answered: settled in the journal
    ASSERT_EQ(waitForResult(), 0);
    setPlan({true, 1, false});
    ASSERT_EQ(VELALib_Purchase(1300, 0, 0), 0);
    ASSERT_EQ(waitForResult(), 1);

    ASSERT_EQ(VELALib_SetOutcomeGuard(nullptr), 0);
    EXPECT_EQ(VELALib_OutcomeState(), VELA_OUTCOME_NONE);
    ASSERT_EQ(VELALib_SetOutcomeGuard(path.c_str()), 0);
    EXPECT_EQ(VELALib_OutcomeState(), VELA_OUTCOME_IN_DOUBT);

    std::ifstream in(path, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(content.find("4111"), std::string::npos);
    EXPECT_EQ(content.find("1111"), std::string::npos);

    // The doubt's own record torn by a crash: its operation stays open.
    ASSERT_EQ(truncate(path.c_str(), off_t(content.size() - 3)), 0);
    ASSERT_EQ(VELALib_SetOutcomeGuard(path.c_str()), 0);
    EXPECT_EQ(VELALib_OutcomeState(), VELA_OUTCOME_IN_DOUBT);
    ASSERT_EQ(resolve(), 0) << errorText();
    EXPECT_EQ(VELALib_OutcomeState(), VELA_OUTCOME_APPROVED);
    // Records appended after the cut are read back whole.
    ASSERT_EQ(VELALib_SetOutcomeGuard(path.c_str()), 0);
    EXPECT_EQ(VELALib_OutcomeState(), VELA_OUTCOME_NONE);
}

// The till's own process killed (SIGKILL) at each point of a guarded
// purchase, with a journal: a new process switches the guard on with the same
// journal, finds the payment in doubt, reconnects and resolves it to what the
// batch holds.
class HostKilled : public OutcomeGuard {
protected:
    // Starts the host program; returns once its purchase runs.
    void startHost(const std::string& journal, unsigned amount) {
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        m_host = fork();
        ASSERT_GE(m_host, 0);
        if (m_host == 0) {
            dup2(out[1], 1);
            close(out[0]);
            std::string port = std::to_string(m_port), money = std::to_string(amount);
            execl(GUARDED_PURCHASE_HOST, GUARDED_PURCHASE_HOST, port.c_str(), journal.c_str(),
                  money.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        m_hostOut = out[0];
        std::string line;
        char c = 0;
        pollfd ready = {m_hostOut, POLLIN, 0};
        while (line.find('\n') == std::string::npos && poll(&ready, 1, 20000) == 1 &&
               read(m_hostOut, &c, 1) == 1)
            line += c;
        ASSERT_EQ(line, "started\n");
    }
    // Waits until the terminal has received the purchase request and sent
    // what the case scheduled, then kills the host.
    // mayEnd: the final answer went out, so the host may have ended by itself.
    void killHostOnceSent(std::size_t receivedBefore, std::size_t sentBefore, bool mayEnd) {
        const std::size_t kRequestBytes = 28 + 1 + 64; // count look-up, its answer's ACK, purchase
        EXPECT_TRUE(m_terminal.waitForReceived(receivedBefore + kRequestBytes, 20000));
        waitUntilScheduledSent(sentBefore);
        kill(m_host, SIGKILL);
        int status = 0;
        waitpid(m_host, &status, 0);
        close(m_hostOut);
        EXPECT_TRUE(WIFSIGNALED(status) || (mayEnd && WIFEXITED(status)));
    }
    pid_t m_host = -1;
    int m_hostOut = -1;
};

TEST_F(HostKilled, ANewProcessResolvesWhatTheKilledOneLeftOpen) {
    struct Case {
        const char* name;
        Plan plan;
        bool noAck;
    };
    const Case cases[] = {
        {"request written, no ACK", {false, 0, false, true}, true},
        {"after the ACK, not committed", {false, 0, false, true}, false},
        {"after the ACK, committed", {true, 0, false, true}, false},
        {"after status 1, committed", {true, 1, false, true}, false},
        {"after status 2, not committed", {false, 2, false, true}, false},
        {"final answer sent", {true, 2, true, true}, false},
    };
    m_port = m_terminal.startTcp();
    ASSERT_NE(m_port, 0);
    m_batch.add(txn::Purchase, 100);
    unsigned amount = 3000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string journal = journalPath("killed");
        ++amount;
        setPlan(c.plan);
        resetScheduled();
        if (c.noAck)
            m_terminal.answerNextFrames({kAnswerDefault, kAnswerNone});
        std::size_t receivedBefore = m_terminal.received().size();
        std::size_t sentBefore = m_terminal.sent().size();
        ASSERT_NO_FATAL_FAILURE(startHost(journal, amount));
        killHostOnceSent(receivedBefore, sentBefore, c.plan.finalSent);
        ASSERT_TRUE(m_terminal.waitIdle(20000));

        ASSERT_EQ(VELALib_InitializeVELA(), 0);
        ASSERT_EQ(VELALib_SetOutcomeGuard(journal.c_str()), 0);
        int state = VELALib_OutcomeState();
        ASSERT_EQ(VELALib_CommOpenTCP("127.0.0.1", std::to_string(m_port).c_str()), 0);
        if (c.plan.finalSent && state == VELA_OUTCOME_NONE) {
            // The killed host took the approval in time and journaled it.
            EXPECT_EQ(m_batch.entries.back().amount, amount);
        } else {
            ASSERT_EQ(state, VELA_OUTCOME_IN_DOUBT);
            ASSERT_EQ(resolve(false), 0) << errorText();
            EXPECT_EQ(VELALib_OutcomeState(),
                      c.plan.commit ? VELA_OUTCOME_APPROVED : VELA_OUTCOME_NOT_CHARGED);
            if (c.plan.commit) {
                EXPECT_EQ(VELALib_Amount(), int(amount));
            }
        }
        VELALib_UninitializeVELA();
    }
}

} // namespace
