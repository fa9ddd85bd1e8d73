// The exported C functions: thin adapters over the one library instance.
// Each reads glVELALib afresh (-1 without an instance), forwards the call
// unchanged and folds the facade's code into the C result. No exception
// leaves this file: every adapter turns one into -1 (code 1).
#include "velaecr.h"
#include "velaecr_client.h"

#include "api/InstanceGuard.h"
#include "api/PublicCodes.h"
#include "api/TextCapacities.h"
#include "client/TextConversion.h"
#include "engine/ECRCodes.h"

#include <cstring>
#include <vector>

// The one instance every adapter reaches. InstanceGuard.h's replaceInstance and destroyInstance
// set it only with the guard held alone, and withInstance reads it with the guard held shared, so
// it cannot change during a call. While it is null, every function here except InitializeVELA and
// UninitializeVELA returns -1.
CVELAClient* glVELALib = nullptr;
void* creatVELAInstance = nullptr;
void* destroyVELAInstance = nullptr;

namespace {

// Without an instance, and for any exception (which must not reach a C
// caller), the result is -1: code 1 negated.
const int kFailed = -ECRC_ERROR;

// How much of the caller's buffer is cleared before the value is asked for,
// where less than the value's capacity.
const int kPanCleared = 20;
// Only PAN and ExpDate use these two counts. They clear that many leading bytes before the call,
// so a failing call leaves the caller an empty string there rather than an earlier value. The
// other short texts pass 0 and leave the buffer as it was on failure.
const int kExpDateCleared = 5;

// Member pointers to the facade's getters, so that one helper serves every getter of a form. Each
// getter returns 0 or a non-zero code, and the helpers read its out-argument only after 0.
typedef int (CVELAClient::*ByteAccessor)(unsigned char&);
typedef int (CVELAClient::*NumberAccessor)(unsigned int&);
// The getter gets a buffer and the number of text bytes it may write; the helper always hands it
// one byte more than that.
typedef int (CVELAClient::*TextAccessor)(char*, int);

// Command form: 0, or minus the facade's code.
template <typename Call> int commandResult(Call call) {
    // Negating keeps success at 0 and puts a code below zero, e.g. a facade code of 5 comes back
    // as -5.
    return withInstance(kFailed, [&](CVELAClient& client) { return -call(client); });
}

// Byte form: the value 0..255, or minus the facade's code.
int byteResult(ByteAccessor accessor) {
    return withInstance(kFailed, [accessor](CVELAClient& client) {
        unsigned char value = 0;
        int code = (client.*accessor)(value);
        // A byte is 0..255 and never negative: code 0 with value 200 gives 200, while code 3 gives
        // -3.
        return code != 0 ? -code : static_cast<int>(value);
    });
}

// Number form: the unsigned value passed back as int (2^31 and above come
// back negative), or minus the facade's code.
int numberResult(NumberAccessor accessor) {
    // The value starts at 0, so a getter that returns 0 without writing it gives 0.
    return withInstance(kFailed, [accessor](CVELAClient& client) {
        unsigned int value = 0;
        int code = (client.*accessor)(value);
        // The cast wraps, e.g. 3000000000 comes back as 3000000000 - 2^32 = -1294967296;
        // converting the int back to unsigned recovers it.
        return code != 0 ? -code : static_cast<int>(value);
    });
}

// Text form: clears the named part of the caller's buffer, asks for the value
// through a zeroed buffer one byte longer than the capacity (so a value that
// fills the capacity stays terminated), then clears 2 x L + 1 bytes of the
// caller's buffer and converts the value into it from CP1251 to UTF-8.
// Without a CP1251 converter on the system the buffer is left cleared
// (terminated and empty) and the result is -1. A null buffer gives -1.
int textResult(char* buffer, int capacity, int cleared, TextAccessor accessor) {
    return withInstance(kFailed, [&](CVELAClient& client) {
        // This check runs inside the shared hold, so without an instance a null buffer also gives
        // -1, from withInstance itself.
        if (buffer == nullptr)
            return kFailed;
        // A count of 0 leaves the caller's bytes untouched here. Receipt and the other long texts
        // clear their whole capacity, PAN 20 bytes and ExpDate 5.
        std::memset(buffer, 0, static_cast<std::size_t>(cleared));
        // The zeroed extra byte ends the text even when the getter writes every byte it was told
        // of, e.g. capacity 20 gives 21 bytes.
        std::vector<char> value(static_cast<std::size_t>(capacity) + 1, '\0');
        // The getter is told capacity, not capacity + 1, so the last byte of value is never
        // written.
        int code = (client.*accessor)(value.data(), capacity);
        // On failure the caller's buffer holds only what the first clearing left; nothing of the
        // new value reaches it.
        if (code != 0)
            return -code;
        // The length runs to the first zero byte, so it is at most capacity.
        std::size_t length = std::strlen(value.data());
        // The conversion gets 2 x L bytes of room, and the byte after them stays zero, so the
        // result is always terminated. With the header's sizes of 2 x C + 1 this never runs past
        // the caller's buffer, since L is at most C. E.g. "ABC" clears 7 bytes and gives the
        // conversion 6.
        std::memset(buffer, 0, 2 * length + 1);
        // A failed conversion gives -1 even though the facade call returned 0.
        return cp1251ToUtf8(value.data(), length, buffer, 2 * length) ? 0 : kFailed;
    });
}

// Binary form: the bytes in the caller's buffer and their count in *length;
// on failure minus the code with *length unchanged. A null pointer gives -1.
int binaryResult(char* buffer, int* length) {
    return withInstance(kFailed, [&](CVELAClient& client) {
        if (buffer == nullptr || length == nullptr)
            return kFailed;
        int count = 0;
        // The getter is told the capacity kDataFileBytes, so the caller's buffer must hold
        // VELA_DATA_FILE_BINARY_SIZE bytes. No terminator is added: the count alone marks the end.
        int code = client.get_DataFileBinary(buffer, count, kDataFileBytes);
        if (code != 0)
            return -code;
        *length = count;
        return 0;
    });
}

} // namespace

