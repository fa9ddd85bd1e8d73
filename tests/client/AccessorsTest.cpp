// The result accessors on a current result message filled as the worker
// fills it: tags, sizes, numbers, the fields with their own rules, and which
// accessors record their code in the last-result state.
#include "FacadeTestClient.h"
#include "TestText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using velatest::le;

// Member-function pointer types for the three accessor shapes, so that each table row can name its
// accessor and one loop can call every accessor of that shape through (client.*accessor)(...).
typedef int (CVELAECRClient::*TextAccessor)(char*, int);
typedef int (CVELAECRClient::*NumberAccessor)(unsigned&);
typedef int (CVELAECRClient::*ByteAccessor)(unsigned char&);

// Describes one text accessor by the tag it reads and, in recorded, whether it writes its result
// code into the last-result state. A recorded one clears the error kind on success and sets error
// code 8 on a missing tag; an unrecorded one leaves the earlier failure as it was.
struct TextField {
    const char* name;
    TextAccessor accessor;
    unsigned tag;
    bool recorded; // passes its code through ret
};

// Some accessors share a tag: PAN and CardNumber both read 4, but only CardNumber records, and
// TeminalInfo and TerminalInfo both read 68.
const TextField kTextFields[] = {
    {"RRN", &CVELAECRClient::get_RRN, 18, true},
    {"TerminalID", &CVELAECRClient::get_TerminalID, 5, true},
    {"MerchantID", &CVELAECRClient::get_MerchantID, 6, true},
    {"AuthCode", &CVELAECRClient::get_AuthCode, 16, true},
    {"LastStatMsgDescription", &CVELAECRClient::get_LastStatMsgDescription, 31, false},
    {"PAN", &CVELAECRClient::get_PAN, 4, false},
    {"CardNumber", &CVELAECRClient::get_CardNumber, 4, true},
    {"CardHolder", &CVELAECRClient::get_CardHolder, 23, true},
    {"IssuerName", &CVELAECRClient::get_IssuerName, 26, true},
    {"Receipt", &CVELAECRClient::get_Receipt, 44, true},
    {"emvAID", &CVELAECRClient::get_emvAID, 46, true},
    {"Track3", &CVELAECRClient::get_Track3, 58, true},
    {"Currency", &CVELAECRClient::get_Currency, 63, true},
    {"RNK", &CVELAECRClient::get_RNK, 66, true},
    {"CurrencyCode", &CVELAECRClient::get_CurrencyCode, 59, true},
    {"AddData", &CVELAECRClient::get_AddData, 67, true},
    {"TeminalInfo", &CVELAECRClient::get_TeminalInfo, 68, true},
    {"TerminalInfo", &CVELAECRClient::get_TerminalInfo, 68, true},
    {"DiscountName", &CVELAECRClient::get_DiscountName, 69, true},
    {"ECRDataTM", &CVELAECRClient::get_ECRDataTM, 71, true},
    {"ScenarioData", &CVELAECRClient::get_ScenarioData, 76, true},
    {"CryptedData", &CVELAECRClient::get_CryptedData, 29, true},
    {"ExtraCardData", &CVELAECRClient::get_ExtraCardData, 84, true},
    {"DataFile", &CVELAECRClient::get_DataFile, 85, true},
    {"PanHash", &CVELAECRClient::get_PanHash, 86, true},
};

// There is no recorded flag here, because every number accessor is expected to record: error kind
// 0 after a read and error code 8 after a missing tag.
struct NumberField {
    const char* name;
    NumberAccessor accessor;
    unsigned tag;
};

