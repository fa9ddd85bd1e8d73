// The operation entry points: guard, busy worker, refused arguments, what
// each stores for the worker, the screen block and the extra data.
#include "FacadeTestClient.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// These are writable arrays rather than literals because at least Refund takes a non-const char
// pointer, as the const_cast further down shows. gRrn holds 12 characters, so the Refund check
// compares 13 bytes and covers the terminator as well.
char gRrn[] = "RRN123456789";
char gParams[] = "params";
char gCurrency[] = "980";

// Each row describes one facade entry point: a call whose arguments are all non-zero, the worker
// task it should queue, and an optional check of the stored arguments. Non-zero arguments keep a
// stored value apart from the zeroed record that expectNothingStored looks for. The check is null
// only for calls that take no arguments.
struct Operation {
    const char* name;
    std::function<int(CVELAECRClient&)> call; // every argument non-zero
    EThreadTask task;
    // The check also receives the client, because SendFile puts its data type and command on the
    // probe rather than in CTransactData.
    std::function<void(const CTransactData&, FacadeTestClient&)> checkStored;
};

const std::vector<Operation>& operations() {
    // The table is built once on first use and shared by every test that loops over it.
    static const std::vector<Operation> table = {
        {"Purchase", [](CVELAECRClient& c) { return c.Purchase(1001, 2002, 3); },
         EThreadTask_Purchase,
         [](const CTransactData& d, FacadeTestClient&) {
             EXPECT_EQ(d.m_amount, 1001u);
             EXPECT_EQ(d.m_addAmount, 2002u);
             EXPECT_EQ(d.m_merchIdx, 3);
         }},
        {"Refund", [](CVELAECRClient& c) { return c.Refund(1001, 2002, 3, gRrn); },
         EThreadTask_Refund,
         [](const CTransactData& d, FacadeTestClient&) {
             EXPECT_EQ(d.m_amount, 1001u);
             EXPECT_EQ(d.m_addAmount, 2002u);
             EXPECT_EQ(d.m_merchIdx, 3);
             // Thirteen bytes cover the twelve RRN characters plus the terminator, so a copy that
             // was left unterminated fails here.
             EXPECT_EQ(std::string(d.m_rrn, 13), std::string("RRN123456789", 13));
         }},
        {"Void", [](CVELAECRClient& c) { return c.Void(5, 3); }, EThreadTask_Void,
         [](const CTransactData& d, FacadeTestClient&) {
             EXPECT_EQ(d.m_invoiceNum, 5u);
             EXPECT_EQ(d.m_merchIdx, 3);
         }},
        {"Settlement", [](CVELAECRClient& c) { return c.Settlement(3); }, EThreadTask_Settlement,
         [](const CTransactData& d, FacadeTestClient&) { EXPECT_EQ(d.m_merchIdx, 3); }},
        {"PrintBatchTotals", [](CVELAECRClient& c) { return c.PrintBatchTotals(3); },
         EThreadTask_PrintBatchTotals,
         [](const CTransactData& d, FacadeTestClient&) { EXPECT_EQ(d.m_merchIdx, 3); }},
        {"PurchaseService", [](CVELAECRClient& c) { return c.PurchaseService(3, 1001, gParams); },
         EThreadTask_PurchaseService,
         [](const CTransactData& d, FacadeTestClient&) {
             EXPECT_EQ(d.m_merchIdx, 3);
             EXPECT_EQ(d.m_amount, 1001u);
             EXPECT_EQ(d.m_serviceParams, "params");
         }},
        {"IdentifyCard", [](CVELAECRClient& c) { return c.IdentifyCard(3, gCurrency, 4); },
         EThreadTask_IdentifyCard,
         [](const CTransactData& d, FacadeTestClient&) {
             EXPECT_EQ(d.m_merchIdx, 3);
             // IdentifyCard sets m_identifyCard to 1, while Balance, which fills the same currency
             // and account fields, leaves it 0.
             EXPECT_EQ(d.m_identifyCard, 1);
             // Four bytes are "980" and its terminator, which is how the currency field is
             // compared throughout.
             EXPECT_EQ(std::string(d.m_currCode, 4), std::string("980", 4));
             EXPECT_EQ(d.m_accNumber, 4);
         }},
        {"GetTxnNum", [](CVELAECRClient& c) { return c.GetTxnNum(); }, EThreadTask_GetTxnNum,
         nullptr},
        {"GetTxnDataByOrder", [](CVELAECRClient& c) { return c.GetTxnDataByOrder(6); },
         EThreadTask_GetTxnDataByOrder,
         [](const CTransactData& d, FacadeTestClient&) { EXPECT_EQ(d.m_orderNum, 6u); }},
        {"GetTxnDataByInv", [](CVELAECRClient& c) { return c.GetTxnDataByInv(5, 3); },
         EThreadTask_GetTxnDataByInv,
         [](const CTransactData& d, FacadeTestClient&) {
             EXPECT_EQ(d.m_invoiceNum, 5u);
             EXPECT_EQ(d.m_merchIdx, 3);
         }},
        {"GetBatchTotals", [](CVELAECRClient& c) { return c.GetBatchTotals(3); },
         EThreadTask_GetBatchTotals,
         [](const CTransactData& d, FacadeTestClient&) { EXPECT_EQ(d.m_merchIdx, 3); }},
        {"CheckConnection", [](CVELAECRClient& c) { return c.CheckConnection(3); },
         EThreadTask_CheckConnection,
         [](const CTransactData& d, FacadeTestClient&) { EXPECT_EQ(d.m_merchIdx, 3); }},
        {"ReqCurrReceipt", [](CVELAECRClient& c) { return c.ReqCurrReceipt(); },
         EThreadTask_ReqCurrReceipt, nullptr},
        {"PrintLastSettleCopy", [](CVELAECRClient& c) { return c.PrintLastSettleCopy(3); },
         EThreadTask_PrintLastSettleCopy,
         [](const CTransactData& d, FacadeTestClient&) { EXPECT_EQ(d.m_merchIdx, 3); }},
        {"PrintBatchJournal", [](CVELAECRClient& c) { return c.PrintBatchJournal(3); },
         EThreadTask_PrintBatchJournal,
         [](const CTransactData& d, FacadeTestClient&) { EXPECT_EQ(d.m_merchIdx, 3); }},
        {"ReqReceiptByInv", [](CVELAECRClient& c) { return c.ReqReceiptByInv(5, 3); },
         EThreadTask_ReqReceiptByInv,
         [](const CTransactData& d, FacadeTestClient&) {
             EXPECT_EQ(d.m_invoiceNum, 5u);
             EXPECT_EQ(d.m_merchIdx, 3);
         }},
        {"SetControlMode", [](CVELAECRClient& c) { return c.SetControlMode(true); },
         EThreadTask_SetControlMode,
         [](const CTransactData& d, FacadeTestClient&) { EXPECT_EQ(d.m_ctrlMode, 1); }},
        {"ReadKey", [](CVELAECRClient& c) { return c.ReadKey(30); }, EThreadTask_ReadKey,
         [](const CTransactData& d, FacadeTestClient&) { EXPECT_EQ(d.m_timeOut, 30); }},
        {"DisplayText", [](CVELAECRClient& c) { return c.DisplayText(1); }, EThreadTask_DisplayText,
         [](const CTransactData& d, FacadeTestClient&) { EXPECT_EQ(d.m_beep, 1); }},
        {"ExchangeStatuses", [](CVELAECRClient& c) { return c.ExchangeStatuses(2); },
         EThreadTask_ExchangeStatuses,
         [](const CTransactData& d, FacadeTestClient&) { EXPECT_EQ(d.m_ecrStatus, 2); }},
        {"Completion", [](CVELAECRClient& c) { return c.Completion(3, 1001, "RRN9", 7); },
         EThreadTask_Completion,
         [](const CTransactData& d, FacadeTestClient&) {
             EXPECT_EQ(d.m_merchIdx, 3);
             EXPECT_EQ(d.m_amount, 1001u);
             EXPECT_STREQ(d.m_rrn, "RRN9");
             EXPECT_EQ(d.m_invoiceNum, 7u);
         }},
        {"ReadCard", [](CVELAECRClient& c) { return c.ReadCard(); }, EThreadTask_ReadCard, nullptr},
        {"Balance", [](CVELAECRClient& c) { return c.Balance(3, "840", 4); }, EThreadTask_Balance,
         [](const CTransactData& d, FacadeTestClient&) {
             EXPECT_EQ(d.m_identifyCard, 0);
             EXPECT_STREQ(d.m_currCode, "840");
             EXPECT_EQ(d.m_merchIdx, 3);
             EXPECT_EQ(d.m_accNumber, 4);
         }},
        {"Deposit", [](CVELAECRClient& c) { return c.Deposit(3, 1001, "840", 4); },
         EThreadTask_Deposit,
         [](const CTransactData& d, FacadeTestClient&) {
             EXPECT_STREQ(d.m_currCode, "840");
             EXPECT_EQ(d.m_merchIdx, 3);
             EXPECT_EQ(d.m_amount, 1001u);
             EXPECT_EQ(d.m_accNumber, 4);
         }},
        {"POSGetInfo", [](CVELAECRClient& c) { return c.POSGetInfo(); }, EThreadTask_POSGetInfo,
         nullptr},
        {"POSExTransaction", [](CVELAECRClient& c) { return c.POSExTransaction(); },
         EThreadTask_POSExTransaction, nullptr},
        {"SelectApp", [](CVELAECRClient& c) { return c.SelectApp("app", 8); },
         EThreadTask_SelectApp,
         [](const CTransactData& d, FacadeTestClient&) {
             EXPECT_EQ(d.m_appName, "app");
             EXPECT_EQ(d.m_appIdx, 8u);
         }},
        {"CloseApp", [](CVELAECRClient& c) { return c.CloseApp(); }, EThreadTask_CloseApp, nullptr},
        {"StartScenario", [](CVELAECRClient& c) { return c.StartScenario(9, "data"); },
         EThreadTask_StartScenario,
         [](const CTransactData& d, FacadeTestClient&) {
             EXPECT_EQ(d.m_scenarioID, 9u);
             EXPECT_EQ(d.m_scenarioData, "data");
         }},
        {"SendFile", [](CVELAECRClient& c) { return c.SendFile("/tmp/f.bmp", 2, 3); },
         EThreadTask_SendFile,
         [](const CTransactData& d, FacadeTestClient& client) {
             EXPECT_EQ(d.m_fullPath, "/tmp/f.bmp");
             // These two values are the second and third SendFile arguments, read from the probe.
             EXPECT_EQ(client.probe.m_ecrDataType, 2);
             EXPECT_EQ(client.probe.m_ecrCommand, 3);
         }},
        {"CashAdvance", [](CVELAECRClient& c) { return c.CashAdvance(3, 1001, "840", 4); },
         EThreadTask_CashAdvance,
         [](const CTransactData& d, FacadeTestClient&) {
             EXPECT_STREQ(d.m_currCode, "840");
             EXPECT_EQ(d.m_merchIdx, 3);
             EXPECT_EQ(d.m_amount, 1001u);
             EXPECT_EQ(d.m_accNumber, 4);
         }},
        {"ReadBankCard", [](CVELAECRClient& c) { return c.ReadBankCard(); },
         EThreadTask_ReadBankCard, nullptr},
        {"ReqDataFile", [](CVELAECRClient& c) { return c.ReqDataFile(); }, EThreadTask_ReqDataFile,
         nullptr},
    };
    return table;
}

