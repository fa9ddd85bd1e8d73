// A machine without the device-manager library: the automatic open reports
// that it needs it, and a port opened by name works as before. Run through
// without_libudev.sh, which hides every copy of libudev from this process.
#include "LibraryDriver.h"
#include "TerminalEmulator.h"
#include "TestText.h"
#include "velaecr.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using velatest::readFile;

using velatest::waitForResult;

TEST(WithoutDeviceManager, AutomaticOpenFailsAndOpenByNameWorks) {
    void* probe = dlopen("libudev.so.1", RTLD_NOW | RTLD_LOCAL);
    ASSERT_EQ(probe, nullptr) << "libudev can still be loaded: the test runs on the wrong setup";

    velaemu::TerminalEmulator terminal;
    const std::string port = terminal.startPty();
    ASSERT_FALSE(port.empty());
    char log[] = "/tmp/velaecr-noudev-XXXXXX";
    int fd = mkstemp(log);
    ASSERT_NE(fd, -1);
    close(fd);

    ASSERT_EQ(VELALib_InitializeVELA(), 0);
    ASSERT_EQ(VELALib_useLogging(1, log), 0);
    EXPECT_EQ(VELALib_CommOpenAuto(115200), -3);
    EXPECT_NE(
        readFile(log).find("CommOpenAuto() doesn't support without libudev. Check if it installed"),
        std::string::npos);

    ASSERT_EQ(VELALib_CommOpen(port.c_str(), 115200), 0);
    ASSERT_EQ(VELALib_Purchase(1000, 0, 0), 0);
    EXPECT_EQ(waitForResult(), 0);
    EXPECT_EQ(VELALib_CommClose(), 0);
    EXPECT_EQ(VELALib_UninitializeVELA(), 0);
    std::remove(log);
}

} // namespace