const NumberField kNumberFields[] = {
    {"InvoiceNum", &CVELAECRClient::get_InvoiceNum, 17},
    {"CompletionInvoiceNum", &CVELAECRClient::get_CompletionInvoiceNum, 83},
    {"TotalsDebitAmt", &CVELAECRClient::get_TotalsDebitAmt, 35},
    {"TotalsDebitNum", &CVELAECRClient::get_TotalsDebitNum, 34},
    {"TotalsCreditAmt", &CVELAECRClient::get_TotalsCreditAmt, 37},
    {"TotalsCreditNum", &CVELAECRClient::get_TotalsCreditNum, 36},
    {"TotalsCancelledAmt", &CVELAECRClient::get_TotalsCancelledAmt, 39},
    {"TotalsCancelledNum", &CVELAECRClient::get_TotalsCancelledNum, 38},
    {"TxnNum", &CVELAECRClient::get_TxnNum, 41},
    {"Amount", &CVELAECRClient::get_Amount, 3},
    {"AddAmount", &CVELAECRClient::get_AddAmount, 45},
    {"TrnBatchNum", &CVELAECRClient::get_TrnBatchNum, 64},
    {"DiscountAttribute", &CVELAECRClient::get_DiscountAttribute, 70},
    {"FlagAcquirer", &CVELAECRClient::get_FlagAcquirer, 32},
};

// Byte accessors read a number element into an unsigned char; recorded means the same as in
// TextField.
struct ByteField {
    const char* name;
    ByteAccessor accessor;
    unsigned tag;
    bool recorded;
};

const ByteField kByteFields[] = {
    {"TxnType", &CVELAECRClient::get_TxnType, 43, true},
    {"LastStatMsgCode", &CVELAECRClient::get_LastStatMsgCode, 30, false},
    {"SignVerif", &CVELAECRClient::get_SignVerif, 40, true},
    {"EntryMode", &CVELAECRClient::get_EntryMode, 50, true},
    {"TermStatus", &CVELAECRClient::get_TermStatus, 55, true},
    {"Key", &CVELAECRClient::get_Key, 53, true},
    {"TrnStatus", &CVELAECRClient::get_TrnStatus, 62, true},
    {"SlipPrinted", &CVELAECRClient::get_SlipPrinted, 87, true},
};

// A failed operation's state, to see whether an accessor records its code.
void failWithOwnCode(FacadeTestClient& client) {
    // Code 302 records error kind 4 and number 302, so a recorded accessor shows itself by turning
    // the kind to 0 or the number to its own code, while an unrecorded one leaves 4 and 302.
    client.ret(302);
}

TEST(TextAccessors, ReadTheirTagWithTheSizeRules) {
    for (const TextField& f : kTextFields) {
        FacadeTestClient client;
        client.setResult({{f.tag, "ABC123"}});
        char buffer[16];

        failWithOwnCode(client);
        std::memset(buffer, 'x', sizeof buffer);
        // Capacity 10 for a six-character value: the six bytes are copied, the other four up to
        // the capacity are zeroed, and byte 10 stays 'x'.
        EXPECT_EQ((client.*f.accessor)(buffer, 10), 0) << f.name;
        EXPECT_EQ(std::string(buffer, 11), std::string("ABC123\0\0\0\0x", 11)) << f.name;
        EXPECT_EQ(client.probe.m_errorKind, f.recorded ? 0u : 4u) << f.name;

        std::memset(buffer, 'x', sizeof buffer); // exactly the capacity: no terminator
        EXPECT_EQ((client.*f.accessor)(buffer, 6), 0) << f.name;
        EXPECT_EQ(std::string(buffer, 7), "ABC123x") << f.name;

        std::memset(buffer, 'x', sizeof buffer);
        // Capacity 5 is one short of the value, so the accessor answers 10 and writes nothing, and
        // all sixteen bytes still read 'x'.
        EXPECT_EQ((client.*f.accessor)(buffer, 5), 10) << f.name;
        EXPECT_EQ(std::string(buffer, 16), std::string(16, 'x')) << f.name;

        // An element with an empty value counts as absent and gives 8, even with another element
        // in the message.
        client.setResult({{f.tag, ""}, {1, le(2)}});
        failWithOwnCode(client);
        EXPECT_EQ((client.*f.accessor)(buffer, 10), 8) << f.name;
        // Only a recorded accessor turns the failure into error code 8; an unrecorded one leaves
        // the 302 set just before.
        EXPECT_EQ(client.probe.m_errorCode, f.recorded ? 8u : 302u) << f.name;
        client.setResult({});
        EXPECT_EQ((client.*f.accessor)(buffer, 10), 8) << f.name;
    }
}

