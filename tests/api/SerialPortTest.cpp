// A serial port through the exported interfaces, on a pseudo-terminal
// served by the emulated terminal: the last byte of an operation reaches
// the terminal when the port is closed at once, and a port in use by one
// instance is refused to every other opener, in this process or another,
// while the first one's operation goes on.
#include "DefaultAnswers.h"
#include "LibraryDriver.h"
#include "TerminalEmulator.h"
#include "TestText.h"
#include "velaecr.h"
#include "velaecr_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using velatest::readFile;
using velatest::waitForResult;

const unsigned kBaud = 115200;
const std::string kInUse = " is in use by another program";

// Frames in bytes as one side wrote them; control bytes between them are
// skipped.
std::size_t framesIn(const velaemu::Bytes& bytes) {
    std::size_t frames = 0;
    for (std::size_t at = 0; at < bytes.size();) {
        bool lead = bytes[at] == 0x02 || bytes[at] == 0x12;
        if (lead && bytes.size() - at >= 3) {
            at += 4 + (std::size_t(bytes[at + 1]) << 8 | bytes[at + 2]);
            ++frames;
        } else {
            ++at;
        }
    }
    return frames;
}

// Every frame the terminal sent after the request is acknowledged, the
// last ACK included, and nothing else follows the request.
void expectEveryFrameAcknowledged(const velaemu::TerminalEmulator& terminal) {
    velaemu::Bytes got = terminal.received();
    ASSERT_GE(got.size(), 3u);
    const std::size_t request = 4 + (std::size_t(got[1]) << 8 | got[2]);
    const std::size_t answers = framesIn(terminal.sent());
    ASSERT_GT(answers, 0u);
    EXPECT_TRUE(terminal.waitForReceived(request + answers, 5000))
        << "the terminal got " << got.size() - request << " of " << answers << " ACKs";
    got = terminal.received();
    ASSERT_EQ(got.size(), request + answers);
    for (std::size_t at = request; at < got.size(); ++at)
        EXPECT_EQ(got[at], velaemu::kACK) << "byte " << at;
}

// The terminal takes in nothing for a while after its final answer, as a
// real line still carries the bytes written last.
void answerThenStayBusy(velaemu::TerminalEmulator& terminal, int busyMs) {
    auto answers = std::make_shared<velaemu::DefaultAnswers>();
    terminal.setResponder(
        [answers, busyMs](const velaemu::Request& request, velaemu::Reply& reply) {
            reply = answers->answer(request);
            if (!reply.empty() && reply.back().kind == velaemu::Step::Frame)
                reply.back().noAckWait();
            reply.push_back(velaemu::Step::busy(busyMs));
            return true;
        });
}

// The host closes the port as soon as it sees the approval, while the ACK
// of the approval is still on its way: the ACK reaches the terminal, every
// time.
TEST(SerialClose, TheApprovalsAckReachesTheTerminal) {
    velaemu::TerminalEmulator terminal;
    const std::string device = terminal.startPty();
    ASSERT_FALSE(device.empty());
    ASSERT_EQ(VELALib_InitializeVELA(), 0);
    for (unsigned round = 1; round <= 10; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        terminal.setResponder(nullptr);
        ASSERT_EQ(VELALib_CommOpen(device.c_str(), kBaud), 0);
        ASSERT_TRUE(terminal.waitIdle(10000));
        terminal.clearRecords();
        answerThenStayBusy(terminal, 200);
        ASSERT_EQ(VELALib_Purchase(100 + round, 0, 0), 0);
        ASSERT_EQ(waitForResult(), 0);
        ASSERT_EQ(VELALib_CommClose(), 0);
        expectEveryFrameAcknowledged(terminal);
        if (HasFailure())
            break;
    }
    EXPECT_EQ(VELALib_UninitializeVELA(), 0);
}

