/* A cash-register program that uses the device manager (libudev) or libusb
 * itself, next to the payment library: each must keep calling its own code.
 * Exits non-zero when a call gives an unexpected result; a crash is a
 * failure too. */
#include "velaecr.h"

#include <stdio.h>

#ifdef HOST_USES_LIBUSB
#include <libusb.h>

static int useOwnLibrary(void) {
    libusb_context* context = NULL;
    libusb_device** devices = NULL;
    if (libusb_init(&context) != 0) {
        fprintf(stderr, "libusb_init failed\n");
        return 1;
    }
    ssize_t count = libusb_get_device_list(context, &devices);
    if (count >= 0)
        libusb_free_device_list(devices, 1);
    libusb_exit(context);
    return 0;
}
#else
#include <libudev.h>

static int useOwnLibrary(void) {
    struct udev* context = udev_new();
    if (context == NULL) {
        fprintf(stderr, "udev_new failed\n");
        return 1;
    }
    struct udev_enumerate* scan = udev_enumerate_new(context);
    udev_enumerate_add_match_subsystem(scan, "tty");
    udev_enumerate_scan_devices(scan);
    struct udev_list_entry* entry = udev_enumerate_get_list_entry(scan);
    for (; entry != NULL; entry = udev_list_entry_get_next(entry)) {
        struct udev_device* device =
            udev_device_new_from_syspath(context, udev_list_entry_get_name(entry));
        if (device != NULL)
            udev_device_unref(device);
    }
    udev_enumerate_unref(scan);
    udev_unref(context);
    return 0;
}
#endif

int main(void) {
    int failures = useOwnLibrary();
    if (VELALib_InitializeVELA() != 0) {
        fprintf(stderr, "InitializeVELA failed\n");
        return 1;
    }
    /* No terminal is attached: no serial line (-3) or none that answers (-2). */
    int opened = VELALib_CommOpenAuto(115200);
    printf("CommOpenAuto: %d\n", opened);
    if (opened != -2 && opened != -3) {
        fprintf(stderr, "CommOpenAuto gave %d\n", opened);
        ++failures;
    }
    VELALib_CommClose();
    VELALib_UninitializeVELA();
    failures += useOwnLibrary(); /* and once more after the library was used */
    return failures == 0 ? 0 : 1;
}