// Nothing an operation stores has been written.
void expectNothingStored(FacadeTestClient& client, const char* name) {
    // Every member of the record, and the probe's data type, command and screen number, is
    // compared against its zero or empty value in one expectation. A single failure message then
    // names the operation that wrote something.
    const CTransactData& d = client.probe.m_transactData;
    EXPECT_TRUE(d.m_amount == 0 && d.m_addAmount == 0 && d.m_merchIdx == 0 && d.m_rrn[0] == 0 &&
                d.m_invoiceNum == 0 && d.m_orderNum == 0 && d.m_serviceParams.empty() &&
                d.m_currCode[0] == 0 && d.m_accNumber == 0 && d.m_identifyCard == 0 &&
                d.m_ctrlMode == 0 && d.m_timeOut == 0 && d.m_beep == 0 && d.m_displayLen == 0 &&
                d.m_text.empty() && d.m_ecrStatus == 0 && d.m_appName.empty() && d.m_appIdx == 0 &&
                d.m_scenarioID == 0 && d.m_scenarioData.empty() && d.m_extraPrintData.empty() &&
                d.m_extraXmlData.empty() && d.m_fullPath.empty() &&
                client.probe.m_ecrDataType == 0 && client.probe.m_ecrCommand == 0 &&
                client.probe.m_screenNumber == 0)
        << name;
}

