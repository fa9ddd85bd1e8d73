#pragma once

// Small text helpers the tests share: field values as the terminal encodes
// them, CP1251 and UTF-8 conversions for expected texts, and a file read
// whole.
#include <fstream>
#include <iconv.h>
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

// text converted between two encodings; what cannot be converted ends it.
inline std::string recode(const std::string& text, const char* from, const char* to) {
    iconv_t cd = iconv_open(to, from);
    std::string out(text.size() * 3, '\0'); // a CP1251 byte takes at most three in UTF-8
    char* in = const_cast<char*>(text.data());
    char* dst = &out[0];
    std::size_t inLeft = text.size(), outLeft = out.size();
    iconv(cd, &in, &inLeft, &dst, &outLeft);
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

inline std::string toCp1251(const std::string& utf8) {
    return recode(utf8, "UTF-8", "CP1251");
}

inline std::string utf8Of(const std::string& cp1251) {
    return recode(cp1251, "CP1251", "UTF-8");
}

// The whole content of the file at path; empty when it cannot be read.
inline std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace velatest