// ---- Life cycle ----

int VELALib_InitializeVELA(void) {
    // Failure is a positive 1 here, unlike the negated results of the other functions.
    // replaceInstance first wakes any thread blocked in WaitResult so that the exclusive hold can
    // be taken, and then frees any earlier instance.
    return replaceInstance() ? 0 : ECRC_ERROR;
}

int VELALib_UninitializeVELA(void) {
    // The result is 0 even when there was no instance; a repeated call only releases waiters and
    // then finds the pointer null.
    removeInstance();
    return 0;
}

// ---- Connection, control and operations: the command form ----

int VELALib_CommOpen(const char* port, unsigned int baudRate) {
    // Text arguments reach the facade as given, with no null check and no conversion here, unlike
    // the Java adapter, which first turns its strings into CP1251.
    return commandResult([&](CVELAClient& client) { return client.CommOpen(port, baudRate); });
}

int VELALib_CommOpenTCP(const char* address, const char* port) {
    return commandResult([&](CVELAClient& client) { return client.CommOpenTCP(address, port); });
}

int VELALib_CommOpenAuto(unsigned int baudRate) {
    return commandResult([&](CVELAClient& client) { return client.CommOpenAuto(baudRate); });
}

int VELALib_CommClose(void) {
    return commandResult([&](CVELAClient& client) { return client.CommClose(); });
}

int VELALib_UseMac(unsigned char flag, const char* text) {
    return commandResult([&](CVELAClient& client) { return client.UseMac(flag, text); });
}

int VELALib_Confirm(void) {
    return commandResult([&](CVELAClient& client) { return client.Confirm(); });
}

int VELALib_Cancel(void) {
    return commandResult([&](CVELAClient& client) { return client.Cancel(); });
}

int VELALib_Ping(void) {
    return commandResult([&](CVELAClient& client) { return client.Ping(); });
}

int VELALib_CheckTerminal(void) {
    return commandResult([&](CVELAClient& client) { return client.CheckTerminal(); });
}

int VELALib_SetErrorLang(unsigned char language) {
    return commandResult([&](CVELAClient& client) { return client.SetErrorLang(language); });
}

