// decode: a frame or a message body, as copied from a trace line, shown as
// named elements. Works offline.
#include "ByteText.h"
#include "Commands.h"
#include "Result.h"
#include "protocol/TagCatalogue.h"

#include <cstdio>
#include <string>
#include <vector>

namespace velaecr_cli {
namespace {

using Bytes = std::vector<unsigned char>;

// Hexadecimal digits of all words; "**" (a masked byte of the trace) becomes
// '*'. Text up to a ':' in a word ("sent 64 bytes:") is skipped.
bool parseHex(const std::vector<std::string>& words, Bytes& out) {
    std::string digits;
    // Starts at words[1], skipping the command word itself.
    for (std::size_t i = 1; i < words.size(); ++i) {
        std::string word = words[i];
        if (word.find(':') != std::string::npos) {
            digits.clear(); // everything so far was the line's prefix
            // Only the text after the word's last ':' is kept as digits.
            word = word.substr(word.rfind(':') + 1);
        }
        for (char c : word)
            if (c != ' ' && c != '\t')
                digits += c;
    }
    // No digits or an odd count fails; e.g. "02 00 0" gives five digits.
    if (digits.empty() || digits.size() % 2 != 0)
        return false;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        std::string pair = digits.substr(i, 2);
        if (pair == "**") {
            // A masked byte still counts as one byte, so lengths in the header stay aligned with
            // the body.
            out.push_back('*');
            continue;
        }
        if (pair.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return false;
        out.push_back(static_cast<unsigned char>(std::stoul(pair, nullptr, 16)));
    }
    return true;
}

unsigned number(const unsigned char* p, bool bigEndian) {
    if (bigEndian)
        return unsigned(p[0]) << 24 | unsigned(p[1]) << 16 | unsigned(p[2]) << 8 | unsigned(p[3]);
    return unsigned(p[0]) | unsigned(p[1]) << 8 | unsigned(p[2]) << 16 | unsigned(p[3]) << 24;
}

// True only when 8-byte headers plus their stated lengths use up the body exactly in the given
// byte order; an empty body never splits. Example: 00 00 00 01 00 00 00 01 AA splits big-endian as
// tag 1 with length 1, but little-endian the length reads 0x01000000 and the split fails.
bool splits(const Bytes& body, bool bigEndian) {
    std::size_t at = 0;
    while (at < body.size()) {
        if (body.size() - at < 8)
            return false;
        std::size_t length = number(&body[at + 4], bigEndian);
        if (length > body.size() - at - 8)
            return false;
        at += 8 + length;
    }
    return !body.empty();
}

// Unknown tags, and Number or Byte values that are not four bytes long, are shown as hex. A Byte
// keeps one byte: the last one big-endian, the first one little-endian.
Value valueOf(const STagInfo* info, const Bytes& value, bool bigEndian) {
    ETagKind kind = info != nullptr ? info->kind : ETagKind::Binary;
    if ((kind == ETagKind::Number || kind == ETagKind::Byte) && value.size() == 4) {
        unsigned n = number(value.data(), bigEndian);
        return Value::of(kind == ETagKind::Byte ? (bigEndian ? n & 0xFF : value[0]) : n);
    }
    if (kind == ETagKind::Text)
        return Value::of(velatext::utf8Of(std::string(value.begin(), value.end())));
    return Value::of(velatext::hexOf(value));
}

// Adds the frame's lead, length and checksum; returns the body.
Bytes unframe(const Bytes& data, Result& result) {
    // Input counts as framed only when the lead is 0x02 or 0x12 and the header length equals the
    // byte count between header and checksum. Example: 02 00 01 AA AA has length 1 = 5 - 4.
    // Anything else is taken whole as a body.
    bool framed = data.size() >= 4 && (data[0] == 0x02 || data[0] == 0x12) &&
                  data.size() - 4 == (std::size_t(data[1]) << 8 | data[2]);
    if (!framed)
        return data;
    Bytes body(data.begin() + 3, data.end() - 1);
    unsigned char sum = 0;
    for (unsigned char b : body)
        sum ^= b;
    result.fields.emplace_back("frame", Value::of(data[0] == 0x02 ? "data" : "status"));
    result.fields.emplace_back("length", Value::of(static_cast<long long>(body.size())));
    // The checksum is XOR over the body only, not over the lead or length bytes.
    result.fields.emplace_back("checksum", Value::of(sum == data.back() ? "good" : "bad"));
    return body;
}

} // namespace

int decodeCommand(const Options& options) {
    Bytes data;
    if (!parseHex(options.words, data)) {
        usageError("decode needs hexadecimal bytes, e.g. 02 00 0C ...");
        return kExitUsage;
    }
    Result result;
    result.command = "decode";
    Bytes body = unframe(data, result);
    // Big-endian is tried first, so a body that splits both ways is read as big-endian.
    bool bigEndian = splits(body, true);
    if (!bigEndian && !splits(body, false)) {
        result.outcome = "failed";
        result.description = "the bytes do not split into elements";
        report(options, result, kExitFailed);
        return kExitFailed;
    }
    result.outcome = "decoded";
    result.fields.emplace_back("byte_order",
                               Value::of(bigEndian ? "big-endian (to the terminal)"
                                                   : "little-endian (from the terminal)"));
    // This loop repeats the walk that splits already accepted, so every header and value read here
    // lies within the body.
    for (std::size_t at = 0; at < body.size();) {
        unsigned tag = number(&body[at], bigEndian);
        std::size_t length = number(&body[at + 4], bigEndian);
        Bytes value(body.begin() + at + 8, body.begin() + at + 8 + length);
        const STagInfo* info = findTagInfo(tag);
        std::string name =
            (info != nullptr ? info->name : "Tag") + std::string("(") + std::to_string(tag) + ")";
        result.fields.emplace_back(name, valueOf(info, value, bigEndian));
        at += 8 + length;
    }
    report(options, result, kExitOk);
    return kExitOk;
}

} // namespace velaecr_cli
