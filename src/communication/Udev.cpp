/*
 * Loads libudev at run time and fills the udevlib function pointers, which the serial transport's
 * device discovery and removal monitor call through. loadUdevLibrary tries each library name in
 * order and binds all 21 required symbols. It sets CSerialRS232::m_isUdevLoaded only when every
 * one resolves; a missing library leaves the flag false but still returns COMM_OK. The monitor's
 * unref is looked up apart from the others and may be absent. isRemovalOfPort and hasParentDevice
 * are pure string tests on device paths.
 */
#include "communication/Udev.h"

#include "communication/SerialRS232.h"

#include <cstring>
#include <dlfcn.h>

namespace Communication {
namespace udevlib {
// Each pointer stays null until loadUdevLibrary resolves it, so calls through them depend on
// m_isUdevLoaded being true.
struct udev* (*udev_new)(void) = nullptr;
struct udev* (*udev_ref)(struct udev*) = nullptr;
struct udev* (*udev_unref)(struct udev*) = nullptr;
struct udev_enumerate* (*udev_enumerate_new)(struct udev*) = nullptr;
struct udev_enumerate* (*udev_enumerate_ref)(struct udev_enumerate*) = nullptr;
struct udev_enumerate* (*udev_enumerate_unref)(struct udev_enumerate*) = nullptr;
int (*udev_enumerate_add_match_subsystem)(struct udev_enumerate*, const char*) = nullptr;
int (*udev_enumerate_scan_devices)(struct udev_enumerate*) = nullptr;
struct udev_list_entry* (*udev_enumerate_get_list_entry)(struct udev_enumerate*) = nullptr;
struct udev_list_entry* (*udev_list_entry_get_next)(struct udev_list_entry*) = nullptr;
const char* (*udev_list_entry_get_name)(struct udev_list_entry*) = nullptr;
struct udev_device* (*udev_device_new_from_syspath)(struct udev*, const char*) = nullptr;
struct udev_device* (*udev_device_unref)(struct udev_device*) = nullptr;
const char* (*udev_device_get_syspath)(struct udev_device*) = nullptr;
const char* (*udev_device_get_devnode)(struct udev_device*) = nullptr;
const char* (*udev_device_get_action)(struct udev_device*) = nullptr;
int (*udev_monitor_filter_add_match_subsystem_devtype)(struct udev_monitor*, const char*,
                                                       const char*) = nullptr;
int (*udev_monitor_enable_receiving)(struct udev_monitor*) = nullptr;
int (*udev_monitor_get_fd)(struct udev_monitor*) = nullptr;
struct udev_monitor* (*udev_monitor_new_from_netlink)(struct udev*, const char*) = nullptr;
struct udev_device* (*udev_monitor_receive_device)(struct udev_monitor*) = nullptr;
} // namespace udevlib

namespace {

// Stock systems ship only the versioned name; the plain name comes with the
// development files.
const char* const kUdevLibraryNames[] = {"libudev.so.1", "libudev.so"};

// The monitor's destructor is not among the 21 pointers; it is held
// here so that each monitor thread gives its netlink socket back.
struct udev_monitor* (*monitorUnref)(struct udev_monitor*) = nullptr;

// Pairs a symbol name with the address of the pointer to fill, so that one loop resolves pointers
// of differing types.
struct Binding {
    const char* name;
    void** target;
};

// The function type is deduced from the pointer, so each entry names its pointer only once.
template <class F> Binding bind(const char* name, F*& pointer) {
    return Binding{name, reinterpret_cast<void**>(&pointer)};
}

// RTLD_LOCAL keeps libudev's names out of the global scope for libraries
// loaded later; the pointers are the library's own, so nothing else can bind
// to them. No RTLD_DEEPBIND: it would make libudev bypass interposers of the
// C library (and sanitizer runtimes refuse it).
const int kOpenFlags = RTLD_NOW | RTLD_LOCAL;

int resolveAll(void* library) {
    using namespace udevlib;
    const Binding bindings[] = {
        bind("udev_new", udev_new),
        bind("udev_ref", udev_ref),
        bind("udev_unref", udev_unref),
        bind("udev_enumerate_new", udev_enumerate_new),
        bind("udev_enumerate_ref", udev_enumerate_ref),
        bind("udev_enumerate_unref", udev_enumerate_unref),
        bind("udev_enumerate_add_match_subsystem", udev_enumerate_add_match_subsystem),
        bind("udev_enumerate_scan_devices", udev_enumerate_scan_devices),
        bind("udev_enumerate_get_list_entry", udev_enumerate_get_list_entry),
        bind("udev_list_entry_get_next", udev_list_entry_get_next),
        bind("udev_list_entry_get_name", udev_list_entry_get_name),
        bind("udev_device_new_from_syspath", udev_device_new_from_syspath),
        bind("udev_device_unref", udev_device_unref),
        bind("udev_device_get_syspath", udev_device_get_syspath),
        bind("udev_device_get_devnode", udev_device_get_devnode),
        bind("udev_device_get_action", udev_device_get_action),
        bind("udev_monitor_filter_add_match_subsystem_devtype",
             udev_monitor_filter_add_match_subsystem_devtype),
        bind("udev_monitor_enable_receiving", udev_monitor_enable_receiving),
        bind("udev_monitor_get_fd", udev_monitor_get_fd),
        bind("udev_monitor_new_from_netlink", udev_monitor_new_from_netlink),
        bind("udev_monitor_receive_device", udev_monitor_receive_device),
    };
    // Clears any pending dlerror text, so that an error read after a failing dlsym belongs to this
    // lookup.
    dlerror();
    for (const Binding& binding : bindings) {
        *binding.target = dlsym(library, binding.name);
        // The first missing symbol stops the loop; pointers bound before it keep their values, but
        // the caller leaves m_isUdevLoaded false.
        if (*binding.target == nullptr)
            return COMM_UDEVSYMBOL;
    }
    *reinterpret_cast<void**>(&monitorUnref) = dlsym(library, "udev_monitor_unref");
    return COMM_OK;
}

// Returns the first name that opens, so the versioned name wins when both are installed; nullptr
// when none opens.
void* openFirst(const char* const* names, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (void* library = dlopen(names[i], kOpenFlags))
            return library;
    }
    return nullptr;
}

} // namespace