int VELALib_useLogging(unsigned char level, const char* path) {
    return commandResult([&](CVELAClient& client) { return client.useLogging(level, path); });
}

// Amounts and indexes pass with the C types the facade takes; nothing is range-checked here.
int VELALib_Purchase(unsigned int amount, unsigned int addAmount, unsigned char merchIdx) {
    return commandResult(
        [&](CVELAClient& client) { return client.Purchase(amount, addAmount, merchIdx); });
}

int VELALib_Refund(unsigned int amount, unsigned int addAmount, unsigned char merchIdx, char* rrn) {
    // The rrn pointer goes to the facade as the caller's own memory.
    return commandResult(
        [&](CVELAClient& client) { return client.Refund(amount, addAmount, merchIdx, rrn); });
}

int VELALib_Void(unsigned int invoiceNum, unsigned char merchIdx) {
    return commandResult([&](CVELAClient& client) { return client.Void(invoiceNum, merchIdx); });
}

int VELALib_Settlement(unsigned char merchIdx) {
    return commandResult([&](CVELAClient& client) { return client.Settlement(merchIdx); });
}

int VELALib_PrintBatchTotals(unsigned char merchIdx) {
    return commandResult([&](CVELAClient& client) { return client.PrintBatchTotals(merchIdx); });
}

int VELALib_PurchaseService(unsigned char merchIdx, unsigned int amount, char* serviceParams) {
    return commandResult([&](CVELAClient& client) {
        return client.PurchaseService(merchIdx, amount, serviceParams);
    });
}

int VELALib_IdentifyCard(unsigned char merchIdx, char* currCode, unsigned char accNumber) {
    return commandResult(
        [&](CVELAClient& client) { return client.IdentifyCard(merchIdx, currCode, accNumber); });
}

int VELALib_GetTxnNum(void) {
    return commandResult([&](CVELAClient& client) { return client.GetTxnNum(); });
}

int VELALib_GetTxnDataByOrder(unsigned int orderNum) {
    return commandResult([&](CVELAClient& client) { return client.GetTxnDataByOrder(orderNum); });
}

int VELALib_GetTxnDataByInv(unsigned int invoiceNum, unsigned char merchIdx) {
    return commandResult(
        [&](CVELAClient& client) { return client.GetTxnDataByInv(invoiceNum, merchIdx); });
}

int VELALib_GetBatchTotals(unsigned char merchIdx) {
    return commandResult([&](CVELAClient& client) { return client.GetBatchTotals(merchIdx); });
}

int VELALib_CheckConnection(unsigned char merchIdx) {
    return commandResult([&](CVELAClient& client) { return client.CheckConnection(merchIdx); });
}

int VELALib_ReqCurrReceipt(void) {
    return commandResult([&](CVELAClient& client) { return client.ReqCurrReceipt(); });
}

int VELALib_PrintLastSettleCopy(unsigned char merchIdx) {
    return commandResult([&](CVELAClient& client) { return client.PrintLastSettleCopy(merchIdx); });
}

int VELALib_PrintBatchJournal(unsigned char merchIdx) {
    return commandResult([&](CVELAClient& client) { return client.PrintBatchJournal(merchIdx); });
}

int VELALib_ReqReceiptByInv(unsigned int invoiceNum, unsigned char merchIdx) {
    return commandResult(
        [&](CVELAClient& client) { return client.ReqReceiptByInv(invoiceNum, merchIdx); });
}

// Taken as a byte: hosts whose true is -1 or 255 pass any non-zero value,
// and only a real bool reaches the facade.
int VELALib_SetControlMode(unsigned char mode) {
    return commandResult([&](CVELAClient& client) { return client.SetControlMode(mode != 0); });
}

int VELALib_ReadKey(unsigned char timeOut) {
    return commandResult([&](CVELAClient& client) { return client.ReadKey(timeOut); });
}

int VELALib_DisplayText(unsigned char beep) {
    return commandResult([&](CVELAClient& client) { return client.DisplayText(beep); });
}