TEST(NumberAccessors, ReadFourByteLittleEndianValuesOnly) {
    for (const NumberField& f : kNumberFields) {
        FacadeTestClient client;
        unsigned value = 7;
        // le gives the four little-endian bytes; the value has its top bit set, so it must come
        // back as the full unsigned 0x80000102.
        client.setResult({{f.tag, le(0x80000102u)}});
        failWithOwnCode(client);
        EXPECT_EQ((client.*f.accessor)(value), 0) << f.name;
        EXPECT_EQ(value, 0x80000102u) << f.name;
        EXPECT_EQ(client.probe.m_errorKind, 0u) << f.name;

        // Three and five bytes, one either side of four: each gives 9 and leaves the output at its
        // earlier 7.
        for (const std::string& bad : {std::string("\x01\x02\x03", 3), std::string(5, '\x01')}) {
            client.setResult({{f.tag, bad}});
            value = 7;
            EXPECT_EQ((client.*f.accessor)(value), 9) << f.name;
            EXPECT_EQ(value, 7u) << f.name;
        }
        client.setResult({});
        EXPECT_EQ((client.*f.accessor)(value), 8) << f.name;
        EXPECT_EQ(value, 7u) << f.name;
        EXPECT_EQ(client.probe.m_errorCode, 8u) << f.name;
    }
}

TEST(ByteAccessors, KeepTheLowByteOfTheNumber) {
    for (const ByteField& f : kByteFields) {
        FacadeTestClient client;
        unsigned char value = 7;
        // 258 is 0x102 as four bytes; only its low byte 2 reaches the output.
        client.setResult({{f.tag, le(258)}});
        failWithOwnCode(client);
        EXPECT_EQ((client.*f.accessor)(value), 0) << f.name;
        EXPECT_EQ(value, 2) << f.name;
        EXPECT_EQ(client.probe.m_errorKind, f.recorded ? 0u : 4u) << f.name;

        // A one-byte value gives 9 and leaves the output untouched, so byte accessors also read
        // the element as a four-byte number.
        client.setResult({{f.tag, "\x05"}});
        value = 7;
        EXPECT_EQ((client.*f.accessor)(value), 9) << f.name;
        EXPECT_EQ(value, 7) << f.name;
        client.setResult({});
        EXPECT_EQ((client.*f.accessor)(value), 8) << f.name;
    }
}

TEST(DateAccessors, PrintTheirNumbersWithTwoDigits) {
    FacadeTestClient client;
    // Tags 10, 9, 8, 11, 12 and 13 hold 24, 3, 15, 9, 5 and 7 and print in that order, each as two
    // digits, as 240315090507; tags 24 and 25 hold 12 and 7 and give the expiry 1207.
    client.setResult({{10, le(24)},
                      {9, le(3)},
                      {8, le(15)},
                      {11, le(9)},
                      {12, le(5)},
                      {13, le(7)},
                      {24, le(12)},
                      {25, le(7)}});
    char buffer[16];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(client.get_DateTime(buffer, 16), 0);
    EXPECT_EQ(std::string(buffer, 16), std::string("240315090507\0\0\0\0", 16));
    std::memset(buffer, 'x', sizeof buffer);
    // With capacity exactly 12, all twelve digits are written with no terminator, so byte 12 is
    // untouched.
    EXPECT_EQ(client.get_DateTime(buffer, 12), 0);
    EXPECT_EQ(std::string(buffer, 13), "240315090507x");
    std::memset(buffer, 'x', sizeof buffer);
    // When the buffer is one short, DateTime at 11 and ExpDate at 3 both answer 10, write nothing
    // and leave error kind 3.
    EXPECT_EQ(client.get_DateTime(buffer, 11), 10);
    EXPECT_EQ(client.get_ExpDate(buffer, 3), 10);
    EXPECT_EQ(std::string(buffer, 16), std::string(16, 'x'));
    EXPECT_EQ(client.probe.m_errorKind, 3u);
    EXPECT_EQ(client.get_ExpDate(buffer, 16), 0);
    EXPECT_STREQ(buffer, "1207");

    // With tag 12 missing, DateTime fails as a whole with 8 rather than printing the parts it has,
    // and records 8.
    client.setResult({{10, le(24)}, {9, le(3)}, {8, le(15)}, {11, le(9)}, {13, le(7)}});
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(client.get_DateTime(buffer, 16), 8);
    EXPECT_EQ(std::string(buffer, 16), std::string(16, 'x'));
    EXPECT_EQ(client.probe.m_errorCode, 8u);
}

