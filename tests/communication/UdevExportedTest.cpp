// This program exports its symbols to every library loaded later, libudev
// included; the device-manager pointers must stay the program's own.
#include "communication/SerialRS232.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <vector>

using namespace Communication;

namespace {

// libudev calls some of its own functions through their public names; those
// calls must reach libudev, whatever the host exports.
TEST(UdevExported, LibudevCallsItselfNotTheExportedPointers) {
    ASSERT_EQ(COMM_OK, CSerialRS232::loadUdev());
    if (!CSerialRS232::m_isUdevLoaded)
        GTEST_SKIP() << "libudev is not installed here";
    std::vector<char*> devices;
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(COMM_OK, CSerialRS232::enumerate(devices, false));
        for (char* device : devices)
            delete[] device;
    }
    devices.clear();
}

} // namespace
