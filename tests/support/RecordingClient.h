/*
 * Every override funnels into call, valueCall or textCall, and all three pass through answer,
 * which records the method name and the call text, then throws or returns code. Arguments are
 * recorded in order as texts or numbers; accessors write their scripted value only when code is 0,
 * and text accessors also compare the value's length with the capacity they were given. A test
 * scripts the public answer fields, makes calls through an adapter and then reads the record
 * fields.
 */
#pragma once

// A client that records every call made on it and answers as scripted, so
// that the C and Java adapters are checked without a terminal: which method
// was reached, with which arguments, and with which capacity for a text.
#include "velaecr_client.h"

#include <climits>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

class RecordingClient : public CVELAClient {
public:
    // ---- Answers ----
    int code = 0;        // returned by every call; values are written only on 0
    bool throws = false; // every call throws instead
    // What every byte accessor and WaitResult write out when code is 0.
    unsigned char byteValue = 0;
    // What every number accessor writes out when code is 0.
    unsigned int numberValue = 0;
    std::string value; // CP1251 text or file bytes; longer than the capacity gives 10
    // A length no text can have, marking that get_DataFileBinary should report value.size().
    static constexpr int kActualSize = INT_MIN;
    int binaryLength = kActualSize; // length get_DataFileBinary reports; default value.size()

    // ---- Records ----
    std::string lastCall;               // "Name(arg,arg)"; numbers in decimal, texts as they are
    // Appended by answer for every call, value and text accessors included.
    std::vector<std::string> called;    // every method name, in order
    std::vector<std::string> texts;     // every text argument, in order
    // Bytes and flags are widened to unsigned long; a flag is stored as 1 or 0.
    std::vector<unsigned long> numbers; // every other argument, in order
    // Recorded before the answer, so a call that fails or throws still leaves its capacity here.
    std::vector<int> capacities;        // the size given to each text accessor