// The 99 starting value is not one of the results the tests expect, so a get_LastResult that left
// it unwritten would show up as a mismatch.
unsigned char lastResult(CVELAECRClient& client) {
    unsigned char value = 99;
    client.get_LastResult(value);
    return value;
}

TEST(Operations, EachStartsItsTaskAndStoresItsArguments) {
    // The exact count makes sure a row dropped from the table shows up as a failure rather than as
    // a call that silently stopped being tested.
    ASSERT_EQ(operations().size(), 33u); // the 38 but the five that start no task
    for (const Operation& op : operations()) {
        FacadeTestClient client;
        client.pretendConnected();
        // A return of 0 means the call was accepted. Its task is then pending, and the last result
        // reads 2 until the worker finishes it; the outcome-ack test polls while the result is
        // still 2.
        EXPECT_EQ(op.call(client), 0) << op.name;
        EXPECT_EQ(client.getTask(), op.task) << op.name;
        EXPECT_EQ(lastResult(client), 2) << op.name;
        if (op.checkStored)
            op.checkStored(client.probe.m_transactData, client);
    }
}

TEST(Operations, WithoutConnectionOrWhileBusyNothingIsStored) {
    for (const Operation& op : operations()) {
        // A fresh client that was never connected refuses with 5 and sets the last result to 1.
        FacadeTestClient closed;
        EXPECT_EQ(op.call(closed), 5) << op.name;
        EXPECT_EQ(lastResult(closed), 1) << op.name;
        expectNothingStored(closed, op.name);

        FacadeTestClient busy;
        busy.pretendConnected();
        // No worker thread is started here, so the Ping task stays pending and the following call
        // is refused with 7. The task stays Ping, and the last result keeps the 2 that the Ping
        // left.
        ASSERT_EQ(busy.Ping(), 0);
        EXPECT_EQ(op.call(busy), 7) << op.name;
        EXPECT_EQ(busy.getTask(), EThreadTask_Ping) << op.name;
        EXPECT_EQ(lastResult(busy), 2) << op.name;
        expectNothingStored(busy, op.name);
    }
}

