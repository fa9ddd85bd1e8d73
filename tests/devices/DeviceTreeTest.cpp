// Automatic port discovery and unplug detection, driven through the C
// interface in a process whose /sys, /dev and device events are mocked: the
// library's own loading of libudev, its enumeration, its system-path lookup
// and its monitor thread all run as they do for a user.
#include "DefaultAnswers.h"
#include "LibraryDriver.h"
#include "MockedDevices.h"
#include "TerminalEmulator.h"
#include "velaecr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace {

using velatest::waitForResult;

using Clock = std::chrono::steady_clock;
using mocked::DeviceTree;

const unsigned kBaud = 115200;

// Other devices on the serial lines: each answers every byte with EOT, as a
// device that is not the payment terminal ends the exchange at once, and
// records whether anything was sent to it and whether an EOT came back
// after its refusal.
class ForeignDevices {
public:
    explicit ForeignDevices(std::map<std::string, int> fds)
        : m_fds(std::move(fds)), m_stop(eventfd(0, EFD_CLOEXEC)) {
        for (const auto& entry : m_fds)
            m_lines[entry.first] = Line(); // complete before the thread reads the map
        m_thread = std::thread([this] { run(); });
    }
    ~ForeignDevices() {
        std::uint64_t one = 1;
        (void)!write(m_stop, &one, sizeof one);
        m_thread.join();
        close(m_stop);
    }
    bool wasProbed(const std::string& node) {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto found = m_lines.find(node);
        return found != m_lines.end() && found->second.probed;
    }
    // Bounded wait for the EOT with which the library answers the refusal.
    bool refusalWasAnswered(const std::string& node, std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_answered.wait_for(lock, limit, [&] { return m_lines[node].refusalAnswered; });
    }

private:
    struct Line {
        bool probed = false;
        bool refused = false;
        bool refusalAnswered = false;
    };

    void run() {
        std::vector<pollfd> watched{{m_stop, POLLIN, 0}};
        std::vector<std::string> names{""};
        for (const auto& entry : m_fds) {
            watched.push_back({entry.second, POLLIN, 0});
            names.push_back(entry.first);
        }
        while (poll(watched.data(), watched.size(), -1) >= 0 && watched[0].revents == 0) {
            for (std::size_t i = 1; i < watched.size(); ++i) {
                unsigned char buffer[256];
                ssize_t n =
                    (watched[i].revents & POLLIN) != 0 ? read(watched[i].fd, buffer, 256) : 0;
                if (n > 0)
                    refuse(names[i], watched[i].fd, buffer, static_cast<std::size_t>(n));
            }
        }
    }
    void refuse(const std::string& node, int fd, const unsigned char* got, std::size_t count) {
        const unsigned char eot = 0x04;
        std::lock_guard<std::mutex> lock(m_mutex);
        Line& line = m_lines.at(node);
        line.probed = true;
        if (line.refused && std::find(got, got + count, eot) != got + count) {
            line.refusalAnswered = true;
            m_answered.notify_all();
        }
        line.refused = true;
        (void)!write(fd, &eot, 1);
    }

    std::map<std::string, int> m_fds;
    std::mutex m_mutex;
    std::condition_variable m_answered;
    std::map<std::string, Line> m_lines;
    int m_stop;
    std::thread m_thread;
};

class MockedSystem : public ::testing::Test {
protected:
    void SetUp() override {
        if (!mocked::inMockedEnvironment())
            GTEST_SKIP() << "umockdev is not installed here: no mocked device tree";
        m_tree.reset(new DeviceTree());
        ASSERT_TRUE(m_tree->ready()) << "the mocked device tree could not be built";
        ASSERT_EQ(VELALib_InitializeVELA(), 0);
    }
    void TearDown() override {
        VELALib_CommClose();
        VELALib_UninitializeVELA();
        m_terminal.reset();
        m_foreign.reset();
    }

    // The emulated terminal answers on node; the other serial nodes and the
    // consoles behave as foreign devices.
    void placeTerminal(const char* node) {
        std::map<std::string, int> others;
        for (const char* other :
             {"/dev/ttyUSB0", "/dev/ttyS0", "/dev/tty0", "/dev/tty1", "/dev/tty"})
            if (node == nullptr || std::string(other) != node)
                others[other] = m_tree->controlFd(other);
        m_foreign.reset(new ForeignDevices(others));
        if (node != nullptr)
            startTerminal(node);
    }
    void startTerminal(const char* node) {
        m_terminal.reset(new velaemu::TerminalEmulator());
        ASSERT_TRUE(m_terminal->startOnDescriptor(m_tree->controlFd(node)));
    }

    // Starts a purchase that the terminal holds after one status message.
    void startHeldPurchase() {
        m_terminal->clearRecords();
        m_terminal->queueReply({velaemu::Step::status(velaemu::DefaultAnswers::statusMessage(1))});
        ASSERT_EQ(VELALib_Purchase(2500, 0, 0), 0);
        ASSERT_TRUE(m_terminal->waitForRequests(1, 10000));
        ASSERT_TRUE(m_terminal->waitIdle(10000));
        ASSERT_EQ(VELALib_LastResult(), 2);
    }
    void finishPurchase() {
        m_terminal->push({velaemu::Step::frame(velaemu::LeMessage().num(1, 2).num(14, 0))});
        EXPECT_EQ(waitForResult(std::chrono::seconds(10)), 0);
    }
    // The event ends the running purchase as a disconnection within a second.
    void expectEventEndsPurchase(const char* sysPath) {
        const Clock::time_point sent = Clock::now();
        m_tree->event(sysPath, "remove");
        EXPECT_EQ(waitForResult(std::chrono::seconds(1)), 1) << sysPath;
        EXPECT_LT(Clock::now() - sent, std::chrono::seconds(1));
        EXPECT_EQ(VELALib_LastErrorCode(), 3) << sysPath; // a connection failure
        EXPECT_EQ(VELALib_Ping(), -5) << "the unplugged port still reads as open";
    }