// When tag 1 is 6, the response code is the last recorded code, 302 here, not tag 14; when tag 1
// is 2, it is tag 14's 55. Without tag 14 the accessor answers 8, keeps the output and leaves the
// last code alone.
TEST(ResponseCode, ConfirmationAnswersReportTheLastCode) {
    FacadeTestClient client;
    unsigned value = 0;
    client.setResult({{1, le(6)}, {14, le(55)}});
    client.ret(302);
    EXPECT_EQ(client.get_ResponseCode(value), 0);
    EXPECT_EQ(value, 302u);
    client.setResult({{1, le(2)}, {14, le(55)}});
    EXPECT_EQ(client.get_ResponseCode(value), 0);
    EXPECT_EQ(value, 55u);
    client.setResult({{1, le(2)}});
    value = 9;
    EXPECT_EQ(client.get_ResponseCode(value), 8);
    EXPECT_EQ(value, 9u);
    EXPECT_EQ(client.probe.m_lastCode, 302u); // not recorded
}

TEST(DataFileBinary, ReturnsTheBytesAndTheirCount) {
    FacadeTestClient client;
    // Seven bytes with zero and 0xFF bytes inside, built with an explicit length so the string
    // does not stop at the first zero.
    const std::string bytes("\x00\xFF\x00"
                            "data",
                            7);
    client.setResult({{85, bytes}});
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    int length = -1;
    // All seven bytes are copied as they are and length reports 7, with no terminator after them;
    // with capacity 6 the call answers 10 and length is not written.
    EXPECT_EQ(client.get_DataFileBinary(buffer, length, 7), 0);
    EXPECT_EQ(length, 7);
    EXPECT_EQ(std::string(buffer, 8), bytes + "x");
    length = -1;
    EXPECT_EQ(client.get_DataFileBinary(buffer, length, 6), 10);
    EXPECT_EQ(length, -1);
}

TEST(Accessors, ASuccessfulReadClearsAFailedOperationsErrorButNotItsResult) {
    FacadeTestClient client;
    client.pretendConnected();
    // The purchase marks the task running; resetTask(15) then ends it with code 15, which records
    // kind 4 and a failed last result of 1.
    ASSERT_EQ(client.Purchase(100, 0, 0), 0);
    client.setResult({{3, le(100)}});
    client.resetTask(15);
    unsigned char kind = 0;
    client.get_LastErrorCode(kind);
    EXPECT_EQ(kind, 4);
    unsigned amount = 0;
    // The successful read clears the error kind to 0 but leaves the last result at 1, so a caller
    // still sees the operation as failed.
    EXPECT_EQ(client.get_Amount(amount), 0);
    client.get_LastErrorCode(kind);
    EXPECT_EQ(kind, 0);
    unsigned char result = 0;
    client.get_LastResult(result);
    EXPECT_EQ(result, 1);
}

} // namespace