// Each call is refused with 1 on a connected client: no task is queued, m_lastCode becomes 1 and
// nothing is stored. A null text is not refused everywhere: Completion accepts a null RRN and
// Balance a null currency, as the next test shows.
TEST(Operations, NullTextsAreRefusedBeforeAnythingElse) {
    const std::vector<std::pair<const char*, std::function<int(CVELAECRClient&)>>> calls = {
        {"Refund", [](CVELAECRClient& c) { return c.Refund(100, 0, 1, nullptr); }},
        {"PurchaseService", [](CVELAECRClient& c) { return c.PurchaseService(1, 100, nullptr); }},
        {"IdentifyCard", [](CVELAECRClient& c) { return c.IdentifyCard(0, nullptr, 0); }},
        {"SelectApp", [](CVELAECRClient& c) { return c.SelectApp(nullptr, 1); }},
        {"StartScenario", [](CVELAECRClient& c) { return c.StartScenario(1, nullptr); }},
        {"SendFile", [](CVELAECRClient& c) { return c.SendFile(nullptr, 1, 1); }},
    };
    for (const auto& call : calls) {
        FacadeTestClient client;
        client.pretendConnected();
        EXPECT_EQ(call.second(client), 1) << call.first;
        EXPECT_EQ(client.getTask(), EThreadTask_Idle) << call.first;
        EXPECT_EQ(client.probe.m_lastCode, 1u) << call.first;
        expectNothingStored(client, call.first);
    }
}

TEST(Operations, RrnAndCurrencyFieldsStayTerminated) {
    FacadeTestClient client;
    client.pretendConnected();
    std::string longRrn(1030, '7');
    // 1030 characters go in, and m_rrn keeps the first 1023 plus a terminator. resetTask(0)
    // returns the facade to idle so the next call is not refused as busy.
    ASSERT_EQ(client.Refund(1, 0, 0, &longRrn[0]), 0);
    EXPECT_EQ(std::string(client.probe.m_transactData.m_rrn), std::string(1023, '7'));
    client.resetTask(0);

    ASSERT_EQ(client.Completion(1, 500, nullptr, 7), 0); // a null RRN is an empty one
    // The Refund before this left 1023 sevens, so all 1024 bytes reading zero shows that the null
    // RRN cleared the whole field rather than only its first byte.
    EXPECT_EQ(std::string(client.probe.m_transactData.m_rrn, 1024), std::string(1024, '\0'));
    EXPECT_EQ(client.probe.m_transactData.m_invoiceNum, 7u);
    client.resetTask(0);

    // "9801" is cut to three characters plus a terminator, "98" is padded with zeros, and null
    // clears all four bytes.
    const std::pair<const char*, std::string> currencies[] = {
        {"9801", std::string("980\0", 4)},
        {"98", std::string("98\0\0", 4)},
        {nullptr, std::string(4, '\0')},
    };
    for (const auto& currency : currencies) {
        // Deposit first fills the field with "840", so each Balance has to rewrite all four bytes.
        // For example, "98" must leave byte 2 as zero rather than the '0' from "840".
        ASSERT_EQ(client.Deposit(0, 1, "840", 0), 0);
        client.resetTask(0);
        ASSERT_EQ(client.Balance(0, currency.first, 0), 0);
        EXPECT_EQ(std::string(client.probe.m_transactData.m_currCode, 4), currency.second);
        client.resetTask(0);
    }
}