    // CommOpen("A", 9600) leaves lastCall "CommOpen(A,9600)", texts {"A"} and numbers {9600}.
    int CommOpen(const char* port, unsigned int baudRate) override {
        return call("CommOpen", port, baudRate);
    }
    int CommOpenTCP(const char* address, const char* port) override {
        return call("CommOpenTCP", address, port);
    }
    int CommOpenAuto(unsigned int baudRate) override { return call("CommOpenAuto", baudRate); }
    int CommClose() override { return call("CommClose"); }
    int UseMac(unsigned char flag, const char* text) override { return call("UseMac", flag, text); }
    int Confirm() override { return call("Confirm"); }
    int Cancel() override { return call("Cancel"); }
    int Purchase(unsigned int amount, unsigned int addAmount, unsigned char merchIdx) override {
        return call("Purchase", amount, addAmount, merchIdx);
    }
    int Refund(unsigned int amount, unsigned int addAmount, unsigned char merchIdx,
               char* rrn) override {
        // A null rrn is recorded as the text "null", so amount 100, addAmount 0 and merchIdx 1
        // show in lastCall as Refund(100,0,1,null).
        return call("Refund", amount, addAmount, merchIdx, rrn);
    }
    int Void(unsigned int invoiceNum, unsigned char merchIdx) override {
        return call("Void", invoiceNum, merchIdx);
    }
    int Settlement(unsigned char merchIdx) override { return call("Settlement", merchIdx); }
    int PrintBatchTotals(unsigned char merchIdx) override {
        return call("PrintBatchTotals", merchIdx);
    }
    int PurchaseService(unsigned char merchIdx, unsigned int amount, char* serviceParams) override {
        // serviceParams goes through the same writable-text path as Refund's rrn.
        return call("PurchaseService", merchIdx, amount, serviceParams);
    }
    int SetErrorLang(unsigned char language) override { return call("SetErrorLang", language); }
    int IdentifyCard(unsigned char merchIdx, char* currCode, unsigned char accNumber) override {
        return call("IdentifyCard", merchIdx, currCode, accNumber);
    }
    int GetTxnNum() override { return call("GetTxnNum"); }
    int GetTxnDataByOrder(unsigned int orderNum) override {
        return call("GetTxnDataByOrder", orderNum);
    }
    int GetTxnDataByInv(unsigned int invoiceNum, unsigned char merchIdx) override {
        return call("GetTxnDataByInv", invoiceNum, merchIdx);
    }
    int GetBatchTotals(unsigned char merchIdx) override { return call("GetBatchTotals", merchIdx); }
    int CheckConnection(unsigned char merchIdx) override {
        return call("CheckConnection", merchIdx);
    }
    int ReqCurrReceipt() override { return call("ReqCurrReceipt"); }
    int PrintLastSettleCopy(unsigned char merchIdx) override {
        return call("PrintLastSettleCopy", merchIdx);
    }
    int PrintBatchJournal(unsigned char merchIdx) override {
        return call("PrintBatchJournal", merchIdx);
    }
    int ReqReceiptByInv(unsigned int invoiceNum, unsigned char merchIdx) override {
        return call("ReqReceiptByInv", invoiceNum, merchIdx);
    }
    // The flag appears as 1 or 0, for example SetControlMode(1).
    int SetControlMode(bool mode) override { return call("SetControlMode", mode); }
    int ReadKey(unsigned char timeOut) override { return call("ReadKey", timeOut); }
    int DisplayText(unsigned char beep) override { return call("DisplayText", beep); }
    int SetLine(unsigned char row, unsigned char col, const char* text,
                unsigned char invert) override {
        // Mixed arguments keep their order: SetLine(1,2,"X",0) puts "X" in texts and 1, 2, 0 in
        // numbers.
        return call("SetLine", row, col, text, invert);
    }
    int ExchangeStatuses(unsigned char ecrStatus) override {
        return call("ExchangeStatuses", ecrStatus);
    }
    int Completion(unsigned char merchIdx, unsigned int amount, const char* rrn,
                   unsigned int invoiceNum) override {
        return call("Completion", merchIdx, amount, rrn, invoiceNum);
    }
    int ReadCard() override { return call("ReadCard"); }
    int Balance(unsigned char merchIdx, const char* currCode, unsigned char accNumber) override {
        return call("Balance", merchIdx, currCode, accNumber);
    }
    int Deposit(unsigned char merchIdx, unsigned int amount, const char* currCode,
                unsigned char accNumber) override {
        return call("Deposit", merchIdx, amount, currCode, accNumber);
    }
    int POSGetInfo() override { return call("POSGetInfo"); }
    int POSExTransaction() override { return call("POSExTransaction"); }
    int SelectApp(const char* appName, unsigned int appIdx) override {
        return call("SelectApp", appName, appIdx);
    }
    int CloseApp() override { return call("CloseApp"); }
    int StartScenario(unsigned int scenarioID, const char* scenarioData) override {
        return call("StartScenario", scenarioID, scenarioData);
    }
    // Texts are recorded byte for byte as given, so a CP1251 argument can be compared directly.
    int SetExtraPrintData(const char* data) override { return call("SetExtraPrintData", data); }
    int SetExtraXmlData(const char* data) override { return call("SetExtraXmlData", data); }
    int useLogging(unsigned char level, const char* path) override {
        return call("useLogging", level, path);
    }
    int SendFile(const char* path, unsigned char dataType, unsigned char command) override {
        return call("SendFile", path, dataType, command);
    }
    int SetScreen(unsigned int screenNumber) override { return call("SetScreen", screenNumber); }
    int CorrectTransaction(unsigned int amount, unsigned int addAmount) override {
        return call("CorrectTransaction", amount, addAmount);
    }
    int CashAdvance(unsigned char merchIdx, unsigned int amount, const char* currCode,
                    unsigned char accNumber) override {
        return call("CashAdvance", merchIdx, amount, currCode, accNumber);
    }
    int ReadBankCard() override { return call("ReadBankCard"); }
    int Ping() override { return call("Ping"); }
    int CheckTerminal() override { return call("CheckTerminal"); }
    int ReqDataFile() override { return call("ReqDataFile"); }
    int SetOutcomeGuard(const char* path) override { return call("SetOutcomeGuard", path); }
    int OutcomeState() override { return call("OutcomeState"); }
    int ResolveOutcome() override { return call("ResolveOutcome"); }
    int DismissOutcome() override { return call("DismissOutcome"); }
    int get_DataFileBinary(char* buffer, int& length, int size) override {
        // The buffer is filled as by any text accessor; length is set only when that succeeds, so
        // a value over size returns 10 and leaves length untouched.
        int rc = textCall("get_DataFileBinary", buffer, size);
        if (rc == 0)
            length = binaryLength == kActualSize ? static_cast<int>(value.size()) : binaryLength;
        return rc;
    }

// The accessors differ only in name and kind: one line each.
#define RECORDED_BYTE(name)                                                                        \
    int name(unsigned char& out) override {                                                        \
        return valueCall(#name, out, byteValue);                                                   \
    }
#define RECORDED_NUMBER(name)                                                                      \
    int name(unsigned int& out) override {                                                         \
        return valueCall(#name, out, numberValue);                                                 \
    }
#define RECORDED_TEXT(name)                                                                        \
    int name(char* buffer, int size) override {                                                    \
        return textCall(#name, buffer, size);                                                      \
    }

    // Each line expands to an override that records "name()" with no arguments and answers through
    // valueCall or textCall.
    RECORDED_BYTE(get_LastResult)
    RECORDED_BYTE(get_LastErrorCode)
    RECORDED_BYTE(get_TxnType)
    RECORDED_BYTE(get_LastStatMsgCode)
    RECORDED_BYTE(get_SignVerif)
    RECORDED_BYTE(get_EntryMode)
    RECORDED_BYTE(get_TermStatus)
    RECORDED_BYTE(get_Key)
    RECORDED_BYTE(get_TrnStatus)
    RECORDED_BYTE(get_SlipPrinted)

    RECORDED_NUMBER(get_ResponseCode)
    RECORDED_NUMBER(get_InvoiceNum)
    RECORDED_NUMBER(get_CompletionInvoiceNum)
    RECORDED_NUMBER(get_TotalsDebitAmt)
    RECORDED_NUMBER(get_TotalsDebitNum)
    RECORDED_NUMBER(get_TotalsCreditAmt)
    RECORDED_NUMBER(get_TotalsCreditNum)
    RECORDED_NUMBER(get_TotalsCancelledAmt)
    RECORDED_NUMBER(get_TotalsCancelledNum)
    RECORDED_NUMBER(get_TxnNum)
    RECORDED_NUMBER(get_Amount)
    RECORDED_NUMBER(get_AddAmount)
    RECORDED_NUMBER(get_TrnBatchNum)
    RECORDED_NUMBER(get_DiscountAttribute)
    RECORDED_NUMBER(get_FlagAcquirer)

    RECORDED_TEXT(get_DateTime)
    RECORDED_TEXT(get_RRN)
    RECORDED_TEXT(get_TerminalID)
    RECORDED_TEXT(get_MerchantID)
    RECORDED_TEXT(get_AuthCode)
    RECORDED_TEXT(get_LastErrorDescription)
    RECORDED_TEXT(get_LastStatMsgDescription)
    RECORDED_TEXT(get_PAN)
    RECORDED_TEXT(get_ExpDate)
    RECORDED_TEXT(get_CardHolder)
    RECORDED_TEXT(get_IssuerName)
    RECORDED_TEXT(get_Receipt)
    RECORDED_TEXT(get_emvAID)
    RECORDED_TEXT(get_Track3)
    RECORDED_TEXT(get_Currency)
    RECORDED_TEXT(get_RNK)
    RECORDED_TEXT(get_CurrencyCode)
    RECORDED_TEXT(get_AddData)
    RECORDED_TEXT(get_TeminalInfo)
    RECORDED_TEXT(get_DiscountName)
    RECORDED_TEXT(get_ECRDataTM)
    RECORDED_TEXT(get_LibraryVersion)
    RECORDED_TEXT(get_ScenarioData)
    RECORDED_TEXT(get_CryptedData)
    RECORDED_TEXT(get_ExtraCardData)
    RECORDED_TEXT(get_DataFile)
    RECORDED_TEXT(get_PanHash)
    RECORDED_TEXT(get_TerminalInfo)
    int WaitResult(unsigned int timeoutMs, unsigned char& out) override {
        // The time-out is recorded as a number, for example WaitResult(500); out gets byteValue
        // only on 0.
        int rc = call("WaitResult", timeoutMs);
        if (rc == 0)
            out = byteValue;
        return rc;
    }

#undef RECORDED_BYTE
#undef RECORDED_NUMBER
#undef RECORDED_TEXT

private:
    void put(std::ostringstream& out, const char* text) {
        // A null text is recorded as "null" in both texts and lastCall.
        std::string shown = text ? text : "null";
        texts.push_back(shown);
        out << shown;
    }
    void put(std::ostringstream& out, char* text) {
        // Records a writable buffer argument exactly as a constant text.
        put(out, static_cast<const char*>(text));
    }
    void put(std::ostringstream& out, unsigned char number) {
        // Widened to a number so the stream prints decimal digits: merchIdx 1 shows as 1, not as
        // the character with code 1.
        putNumber(out, number);
    }
    void put(std::ostringstream& out, bool flag) {
        // Recorded as a number, 1 for true and 0 for false.
        putNumber(out, flag ? 1 : 0);
    }
    void put(std::ostringstream& out, unsigned int number) {
        putNumber(out, number);
    }
    void putNumber(std::ostringstream& out, unsigned long number) {
        // numbers keeps every non-text argument of every call in order, so after several calls a
        // test sees them all one after another.
        numbers.push_back(number);
        out << number;
    }

    // Records name and arguments, then answers with code (or throws).
    template <typename... Args> int call(const char* name, Args... args) {
        // Purchase(100, 0, 1) builds "Purchase(100,0,1)" and appends 100, 0 and 1 to numbers.
        std::ostringstream text;
        text << name << "(";
        // The separator is empty before the first argument and a comma after it; with no arguments
        // the fold is empty and the variable goes unused, hence the attribute.
        [[maybe_unused]] const char* separator = "";
        ((text << separator, put(text, args), separator = ","), ...);
        text << ")";
        return answer(name, text.str());
    }
    int answer(const char* name, const std::string& callText) {
        // The call is recorded before the scripted throw, so a throwing call still shows in called
        // and lastCall.
        called.push_back(name);
        lastCall = callText;
        if (throws)
            throw std::runtime_error("scripted failure");
        // code is returned unchanged, so a test can script any value, including the 10 that a
        // too-long text also gives.
        return code;
    }
    template <typename T> int valueCall(const char* name, T& out, T scripted) {
        // lastCall carries no argument, for example "get_InvoiceNum()"; out is left untouched when
        // code is not 0.
        int rc = answer(name, std::string(name) + "()");
        if (rc == 0)
            out = scripted;
        return rc;
    }
    // The capacity shows in lastCall as the text accessor's only argument.
    int textCall(const char* name, char* buffer, int capacity) {
        capacities.push_back(capacity);
        // Answer first: a non-zero code returns before value is compared or copied.
        int rc = answer(name, std::string(name) + "(" + std::to_string(capacity) + ")");
        if (rc != 0)
            return rc;
        // Exactly value.size() bytes are copied and no terminator is added, so a value as long as
        // the capacity fits; one byte more gives 10 with the buffer unwritten.
        if (value.size() > static_cast<std::size_t>(capacity))
            return 10;
        std::memcpy(buffer, value.data(), value.size());
        return 0;
    }
};
