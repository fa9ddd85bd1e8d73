#pragma once

// Resolution of a serial port's path to the device node it names.

#include <string>
#include <vector>

namespace Communication {

// The path, then each path that its chain of symbolic links leads to (a
// stable name such as /dev/serial/by-id/usb-..., or a rule's /dev/ttyPOS,
// leads to the device node), "." and ".." folded lexically. Ends at a path
// that is not a link, or after 40 links.
std::vector<std::string> linkChain(const char* path);

} // namespace Communication
