#pragma once

#include <string>

// Trace hook written beside some log lines. It deliberately writes nothing:
// the library never prints on its own.
// Kept so that a diagnostic build can route these lines in one place.
class CTrace {
public:
    virtual ~CTrace() {}
    static void Write(const std::string&) {}
};
