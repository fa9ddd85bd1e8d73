#pragma once

// Small text helpers the tests share: field values as the terminal encodes
// them, CP1251 and UTF-8 conversions for expected texts (from the tools'
// shared ByteText.h), and a file read whole.
#include "ByteText.h"

#include <fstream>
#include <sstream>
#include <string>

namespace velatest {

// value as four little-endian bytes, as a number field arrives in a message.
inline std::string le(unsigned value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
    return bytes;
}

// Texts between CP1251 and UTF-8 for expected values, and bytes as
// hexadecimal text for messages.
using velatext::hexOf;
using velatext::recode;
using velatext::toCp1251;
using velatext::utf8Of;

// The whole content of the file at path; empty when it cannot be read.
inline std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace velatest