int VELALib_SetLine(unsigned char row, unsigned char col, const char* text, unsigned char invert) {
    return commandResult(
        [&](CVELAClient& client) { return client.SetLine(row, col, text, invert); });
}

int VELALib_ExchangeStatuses(unsigned char ecrStatus) {
    return commandResult([&](CVELAClient& client) { return client.ExchangeStatuses(ecrStatus); });
}

int VELALib_Completion(unsigned char merchIdx, unsigned int amount, const char* rrn,
                       unsigned int invoiceNum) {
    return commandResult(
        [&](CVELAClient& client) { return client.Completion(merchIdx, amount, rrn, invoiceNum); });
}

int VELALib_ReadCard(void) {
    return commandResult([&](CVELAClient& client) { return client.ReadCard(); });
}

int VELALib_Balance(unsigned char merchIdx, const char* currCode, unsigned char accNumber) {
    return commandResult(
        [&](CVELAClient& client) { return client.Balance(merchIdx, currCode, accNumber); });
}

int VELALib_Deposit(unsigned char merchIdx, unsigned int amount, const char* currCode,
                    unsigned char accNumber) {
    return commandResult(
        [&](CVELAClient& client) { return client.Deposit(merchIdx, amount, currCode, accNumber); });
}

int VELALib_POSGetInfo(void) {
    return commandResult([&](CVELAClient& client) { return client.POSGetInfo(); });
}

int VELALib_POSExTransaction(void) {
    return commandResult([&](CVELAClient& client) { return client.POSExTransaction(); });
}

int VELALib_SelectApp(const char* appName, unsigned int appIdx) {
    return commandResult([&](CVELAClient& client) { return client.SelectApp(appName, appIdx); });
}

int VELALib_CloseApp(void) {
    return commandResult([&](CVELAClient& client) { return client.CloseApp(); });
}

int VELALib_StartScenario(unsigned int scenarioID, const char* scenarioData) {
    return commandResult(
        [&](CVELAClient& client) { return client.StartScenario(scenarioID, scenarioData); });
}

int VELALib_SetExtraPrintData(const char* data) {
    return commandResult([&](CVELAClient& client) { return client.SetExtraPrintData(data); });
}

int VELALib_SetExtraXmlData(const char* data) {
    return commandResult([&](CVELAClient& client) { return client.SetExtraXmlData(data); });
}

int VELALib_SendFile(const char* path, unsigned char dataType, unsigned char command) {
    return commandResult(
        [&](CVELAClient& client) { return client.SendFile(path, dataType, command); });
}

int VELALib_SetScreen(unsigned int screenNumber) {
    return commandResult([&](CVELAClient& client) { return client.SetScreen(screenNumber); });
}

int VELALib_CorrectTransaction(unsigned int amount, unsigned int addAmount) {
    return commandResult(
        [&](CVELAClient& client) { return client.CorrectTransaction(amount, addAmount); });
}

int VELALib_CashAdvance(unsigned char merchIdx, unsigned int amount, const char* currCode,
                        unsigned char accNumber) {
    return commandResult([&](CVELAClient& client) {
        return client.CashAdvance(merchIdx, amount, currCode, accNumber);
    });
}

int VELALib_ReadBankCard(void) {
    return commandResult([&](CVELAClient& client) { return client.ReadBankCard(); });
}

int VELALib_ReqDataFile(void) {
    return commandResult([&](CVELAClient& client) { return client.ReqDataFile(); });
}

// ---- Byte results ----

int VELALib_LastResult(void) {
    return byteResult(&CVELAClient::get_LastResult);
}
int VELALib_LastErrorCode(void) {
    return byteResult(&CVELAClient::get_LastErrorCode);
}
int VELALib_TxnType(void) {
    return byteResult(&CVELAClient::get_TxnType);
}
int VELALib_LastStatMsgCode(void) {
    return byteResult(&CVELAClient::get_LastStatMsgCode);
}
int VELALib_SignVerif(void) {
    return byteResult(&CVELAClient::get_SignVerif);
}
int VELALib_EntryMode(void) {
    return byteResult(&CVELAClient::get_EntryMode);
}
int VELALib_TermStatus(void) {
    return byteResult(&CVELAClient::get_TermStatus);
}
int VELALib_Key(void) {
    return byteResult(&CVELAClient::get_Key);
}
int VELALib_TrnStatus(void) {
    return byteResult(&CVELAClient::get_TrnStatus);
}
int VELALib_SlipPrinted(void) {
    return byteResult(&CVELAClient::get_SlipPrinted);
}

