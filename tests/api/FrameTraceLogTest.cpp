// The frame trace of log level 3 in a real process through the C interface:
// a card-reading answer carrying a full card number, track data and a card
// holder reaches the caller whole but the log file only masked.
#include "LibraryDriver.h"
#include "TerminalEmulator.h"
#include "TestText.h"
#include "velaecr.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using velatest::hexOf;
using velatest::readFile;

using velatest::waitForResult;

const std::string kPan = "4111111111111111";
const std::string kHolder = "IVANENKO/PETRO";
const std::string kTrack = "4111111111111111=28071010000000000000";
const std::string kCipher = "9F2608A1B2C3D4E5F6A7";

TEST(FrameTraceLog, CardDataReachesTheCallerButNotTheLog) {
    char directory[] = "/tmp/velaecr-trace-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::string log = std::string(directory) + "/trace.log";

    velaemu::TerminalEmulator terminal;
    std::uint16_t port = terminal.startTcp();
    ASSERT_NE(port, 0);
    ASSERT_EQ(VELALib_InitializeVELA(), 0);
    ASSERT_EQ(VELALib_useLogging('3', log.c_str()), 0);
    ASSERT_EQ(VELALib_CommOpenTCP("127.0.0.1", std::to_string(port).c_str()), 0);

    terminal.queueReply({velaemu::Step::frame(velaemu::LeMessage()
                                                  .num(1, 10)
                                                  .num(14, 0)
                                                  .text(15, "card 5555555555554444 read")
                                                  .text(4, kPan)
                                                  .text(23, kHolder)
                                                  .num(24, 28)
                                                  .num(25, 7)
                                                  .text(29, kCipher)
                                                  .text(58, kTrack))});
    ASSERT_EQ(VELALib_ReadCard(), 0);
    ASSERT_EQ(waitForResult(), 0);
    char pan[257] = {0};
    ASSERT_EQ(VELALib_PAN(pan), 0);
    EXPECT_EQ(std::string(pan), kPan); // the caller gets the number whole
    VELALib_CommClose();
    VELALib_UninitializeVELA();

    const std::string text = readFile(log);
    // The answer was traced, with the first six digits of the number in clear.
    EXPECT_NE(text.find("received "), std::string::npos);
    EXPECT_NE(text.find(hexOf("411111") + " ** ** ** ** ** ** " + hexOf("1111")), std::string::npos)
        << text;
    // No run of more than ten of the number's digits, as text or as bytes.
    for (std::size_t at = 0; at + 11 <= kPan.size(); ++at) {
        EXPECT_EQ(text.find(kPan.substr(at, 11)), std::string::npos) << text;
        EXPECT_EQ(text.find(hexOf(kPan.substr(at, 11))), std::string::npos) << text;
    }
    for (const std::string& secret : {kHolder, kTrack, kCipher, std::string("5555555555554444")}) {
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
        EXPECT_EQ(text.find(hexOf(secret.substr(0, 7))), std::string::npos) << secret;
    }
    EXPECT_EQ(std::system(("rm -rf '" + std::string(directory) + "'").c_str()), 0);
}

} // namespace
