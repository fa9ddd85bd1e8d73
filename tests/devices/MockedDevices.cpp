/*
 * Builds a fake device tree with umockdev and lets tests change it while they run.
 * reexecUnderUmockdev must come first: it replaces the process with umockdev-wrapper running the
 * same arguments. A DeviceTree only builds its testbed when inMockedEnvironment finds the preload
 * library. The constructor loads kTree and opens every emulated node, keeping the descriptors in
 * m_slaves for the object's lifetime. event, link and replugAsTtyUsb1 then act on that same
 * testbed, and the destructor closes the descriptors before releasing it.
 */
#include "MockedDevices.h"

#include <umockdev.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace mocked {

// Each constant is a P: path of kTree or kReplugged with "/sys" in front, since the descriptions
// themselves omit that prefix.
const char kUsbAdapter[] = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-1";
const char kAdapterTty[] =
    "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/ttyUSB0/tty/ttyUSB0";
const char kOtherUsb[] = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2";
const char kBuiltInTty[] = "/sys/devices/pnp0/00:05/tty/ttyS0";
const char kReplugAdapter[] = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-3";
const char kReplugTty[] =
    "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.0/ttyUSB1/tty/ttyUSB1";

namespace {

// Tty devices are listed after the devices they hang below, in an order
// that differs from the device manager's (sorted) order.
const char kTree[] = R"(P: /devices/pci0000:00/0000:00:14.0/usb1/1-1
E: SUBSYSTEM=usb
E: DEVTYPE=usb_device

P: /devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0
E: SUBSYSTEM=usb
E: DEVTYPE=usb_interface

P: /devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/ttyUSB0
E: SUBSYSTEM=usb-serial

P: /devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/ttyUSB0/tty/ttyUSB0
N: ttyUSB0
E: DEVNAME=/dev/ttyUSB0
E: SUBSYSTEM=tty

P: /devices/pci0000:00/0000:00:14.0/usb1/1-2
E: SUBSYSTEM=usb
E: DEVTYPE=usb_device

P: /devices/virtual/tty/tty0
N: tty0
E: DEVNAME=/dev/tty0
E: SUBSYSTEM=tty

P: /devices/virtual/tty/tty1
N: tty1
E: DEVNAME=/dev/tty1
E: SUBSYSTEM=tty

P: /devices/virtual/tty/tty
N: tty
E: DEVNAME=/dev/tty
E: SUBSYSTEM=tty

P: /devices/pnp0/00:05/tty/ttyS0
N: ttyS0
E: DEVNAME=/dev/ttyS0
E: SUBSYSTEM=tty
)";

// Added only by replugAsTtyUsb1, after the 1-1 adapter is gone. It mirrors kTree's adapter chain
// under 1-3, with ttyUSB1 in place of ttyUSB0.
const char kReplugged[] = R"(P: /devices/pci0000:00/0000:00:14.0/usb1/1-3
E: SUBSYSTEM=usb
E: DEVTYPE=usb_device

P: /devices/pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.0
E: SUBSYSTEM=usb
E: DEVTYPE=usb_interface

P: /devices/pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.0/ttyUSB1
E: SUBSYSTEM=usb-serial

P: /devices/pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.0/ttyUSB1/tty/ttyUSB1
N: ttyUSB1
E: DEVNAME=/dev/ttyUSB1
E: SUBSYSTEM=tty
)";

// One entry for each DEVNAME in kTree. The constructor is ready only when all five can be opened
// and have a controlling end.
const char* const kEmulatedNodes[] = {"/dev/ttyUSB0", "/dev/ttyS0", "/dev/tty0", "/dev/tty1",
                                      "/dev/tty"};

// On failure it prints the GError message, or "?" when none was set, and frees the error. It
// returns false, which callers turn into "not ready" or a failed replug.
bool addDevices(UMockdevTestbed* testbed, const char* description) {
    GError* error = nullptr;
    if (umockdev_testbed_add_from_string(testbed, description, &error))
        return true;
    std::fprintf(stderr, "umockdev: %s\n", error != nullptr ? error->message : "?");
    g_clear_error(&error);
    return false;
}

} // namespace