// ---- Number results ----

int VELALib_ResponseCode(void) {
    // Values from 2^31 up come back negative, as numberResult shows with its example.
    return numberResult(&CVELAClient::get_ResponseCode);
}
int VELALib_InvoiceNum(void) {
    return numberResult(&CVELAClient::get_InvoiceNum);
}
int VELALib_TotalsDebitAmt(void) {
    return numberResult(&CVELAClient::get_TotalsDebitAmt);
}
int VELALib_TotalsDebitNum(void) {
    return numberResult(&CVELAClient::get_TotalsDebitNum);
}
int VELALib_TotalsCreditAmt(void) {
    return numberResult(&CVELAClient::get_TotalsCreditAmt);
}
int VELALib_TotalsCreditNum(void) {
    return numberResult(&CVELAClient::get_TotalsCreditNum);
}
int VELALib_TotalsCancelledAmt(void) {
    return numberResult(&CVELAClient::get_TotalsCancelledAmt);
}
int VELALib_TotalsCancelledNum(void) {
    return numberResult(&CVELAClient::get_TotalsCancelledNum);
}
int VELALib_TxnNum(void) {
    return numberResult(&CVELAClient::get_TxnNum);
}
int VELALib_Amount(void) {
    return numberResult(&CVELAClient::get_Amount);
}
int VELALib_AddAmount(void) {
    return numberResult(&CVELAClient::get_AddAmount);
}
int VELALib_TrnBatchNum(void) {
    return numberResult(&CVELAClient::get_TrnBatchNum);
}
int VELALib_DiscountAttribute(void) {
    return numberResult(&CVELAClient::get_DiscountAttribute);
}
int VELALib_FlagAcquirer(void) {
    return numberResult(&CVELAClient::get_FlagAcquirer);
}

// ---- Text results ----

int VELALib_DateTime(char* buffer) {
    // A short text with nothing cleared first: on a failing call the caller's buffer is left
    // exactly as it was.
    return textResult(buffer, kShortText, 0, &CVELAClient::get_DateTime);
}

int VELALib_RRN(char* buffer) {
    return textResult(buffer, kShortText, 0, &CVELAClient::get_RRN);
}

int VELALib_TerminalID(char* buffer) {
    return textResult(buffer, kShortText, 0, &CVELAClient::get_TerminalID);
}

int VELALib_MerchantID(char* buffer) {
    return textResult(buffer, kShortText, 0, &CVELAClient::get_MerchantID);
}

int VELALib_AuthCode(char* buffer) {
    return textResult(buffer, kShortText, 0, &CVELAClient::get_AuthCode);
}

int VELALib_LastErrorDescription(char* buffer) {
    return textResult(buffer, kShortText, 0, &CVELAClient::get_LastErrorDescription);
}

int VELALib_LastStatMsgDescription(char* buffer) {
    return textResult(buffer, kShortText, 0, &CVELAClient::get_LastStatMsgDescription);
}

int VELALib_PAN(char* buffer) {
    // The first 20 bytes are zeroed before the call, so a failing call leaves an empty string, not
    // a number left from an earlier call.
    return textResult(buffer, kShortText, kPanCleared, &CVELAClient::get_PAN);
}

int VELALib_ExpDate(char* buffer) {
    return textResult(buffer, kShortText, kExpDateCleared, &CVELAClient::get_ExpDate);
}

int VELALib_CardHolder(char* buffer) {
    return textResult(buffer, kShortText, 0, &CVELAClient::get_CardHolder);
}

int VELALib_IssueName(char* buffer) {
    return textResult(buffer, kShortText, 0, &CVELAClient::get_IssuerName);
}

int VELALib_emvAID(char* buffer) {
    return textResult(buffer, kShortText, 0, &CVELAClient::get_emvAID);
}