// A program of its own: vela-ecr pinging the port. Its exit status, or -1
// when it did not end within the limit (it is killed then).
int runSecondProgram(const std::string& device, const std::string& log) {
    const std::string serial = device + "@" + std::to_string(kBaud);
    std::vector<std::string> words = {VELA_ECR_PROGRAM, "--serial", serial, "--log", log,
                                      "--quiet",        "ping"};
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(&word[0]);
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int ended = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    pollfd exitWatch = {ended, POLLIN, 0};
    if (ended < 0 || poll(&exitWatch, 1, 30000) != 1)
        kill(child, SIGKILL);
    if (ended >= 0)
        close(ended);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class SerialPortInUse : public ::testing::Test {
protected:
    void SetUp() override {
        m_device = m_terminal.startPty();
        ASSERT_FALSE(m_device.empty());
        char directory[] = "/tmp/velaecr-inuse-XXXXXX";
        ASSERT_NE(mkdtemp(directory), nullptr);
        m_directory = directory;
        ASSERT_EQ(VELALib_InitializeVELA(), 0);
        ASSERT_EQ(VELALib_CommOpen(m_device.c_str(), kBaud), 0);
    }
    void TearDown() override {
        VELALib_UninitializeVELA();
        m_terminal.stop();
        for (const char* name : {"/program.log", "/instance.log"})
            unlink((m_directory + name).c_str());
        rmdir(m_directory.c_str());
    }

    // A purchase that the terminal holds after one status message.
    void startHeldPurchase() {
        ASSERT_TRUE(m_terminal.waitIdle(10000));
        m_terminal.clearRecords();
        m_terminal.queueReply({velaemu::Step::status(velaemu::DefaultAnswers::statusMessage(1))});
        ASSERT_EQ(VELALib_Purchase(2500, 0, 0), 0);
        ASSERT_TRUE(m_terminal.waitForRequests(1, 10000));
        ASSERT_TRUE(m_terminal.waitIdle(10000));
        ASSERT_EQ(VELALib_LastResult(), 2);
    }
    void finishPurchase() {
        m_terminal.push({velaemu::Step::frame(velaemu::LeMessage().num(1, 2).num(14, 0))});
        EXPECT_EQ(waitForResult(std::chrono::seconds(10)), 0);
        EXPECT_EQ(VELALib_LastErrorCode(), 0);
    }

    velaemu::TerminalEmulator m_terminal;
    std::string m_device;
    std::string m_directory;
};

// While the first instance pays, another program and another instance of
// this one are refused the port (code 2) with a log line saying why; the
// terminal sees none of their bytes and the payment ends normally.
TEST_F(SerialPortInUse, OtherOpenersAreRefusedWhileThePaymentGoesOn) {
    startHeldPurchase();
    const std::size_t receivedBefore = m_terminal.received().size();

    const std::string programLog = m_directory + "/program.log";
    EXPECT_EQ(runSecondProgram(m_device, programLog), 3); // no connection
    EXPECT_NE(readFile(programLog).find("error: port " + m_device + kInUse), std::string::npos)
        << readFile(programLog);

    CVELAClient* other = create();
    ASSERT_NE(other, nullptr);
    const std::string instanceLog = m_directory + "/instance.log";
    EXPECT_EQ(other->useLogging(1, instanceLog.c_str()), 0);
    EXPECT_EQ(other->CommOpen(m_device.c_str(), kBaud), VELA_OPEN_PORT_FAILED);
    EXPECT_NE(readFile(instanceLog).find("error: port " + m_device + kInUse), std::string::npos)
        << readFile(instanceLog);

    EXPECT_EQ(m_terminal.received().size(), receivedBefore);
    EXPECT_EQ(VELALib_LastResult(), 2);
    finishPurchase();

    // The lock goes with the close: the other instance may have the port now.
    EXPECT_EQ(VELALib_CommClose(), 0);
    EXPECT_EQ(other->CommOpen(m_device.c_str(), kBaud), 0);
    EXPECT_EQ(VELALib_CommOpen(m_device.c_str(), kBaud), -VELA_OPEN_PORT_FAILED);
    destroy(other);
}

} // namespace