int loadUdevLibrary(const char* const* names, std::size_t count) {
    // Cleared first so that a failed reload does not leave the flag true from an earlier load.
    CSerialRS232::m_isUdevLoaded = false;
    // The handle is never closed: transports of any engine may use the
    // pointers for the rest of the process's life.
    void* library = openFirst(names, count);
    // No library is not an error: the result is COMM_OK, and only the false flag tells this case
    // apart.
    if (library == nullptr)
        return COMM_OK;
    int rc = resolveAll(library);
    CSerialRS232::m_isUdevLoaded = rc == COMM_OK;
    return rc;
}

void releaseUdevMonitor(struct udev_monitor* monitor) {
    if (monitor != nullptr && monitorUnref != nullptr)
        monitorUnref(monitor);
}

// Matches either the device node itself or any ancestor in the sys path. Example: an event path of
// /sys/devices/pci0/usb1/1-2 matches the port path /sys/devices/pci0/usb1/1-2/1-2:1.0/ttyUSB0,
// since the next character is '/'. It does not match /sys/devices/pci0/usb1/1-20/..., where the
// next character is '0'.
bool isRemovalOfPort(const char* action, const char* eventNode, const char* eventSysPath,
                     const char* portPath, const char* portSysPath) {
    if (action == nullptr || std::strcmp(action, "remove") != 0 || portPath == nullptr)
        return false;
    if (eventNode != nullptr && std::strcmp(eventNode, portPath) == 0)
        return true;
    // An empty event sys path would be a prefix of every port path, so it is rejected.
    if (eventSysPath == nullptr || portSysPath == nullptr || *eventSysPath == '\0')
        return false;
    std::size_t length = std::strlen(eventSysPath);
    if (std::strncmp(portSysPath, eventSysPath, length) != 0)
        return false;
    char next = portSysPath[length];
    return next == '\0' || next == '/';
}

// A sys path under /sys/devices/virtual/ counts as having no parent device, and a null path
// returns false.
bool hasParentDevice(const char* sysPath) {
    static const char kVirtual[] = "/sys/devices/virtual/";
    return sysPath != nullptr && std::strncmp(sysPath, kVirtual, sizeof kVirtual - 1) != 0;
}

bool CSerialRS232::m_isUdevLoaded = false;
void* CSerialRS232::m_gpUdevLib = nullptr;

int CSerialRS232::loadUdev() {
    return loadUdevLibrary(kUdevLibraryNames,
                           sizeof kUdevLibraryNames / sizeof kUdevLibraryNames[0]);
}

int CSerialRS232::unloadUdev() {
    if (m_gpUdevLib == nullptr)
        return COMM_OK;
    return dlclose(m_gpUdevLib) == 0 ? COMM_OK : COMM_ERROR;
}

// These free functions forward to CSerialRS232's static members, so the device manager can be
// reached without naming the class.
int loadDeviceManager() {
    return CSerialRS232::loadUdev();
}

int unloadDeviceManager() {
    return CSerialRS232::unloadUdev();
}

bool isDeviceManagerLoaded() {
    return CSerialRS232::m_isUdevLoaded;
}

// enumerate is always called with false as its second argument.
int enumerateSerialDevices(std::vector<char*>& devices) {
    return CSerialRS232::enumerate(devices, false);
}

} // namespace Communication
