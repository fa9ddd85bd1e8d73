// The trace line of a frame: its shape, and which bytes carry card data and
// are masked, in requests (big-endian) and answers (little-endian), framed or
// as a bare body.
#include "diagnostics/FrameTrace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
using vela::ETraceDirection;

void put32(Bytes& out, unsigned value, bool bigEndian) {
    for (int i = 0; i < 4; ++i) {
        int shift = bigEndian ? 24 - 8 * i : 8 * i;
        out.push_back(static_cast<unsigned char>(value >> shift));
    }
}

Bytes element(unsigned tag, const std::string& value, bool bigEndian) {
    Bytes out;
    put32(out, tag, bigEndian);
    put32(out, static_cast<unsigned>(value.size()), bigEndian);
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

Bytes frameOf(const Bytes& body, unsigned char lead = 0x02) {
    Bytes frame(body.size() + 4);
    frame[0] = lead;
    frame[1] = static_cast<unsigned char>(body.size() >> 8);
    frame[2] = static_cast<unsigned char>(body.size());
    unsigned char sum = 0;
    for (std::size_t i = 0; i < body.size(); ++i) {
        frame[3 + i] = body[i];
        sum ^= body[i];
    }
    frame.back() = sum;
    return frame;
}

// The bytes of `data` left in clear by the trace, as text ('.' for masked).
std::string clearText(const Bytes& data) {
    std::vector<bool> mask = vela::cardDataMask(data.data(), data.size());
    std::string text;
    for (std::size_t i = 0; i < data.size(); ++i)
        text += mask[i] ? '.' : static_cast<char>(data[i]);
    return text;
}

std::string valueAfterHeader(const std::string& clear, std::size_t offset, std::size_t size) {
    return clear.substr(offset + 8, size);
}

TEST(FrameTrace, LineShowsDirectionLengthAndBytes) {
    Bytes ack{0x06};
    EXPECT_EQ(vela::traceLine(ETraceDirection::Received, ack.data(), 1), "received 1 byte: 06");
    Bytes frame = frameOf(element(1, "\x01", true));
    EXPECT_EQ(vela::traceLine(ETraceDirection::Sent, frame.data(), frame.size()),
              "sent 13 bytes: 02 00 09 00 00 00 01 00 00 00 01 01 01");
}

TEST(FrameTrace, CardDataElementsAreMaskedInBothByteOrders) {
    struct Case {
        unsigned tag;
        std::string value;
        std::string clear; // what stays readable of the value
    };
    const std::vector<Case> cases = {
        {4, "4111111111111111", "411111......1111"}, // card number: first six, last four
        {4, "516875******1234", "516875......1234"}, // a masked number stays as masked
        {4, "4111111111", ".........."},             // too short to leave anything
        {23, "IVAN PETRENKO", "............."},      // card holder
        {24, "2712", "...."},                        // expiry dates
        {25, "1227", "...."},
        {29, "ABCDEF0123", ".........."},                                     // enciphered data
        {58, "4111111111111111=27121010000", "............................"}, // track 3
        {84, "extra", "....."},                                               // extra card data
        {18, "123456789012", "123456789012"}, // an RRN is not card data
        {15, "APPROVED", "APPROVED"},
    };
    for (bool bigEndian : {true, false}) {
        for (const Case& c : cases) {
            Bytes body = element(1, "\x02\x00\x00\x00", bigEndian);
            std::size_t at = body.size() + 3;
            Bytes value = element(c.tag, c.value, bigEndian);
            body.insert(body.end(), value.begin(), value.end());
            std::string clear = clearText(frameOf(body, bigEndian ? 0x02 : 0x12));
            EXPECT_EQ(valueAfterHeader(clear, at, c.value.size()), c.clear)
                << "tag " << c.tag << (bigEndian ? " big-endian" : " little-endian");
        }
    }
}

TEST(FrameTrace, LongDigitRunsAreMaskedAnywhere) {
    struct Case {
        std::string data;
        std::string clear;
    };
    const std::vector<Case> cases = {
        {"card 4111111111111111 end", "card 411111......1111 end"},
        {"x1234567890123x", "x123456...0123x"}, // 13 digits: the shortest masked run
        {"x123456789012x", "x123456789012x"},   // 12 digits stay (an RRN)
        {"5555555555554444", "555555......4444"},
    };
    for (const Case& c : cases) {
        // Not a frame and not elements: only the digit rule applies.
        EXPECT_EQ(clearText(Bytes(c.data.begin(), c.data.end())), c.clear) << c.data;
        // Inside a text element of a parsed frame it applies as well.
        Bytes frame = frameOf(element(15, c.data, false), 0x02);
        EXPECT_EQ(valueAfterHeader(clearText(frame), 3, c.data.size()), c.clear) << c.data;
    }
}

TEST(FrameTrace, MaskedBytesAreWrittenAsStars) {
    Bytes frame = frameOf(element(23, "AB", false));
    std::string line = vela::traceLine(ETraceDirection::Received, frame.data(), frame.size());
    EXPECT_NE(line.find("17 00 00 00 02 00 00 00 ** **"), std::string::npos) << line;
    EXPECT_EQ(line.find("41 42"), std::string::npos) << line;
}

TEST(FrameTrace, MalformedLengthsLeaveOnlyTheDigitRule) {
    // An element announcing more bytes than the frame holds is not parsed,
    // and reading it does not run past the buffer.
    Bytes body = element(4, "41111111", false);
    body[4] = 0xFF;
    Bytes frame = frameOf(body);
    EXPECT_EQ(clearText(frame).substr(11, 8), "41111111");
    Bytes empty;
    EXPECT_TRUE(vela::cardDataMask(empty.data(), 0).empty());
}

} // namespace
