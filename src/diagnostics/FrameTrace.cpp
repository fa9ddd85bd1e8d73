#include "diagnostics/FrameTrace.h"

#include "diagnostics/VELALogger.h"
#include "diagnostics/common.h"

namespace vela {
namespace {

const unsigned char kSTX = 0x02;
const unsigned char kStatusLead = 0x12;
const std::size_t kFrameOverhead = 4; // lead, two length bytes, checksum
const std::size_t kElementHeader = 8; // four-byte tag, four-byte length
const std::size_t kClearHead = 6;     // digits of a card number left in clear
const std::size_t kClearTail = 4;
const std::size_t kLongestSafeDigitRun = 12;

// Tags whose values are card data: the card number, the card holder, both
// expiry dates, enciphered card data, track 3 and the extra card data.
const unsigned kPanTag = 4;
const unsigned kCardDataTags[] = {kPanTag, 23, 24, 25, 29, 58, 84};

bool isCardDataTag(unsigned tag) {
    for (unsigned cardTag : kCardDataTags)
        if (cardTag == tag)
            return true;
    return false;
}

unsigned readNumber(const unsigned char* p, bool bigEndian) {
    if (bigEndian)
        return unsigned(p[0]) << 24 | unsigned(p[1]) << 16 | unsigned(p[2]) << 8 | unsigned(p[3]);
    return unsigned(p[0]) | unsigned(p[1]) << 8 | unsigned(p[2]) << 16 | unsigned(p[3]) << 24;
}

// Whether the body splits exactly into elements in this byte order.
bool isElementSequence(const unsigned char* body, std::size_t size, bool bigEndian) {
    std::size_t offset = 0;
    while (offset < size) {
        if (size - offset < kElementHeader)
            return false;
        unsigned length = readNumber(body + offset + 4, bigEndian);
        if (length > size - offset - kElementHeader)
            return false;
        offset += kElementHeader + length;
    }
    return size > 0;
}

// Hides bytes [begin, end) of a value, leaving head and tail bytes in clear
// only when something in between remains hidden.
void hide(std::vector<bool>& mask, std::size_t begin, std::size_t end, std::size_t head,
          std::size_t tail) {
    if (end - begin <= head + tail)
        head = tail = 0;
    for (std::size_t i = begin + head; i < end - tail; ++i)
        mask[i] = true;
}

// Masks the card-data element values of a body that splits into elements.
// Requests to the terminal carry big-endian numbers, its answers
// little-endian ones; whichever order fits is used.
void maskElements(const unsigned char* body, std::size_t size, std::size_t at,
                  std::vector<bool>& mask) {
    bool bigEndian = isElementSequence(body, size, true);
    if (!bigEndian && !isElementSequence(body, size, false))
        return;
    for (std::size_t offset = 0; offset < size;) {
        unsigned tag = readNumber(body + offset, bigEndian);
        std::size_t length = readNumber(body + offset + 4, bigEndian);
        std::size_t value = at + offset + kElementHeader;
        if (isCardDataTag(tag) && length > 0) {
            bool isPan = tag == kPanTag;
            hide(mask, value, value + length, isPan ? kClearHead : 0, isPan ? kClearTail : 0);
        }
        offset += kElementHeader + length;
    }
}

void maskDigitRuns(const unsigned char* data, std::size_t size, std::vector<bool>& mask) {
    std::size_t run = 0;
    for (std::size_t i = 0; i <= size; ++i) {
        if (i < size && data[i] >= '0' && data[i] <= '9') {
            ++run;
            continue;
        }
        if (run > kLongestSafeDigitRun)
            hide(mask, i - run, i, kClearHead, kClearTail);
        run = 0;
    }
}

const char* directionWord(ETraceDirection direction) {
    return direction == ETraceDirection::Sent ? "sent " : "received ";
}

} // namespace

std::vector<bool> cardDataMask(const unsigned char* data, std::size_t size) {
    std::vector<bool> mask(size, false);
    if (data == nullptr)
        return mask;
    bool framed = size >= kFrameOverhead && (data[0] == kSTX || data[0] == kStatusLead) &&
                  size - kFrameOverhead == (std::size_t(data[1]) << 8 | data[2]);
    if (framed)
        maskElements(data + 3, size - kFrameOverhead, 3, mask);
    else
        maskElements(data, size, 0, mask);
    maskDigitRuns(data, size, mask);
    return mask;
}

std::string traceLine(ETraceDirection direction, const unsigned char* data, std::size_t size) {
    std::vector<bool> mask = cardDataMask(data, size);
    std::string line = directionWord(direction) + ToString(static_cast<int>(size)) +
                       (size == 1 ? " byte:" : " bytes:");
    line.reserve(line.size() + size * 3);
    for (std::size_t i = 0; i < size; ++i) {
        char digits[3] = {'*', '*', 0};
        if (!mask[i])
            byte2hex(data[i], digits);
        line += ' ';
        line += digits;
    }
    return line;
}

void traceFrame(ETraceDirection direction, const unsigned char* frame, std::size_t size) {
    if (!VELALogger::IsFrameTraceOn())
        return;
    VELALogger::WriteFrameTrace(traceLine(direction, frame, size));
}

void traceFrame(ETraceDirection direction, unsigned char lead, const unsigned char* body,
                unsigned length, unsigned char checksum) {
    if (!VELALogger::IsFrameTraceOn())
        return;
    std::vector<unsigned char> frame;
    frame.reserve(length + kFrameOverhead);
    frame.push_back(lead);
    frame.push_back(static_cast<unsigned char>(length >> 8));
    frame.push_back(static_cast<unsigned char>(length & 0xFF));
    frame.insert(frame.end(), body, body + length);
    frame.push_back(checksum);
    VELALogger::WriteFrameTrace(traceLine(direction, frame.data(), frame.size()));
}

void traceControlByte(ETraceDirection direction, unsigned char byte) {
    if (!VELALogger::IsFrameTraceOn())
        return;
    VELALogger::WriteFrameTrace(traceLine(direction, &byte, 1));
}

} // namespace vela
