#pragma once

// The last-result state of a class-interface instance, read as a host reads
// it; 99 when the accessor did not write a value.
#include "velaecr_client.h"

namespace velatest {

inline unsigned char lastResult(CVELAClient& client) {
    unsigned char value = 99;
    client.get_LastResult(value);
    return value;
}

inline unsigned char errorKind(CVELAClient& client) {
    unsigned char value = 99;
    client.get_LastErrorCode(value);
    return value;
}

} // namespace velatest