int VELALib_Track3(char* buffer) {
    return textResult(buffer, kShortText, 0, &CVELAClient::get_Track3);
}

int VELALib_Currency(char* buffer) {
    return textResult(buffer, kShortText, 0, &CVELAClient::get_Currency);
}

int VELALib_RNK(char* buffer) {
    return textResult(buffer, kShortText, 0, &CVELAClient::get_RNK);
}

int VELALib_CurrencyCode(char* buffer) {
    return textResult(buffer, kShortText, 0, &CVELAClient::get_CurrencyCode);
}

int VELALib_DiscountName(char* buffer) {
    return textResult(buffer, kShortText, 0, &CVELAClient::get_DiscountName);
}

int VELALib_ECRDataTM(char* buffer) {
    return textResult(buffer, kShortText, 0, &CVELAClient::get_ECRDataTM);
}

int VELALib_LibraryVersion(char* buffer) {
    return textResult(buffer, kShortText, 0, &CVELAClient::get_LibraryVersion);
}

int VELALib_PanHash(char* buffer) {
    return textResult(buffer, kShortText, 0, &CVELAClient::get_PanHash);
}

int VELALib_Receipt(char* buffer) {
    // Long texts clear their whole capacity C first. That is less than the 2 x C + 1 bytes the
    // caller's buffer holds, so a failing call leaves the first C bytes zero.
    return textResult(buffer, kReceiptText, kReceiptText, &CVELAClient::get_Receipt);
}

int VELALib_AddData(char* buffer) {
    return textResult(buffer, kAddDataText, kAddDataText, &CVELAClient::get_AddData);
}

int VELALib_TerminalInfo(char* buffer) {
    return textResult(buffer, kTerminalInfoText, kTerminalInfoText, &CVELAClient::get_TeminalInfo);
}

int VELALib_ScenarioData(char* buffer) {
    return textResult(buffer, kScenarioDataText, kScenarioDataText, &CVELAClient::get_ScenarioData);
}

int VELALib_CryptedData(char* buffer) {
    return textResult(buffer, kCryptedDataText, kCryptedDataText, &CVELAClient::get_CryptedData);
}

int VELALib_ExtraCardData(char* buffer) {
    return textResult(buffer, kExtraCardText, kExtraCardText, &CVELAClient::get_ExtraCardData);
}

int VELALib_DataFile(char* buffer) {
    return textResult(buffer, kDataFileText, kDataFileText, &CVELAClient::get_DataFile);
}

// ---- Binary result ----

int VELALib_DataFileBinary(char* buffer, int* length) {
    return binaryResult(buffer, length);
}

int VELALib_SetOutcomeGuard(const char* journalPath) {
    // The journal path goes to the facade unconverted, like every text argument here.
    return commandResult([&](CVELAClient& client) { return client.SetOutcomeGuard(journalPath); });
}

int VELALib_OutcomeState(void) {
    // Not negated: the facade's value comes back as it is, and only a missing instance or an
    // exception gives -1.
    return withInstance(kFailed, [](CVELAClient& client) { return client.OutcomeState(); });
}

int VELALib_ResolveOutcome(void) {
    return commandResult([](CVELAClient& client) { return client.ResolveOutcome(); });
}

int VELALib_DismissOutcome(void) {
    return commandResult([](CVELAClient& client) { return client.DismissOutcome(); });
}

// ---- Waiting ----

// The last result once the operation has ended, a status message has come or
// the time is up; -1 without an instance and for one being freed meanwhile.
int VELALib_WaitResult(unsigned int timeoutMs) {
    // This has the same shape as byteResult, but it passes a time-out, so it cannot go through a
    // ByteAccessor pointer.
    return withInstance(kFailed, [timeoutMs](CVELAClient& client) {
        unsigned char value = 0;
        // The wait runs with the guard held shared. InitializeVELA and UninitializeVELA call
        // releaseWaiters, which ends it early so that they can take the guard alone instead of
        // waiting out timeoutMs.
        int code = client.WaitResult(timeoutMs, value);
        return code != 0 ? -code : static_cast<int>(value);
    });
}