    std::unique_ptr<DeviceTree> m_tree;
    std::unique_ptr<velaemu::TerminalEmulator> m_terminal;
    std::unique_ptr<ForeignDevices> m_foreign;
};

// Another program holding node, as serial programs do: an exclusive lock on
// the open device.
class HeldByOtherProgram {
public:
    explicit HeldByOtherProgram(const char* node)
        : m_fd(node != nullptr ? open(node, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC) : -1) {}
    ~HeldByOtherProgram() {
        if (m_fd >= 0)
            close(m_fd);
    }
    bool holds() { return m_fd >= 0 && flock(m_fd, LOCK_EX | LOCK_NB) == 0; }

private:
    int m_fd;
};

// Where the terminal answers decides the outcome; which nodes were probed
// shows the list: the two serial lines in the device manager's order, never
// a virtual console or the bare /dev/tty, and never a line another program
// holds.
TEST_F(MockedSystem, AutomaticOpenProbesOnlySerialLines) {
    struct Case {
        const char* terminalOn;
        const char* heldByOther;
        int result;
        bool usbProbed, builtInProbed;
    };
    const Case cases[] = {
        {"/dev/ttyUSB0", nullptr, 0, false, false}, // the first listed answers: nothing else probed
        {"/dev/ttyS0", nullptr, 0, true, false},
        {nullptr, nullptr, -2, true, true},
        {"/dev/ttyS0", "/dev/ttyUSB0", 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.terminalOn != nullptr ? c.terminalOn : "no terminal");
        SCOPED_TRACE(c.heldByOther != nullptr ? c.heldByOther : "no line held");
        placeTerminal(c.terminalOn);
        HeldByOtherProgram other(c.heldByOther);
        ASSERT_TRUE(c.heldByOther == nullptr || other.holds());
        EXPECT_EQ(VELALib_CommOpenAuto(kBaud), c.result);
        if (c.result == 0) {
            startHeldPurchase();
            finishPurchase();
        }
        VELALib_CommClose();
        EXPECT_EQ(m_foreign->wasProbed("/dev/ttyUSB0"), c.usbProbed);
        EXPECT_EQ(m_foreign->wasProbed("/dev/ttyS0"), c.builtInProbed);
        // The next probe closes a refusing port at once: its EOT still goes out.
        for (const char* node : {"/dev/ttyUSB0", "/dev/ttyS0"}) {
            if (m_foreign->wasProbed(node)) {
                EXPECT_TRUE(m_foreign->refusalWasAnswered(node, std::chrono::seconds(5))) << node;
            }
        }
        for (const char* console : {"/dev/tty0", "/dev/tty1", "/dev/tty"})
            EXPECT_FALSE(m_foreign->wasProbed(console)) << console;
        m_terminal.reset();
        m_foreign.reset();
    }
}

// The adapter's USB device and its tty each end a waiting purchase; the
// removal of another USB device does not.
TEST_F(MockedSystem, RemovalOfTheAdapterEndsTheRunningPurchase) {
    placeTerminal("/dev/ttyUSB0");
    for (const char* removed : {mocked::kUsbAdapter, mocked::kAdapterTty}) {
        ASSERT_EQ(VELALib_CommOpen("/dev/ttyUSB0", kBaud), 0);
        startHeldPurchase();
        m_tree->event(mocked::kOtherUsb, "remove");
        m_tree->event(mocked::kBuiltInTty, "remove");
        finishPurchase();
        startHeldPurchase();
        expectEventEndsPurchase(removed);
        VELALib_CommClose();
        ASSERT_TRUE(m_terminal->waitIdle(10000));
    }
}

// Opened through a stable link, the port still belongs to its adapter; after
// a re-plug the same link leads to the new node.
TEST_F(MockedSystem, PortOpenedThroughALinkFollowsItsAdapter) {
    const std::string link = "serial/by-id/usb-Vela_Terminal_0001-if00-port0";
    ASSERT_TRUE(m_tree->link(link, "../../ttyUSB0"));
    placeTerminal("/dev/ttyUSB0");
    const std::string path = "/dev/" + link;
    ASSERT_EQ(VELALib_CommOpen(path.c_str(), kBaud), 0);
    startHeldPurchase();
    m_tree->event(mocked::kOtherUsb, "remove");
    finishPurchase();
    startHeldPurchase();
    expectEventEndsPurchase(mocked::kUsbAdapter);
    VELALib_CommClose();

    m_terminal.reset();
    ASSERT_TRUE(m_tree->replugAsTtyUsb1());
    ASSERT_TRUE(m_tree->link(link, "../../ttyUSB1"));
    startTerminal("/dev/ttyUSB1");
    ASSERT_EQ(VELALib_CommOpen(path.c_str(), kBaud), 0);
    startHeldPurchase();
    finishPurchase();
    startHeldPurchase();
    expectEventEndsPurchase(mocked::kReplugTty);
}

} // namespace

int main(int argc, char** argv) {
    mocked::reexecUnderUmockdev(argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