std::string block(FacadeTestClient& client) {
    const CTransactData& d = client.probe.m_transactData;
    // The string is built with an explicit length because headers contain zero bytes that would
    // end a C string early.
    return std::string(reinterpret_cast<const char*>(d.m_displayBuf), d.m_displayLen);
}

TEST(ScreenBlock, EntriesAreAddedWholeOrNotAtAll) {
    FacadeTestClient client;
    client.pretendConnected();
    EXPECT_EQ(client.SetLine(1, 2, "", 0), 0);
    // Each entry is a four-byte header followed by the text: row, column, the last SetLine
    // argument, and the text length. So "Hi" with flag 1 becomes 03 04 01 02 'H' 'i'.
    EXPECT_EQ(block(client), std::string("\x01\x02\x00\x00", 4));
    EXPECT_EQ(client.SetLine(3, 4, "Hi", 1), 0);
    EXPECT_EQ(block(client), std::string("\x01\x02\x00\x00\x03\x04\x01\x02Hi", 10));

    // 10 + 4 + 225 = 239 fits; one byte more does not, and the entry is left
    // out whole while the last-line members still take the arguments.
    std::string tooLong(226, 'x');
    // 10 + 4 + 226 = 240 bytes would exceed 239, so the block stays at 10 bytes. The call still
    // returns 0, and m_text and m_row still take the new arguments.
    EXPECT_EQ(client.SetLine(5, 6, tooLong.c_str(), 1), 0);
    EXPECT_EQ(client.probe.m_transactData.m_displayLen, 10);
    EXPECT_EQ(client.probe.m_transactData.m_text, tooLong);
    EXPECT_EQ(client.probe.m_transactData.m_row, 5);
    std::string fits(225, 'y');
    EXPECT_EQ(client.SetLine(7, 8, fits.c_str(), 0), 0);
    EXPECT_EQ(client.probe.m_transactData.m_displayLen, 239);
    // 0xE1 is the length byte 225 in front of the 225 'y' characters, bringing the block to
    // exactly 239.
    EXPECT_EQ(block(client).substr(10), std::string("\x07\x08\x00\xE1", 4) + fits);

    // A text whose length does not fit the length byte never gets a header.
    FacadeTestClient other;
    other.pretendConnected();
    std::string huge(300, 'z');
    EXPECT_EQ(other.SetLine(1, 1, huge.c_str(), 0), 0);
    // 300 characters cannot be written in one length byte, so even an empty block takes no entry.
    EXPECT_EQ(other.probe.m_transactData.m_displayLen, 0);
}

TEST(ScreenBlock, EmptyLinesFillTheBlockTo236Bytes) {
    FacadeTestClient client;
    client.pretendConnected();
    for (int i = 1; i <= 61; ++i)
        ASSERT_EQ(client.SetLine(static_cast<unsigned char>(i), 0, nullptr, 0), 0) << i;
    EXPECT_EQ(client.probe.m_transactData.m_displayLen, 236);
    // The 59th entry starts at offset 58 * 4 = 232, and its first byte is its row number, 59.
    EXPECT_EQ(client.probe.m_transactData.m_displayBuf[232], 59); // the 59th entry is the last
    // m_row still follows the last call, 61, even though that line was not added.
    EXPECT_EQ(client.probe.m_transactData.m_row, 61);
}

