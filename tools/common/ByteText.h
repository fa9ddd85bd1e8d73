#pragma once

// Bytes as hexadecimal text, and text between the terminal's code page
// (CP1251) and UTF-8: the one copy that the command-line tools, the emulated
// terminal and the tests share.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <iconv.h>
#include <string>
#include <vector>

namespace velatext {

// Upper-case hexadecimal pairs separated by single spaces: "02 00 0C".
inline std::string hexOf(const unsigned char* data, std::size_t size) {
    std::string text;
    char pair[4];
    for (std::size_t i = 0; i < size; ++i) {
        std::snprintf(pair, sizeof pair, i == 0 ? "%02X" : " %02X", data[i]);
        text += pair;
    }
    return text;
}

inline std::string hexOf(const std::vector<std::uint8_t>& bytes) {
    return hexOf(bytes.data(), bytes.size());
}

inline std::string hexOf(const std::string& bytes) {
    return hexOf(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// text converted from one encoding to another. A byte that cannot be
// converted ends the conversion, or, with a substitute, becomes the
// substitute and the conversion goes on. Without a converter for the pair
// the text comes back as it is.
inline std::string recode(const std::string& text, const char* from, const char* to,
                          char substitute = '\0') {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return text;
    std::string out;
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    while (inLeft > 0) {
        char chunk[256];
        char* dst = chunk;
        std::size_t room = sizeof chunk;
        std::size_t done = iconv(cd, &in, &inLeft, &dst, &room);
        int error = errno;
        out.append(chunk, static_cast<std::size_t>(dst - chunk));
        if (done != static_cast<std::size_t>(-1) || error == E2BIG)
            continue;
        if (substitute == '\0')
            break;
        out += substitute;
        ++in;
        --inLeft;
    }
    iconv_close(cd);
    return out;
}

inline std::string toCp1251(const std::string& utf8) {
    return recode(utf8, "UTF-8", "CP1251");
}

inline std::string utf8Of(const std::string& cp1251) {
    return recode(cp1251, "CP1251", "UTF-8");
}

} // namespace velatext