// Under AddressSanitizer, umockdev's preload library comes before the
// sanitizer runtime, which ASan refuses unless told that the order is meant.
void reexecUnderUmockdev(char** argv) {
    // The variable is inherited by the process execvp starts. A re-run in which the preload still
    // did not load returns here instead of executing the wrapper again.
    if (inMockedEnvironment() || std::getenv("VELA_UMOCKDEV_TRIED") != nullptr)
        return;
    setenv("VELA_UMOCKDEV_TRIED", "1", 1); // never loop when the preload does not take
    std::string asan = "verify_asan_link_order=0";
    // An existing setting is kept and extended: "detect_leaks=0" becomes
    // "detect_leaks=0:verify_asan_link_order=0".
    if (const char* given = std::getenv("ASAN_OPTIONS"))
        asan = std::string(given) + ":" + asan;
    setenv("ASAN_OPTIONS", asan.c_str(), 1);
    int count = 0;
    while (argv[count] != nullptr)
        ++count;
    // The new argv is {"umockdev-wrapper", argv[0], ..., argv[count-1], nullptr}. For example,
    // "./tests --gtest_filter=X" becomes "umockdev-wrapper ./tests --gtest_filter=X", found
    // through PATH.
    std::vector<char*> args;
    args.push_back(const_cast<char*>("umockdev-wrapper"));
    for (int i = 0; i < count; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // execvp returns only when it failed, so the caller goes on outside the mocked environment.
    std::fprintf(stderr, "umockdev-wrapper cannot be run (%s)\n", std::strerror(errno));
}

// The preload library is what redirects /sys and /dev for this process.
bool inMockedEnvironment() {
    // RTLD_NOLOAD loads nothing. The result is non-null only when the library is already mapped
    // into this process.
    return dlopen("libumockdev-preload.so.0", RTLD_NOW | RTLD_NOLOAD) != nullptr;
}

// Outside umockdev, m_testbed stays null and m_ready false, so controlFd answers -1 for every
// node.
DeviceTree::DeviceTree() : m_testbed(nullptr), m_ready(false) {
    if (!inMockedEnvironment())
        return;
    m_testbed = umockdev_testbed_new();
    m_ready = addDevices(m_testbed, kTree);
    for (const char* node : kEmulatedNodes) {
        // After the first failure no further node is opened (-1), so m_slaves holds only
        // descriptors that succeeded. O_NONBLOCK keeps open from waiting, and O_NOCTTY keeps the
        // tty from becoming this process's controlling terminal.
        int slave = m_ready ? open(node, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK) : -1;
        m_ready = m_ready && slave >= 0 && controlFd(node) >= 0;
        if (slave >= 0)
            m_slaves.push_back(slave);
    }
}

// The opened ends are closed before the testbed that provides them is released.
DeviceTree::~DeviceTree() {
    for (int fd : m_slaves)
        close(fd);
    if (m_testbed != nullptr)
        g_object_unref(m_testbed);
}

int DeviceTree::controlFd(const char* node) {
    return m_testbed != nullptr ? umockdev_testbed_get_dev_fd(m_testbed, node) : -1;
}

void DeviceTree::event(const char* sysPath, const char* action) {
    umockdev_testbed_uevent(m_testbed, sysPath, action);
}

// The path is root + "/dev/" + link. The loop creates every directory up to the last slash,
// starting after the leading one. For link "serial/by-id/a" it creates the directories down to
// .../dev/serial/by-id. mkdir errors for directories that already exist are ignored.
bool DeviceTree::link(const std::string& link, const std::string& target) {
    gchar* root = umockdev_testbed_get_root_dir(m_testbed);
    std::string path = std::string(root) + "/dev/" + link;
    g_free(root);
    for (std::string::size_type slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0755);
    // Removing an earlier link first lets symlink succeed when the same name is linked again,
    // instead of failing because the name exists.
    unlink(path.c_str());
    return symlink(target.c_str(), path.c_str()) == 0;
}

bool DeviceTree::replugAsTtyUsb1() {
    // Remove events go out while both devices are still in the testbed, the tty before the
    // usb_device that carries it.
    event(kAdapterTty, "remove");
    event(kUsbAdapter, "remove");
    umockdev_testbed_remove_device(m_testbed, kAdapterTty);
    umockdev_testbed_remove_device(m_testbed, kUsbAdapter);
    if (!addDevices(m_testbed, kReplugged))
        return false;
    // The new tty is opened before any add event, and kept in m_slaves, so it is already usable
    // when listeners react.
    int slave = open("/dev/ttyUSB1", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (slave < 0)
        return false;
    m_slaves.push_back(slave);
    // Add events go out in the opposite order to removal: the adapter first, then its tty.
    event(kReplugAdapter, "add");
    event(kReplugTty, "add");
    return controlFd("/dev/ttyUSB1") >= 0;
}

} // namespace mocked
