#pragma once

// A mocked device tree for tests that drive the library through its C
// interface: umockdev fakes /sys, /dev and the device manager's events for
// this process, and every emulated tty is a pseudo-terminal whose
// controlling end the test holds.
//
// The program re-runs itself under umockdev-wrapper (see reexecUnderUmockdev)
// so that every test process sees the mocked tree.

#include <string>
#include <vector>

typedef struct _UMockdevTestbed UMockdevTestbed;

namespace mocked {

// System paths of the tree below.
extern const char kUsbAdapter[];    // the usb_device that carries ttyUSB0
extern const char kAdapterTty[];    // ttyUSB0's tty device
extern const char kOtherUsb[];      // an unrelated usb_device (a scanner)
extern const char kBuiltInTty[];    // ttyS0
extern const char kReplugAdapter[]; // the usb_device that carries ttyUSB1
extern const char kReplugTty[];     // ttyUSB1's tty device

// Runs argv again under umockdev-wrapper when this process is not in a
// mocked environment yet. Returns only when it cannot (no umockdev here).
void reexecUnderUmockdev(char** argv);

// Whether the process runs with umockdev's preload library.
bool inMockedEnvironment();

class DeviceTree {
public:
    // ttyS0 built in; ttyUSB0 on a USB adapter; a second USB device; the
    // virtual consoles tty0 and tty1 and the bare /dev/tty.
    DeviceTree();
    ~DeviceTree();
    DeviceTree(const DeviceTree&) = delete;
    DeviceTree& operator=(const DeviceTree&) = delete;

    bool ready() const { return m_ready; }
    // The controlling end of an emulated node ("/dev/ttyUSB0"), -1 if none.
    int controlFd(const char* node);
    // Sends a device-manager event for a system path ("/sys/devices/...").
    void event(const char* sysPath, const char* action);
    // Creates the link /dev/<link> pointing at <target> (relative allowed).
    bool link(const std::string& link, const std::string& target);
    // Unplugs the adapter (event and device gone) and plugs a new adapter
    // whose tty is ttyUSB1.
    bool replugAsTtyUsb1();

private:
    UMockdevTestbed* m_testbed;
    bool m_ready;
    std::vector<int> m_slaves; // keep every pty usable while the library reopens
};

} // namespace mocked