TEST(ScreenBlock, DisplayTextStartsANewBlockEvenWhenRefused) {
    FacadeTestClient client;
    client.pretendConnected();
    ASSERT_EQ(client.SetLine(1, 1, "one", 0), 0);
    ASSERT_EQ(client.SetScreen(3), 0);
    ASSERT_EQ(client.Ping(), 0);
    // While the Ping is pending, SetLine and SetScreen are refused with 7 and SetScreen keeps
    // screen number 3.
    EXPECT_EQ(client.SetLine(2, 2, "two", 0), 7); // busy: nothing changes
    EXPECT_EQ(client.SetScreen(4), 7);
    EXPECT_EQ(client.probe.m_screenNumber, 3u);
    // DisplayText is refused as busy, yet it still marks the next SetLine as the start of a new
    // block. That is why "one" is gone from the block after the reset.
    EXPECT_EQ(client.DisplayText(1), 7);
    client.resetTask(0);
    ASSERT_EQ(client.SetLine(2, 2, "two", 0), 0);
    EXPECT_EQ(block(client), std::string("\x02\x02\x00\x03two", 7));
    // Without a connection the flag is not touched.
    ASSERT_EQ(client.CommClose(), 0);
    // With the connection closed, DisplayText returns 5 and leaves m_isNewScreen false.
    EXPECT_EQ(client.DisplayText(1), 5);
    EXPECT_FALSE(client.probe.m_isNewScreen);
}

TEST(StoredData, ExtraDataIsStoredWhileBusyAndNullClearsIt) {
    FacadeTestClient client;
    // Without a connection the extra data is refused with 5, yet a pending Purchase does not block
    // it. Storing it leaves the queued task unchanged, and a null argument empties the stored
    // text.
    EXPECT_EQ(client.SetExtraPrintData("x"), 5);
    client.pretendConnected();
    ASSERT_EQ(client.Purchase(100, 0, 0), 0);
    EXPECT_EQ(client.SetExtraPrintData("print"), 0);
    EXPECT_EQ(client.SetExtraXmlData("<xml/>"), 0);
    EXPECT_EQ(client.probe.m_transactData.m_extraPrintData, "print");
    EXPECT_EQ(client.probe.m_transactData.m_extraXmlData, "<xml/>");
    EXPECT_EQ(client.getTask(), EThreadTask_Purchase);
    EXPECT_EQ(client.SetExtraPrintData(nullptr), 0);
    EXPECT_EQ(client.SetExtraXmlData(nullptr), 0);
    EXPECT_EQ(client.probe.m_transactData.m_extraPrintData, "");
    EXPECT_EQ(client.probe.m_transactData.m_extraXmlData, "");
}

// A correction applies only to the purchase or scenario running when it is
// made: made while none runs it stores nothing, so that no later payment
// carries it. Either way it returns 0 and leaves the result state alone.
TEST(StoredData, CorrectionActsOnlyOnARunningPurchaseOrScenario) {
    FacadeTestClient client;
    // Whatever state ret(302) leaves, CorrectTransaction keeps m_lastCode at 302 and m_errorKind
    // at 4. With no operation running, it sets no request flag and leaves the amount at 0.
    client.ret(302);
    EXPECT_EQ(client.CorrectTransaction(1000, 5), 0);
    EXPECT_FALSE(client.probe.m_isCorrectionRequested);
    EXPECT_EQ(client.probe.m_transactData.m_amount, 0u);
    EXPECT_EQ(client.probe.m_lastCode, 302u);
    EXPECT_EQ(client.probe.m_errorKind, 4u);

    struct Case {
        const char* name;
        std::function<int(CVELAECRClient&)> start;
        bool corrected;
    };
    // For Purchase and StartScenario the correction sets the request flag and replaces the stored
    // amount with 1000. For a running Refund it does neither, and the amount stays at the 100 it
    // started with.
    const Case cases[] = {
        {"Purchase", [](CVELAECRClient& c) { return c.Purchase(100, 0, 0); }, true},
        {"StartScenario", [](CVELAECRClient& c) { return c.StartScenario(1, "sd"); }, true},
        {"Refund", [](CVELAECRClient& c) { return c.Refund(100, 0, 0, const_cast<char*>("r")); },
         false},
    };
    for (const Case& c : cases) {
        // The trace adds the case name to every failure inside the loop, since the expectations
        // below carry no name of their own.
        SCOPED_TRACE(c.name);
        FacadeTestClient running;
        running.pretendConnected();
        ASSERT_EQ(c.start(running), 0);
        EXPECT_EQ(running.CorrectTransaction(1000, 5), 0);
        EXPECT_EQ(running.probe.m_isCorrectionRequested, c.corrected);
        EXPECT_EQ(running.probe.m_transactData.m_amount, c.corrected ? 1000u : 100u);
    }
}

} // namespace
