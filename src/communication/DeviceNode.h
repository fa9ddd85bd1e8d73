#pragma once

// Resolution of a serial port's path to the device node it names.

namespace Communication {

// Follows the symbolic links of the last path component (a stable name such
// as /dev/serial/by-id/usb-..., or a rule's /dev/ttyPOS) until it reaches a
// file that is not a link, folding "." and ".." lexically, and writes the
// result to out. A path that is not a link is copied unchanged. False when
// the result does not fit into size bytes or the links loop.
bool resolveDeviceNode(const char* path, char* out, unsigned int size);

} // namespace Communication
