// Operation entry points: each logs its call and arguments, checks the
// connection and the worker, and under the engine mutex starts its task and
// stores its arguments for the request the worker builds. None waits for the
// terminal.
#include "client/ScreenBlock.h"
#include "client/VELAECRClient.h"

#include "diagnostics/Trace.h"
#include "diagnostics/VELALogger.h"

#include <cstring>
#include <string>

namespace {

// Byte arguments such as merchIdx widen to unsigned here, so they are logged as decimal numbers: a
// merchant index of 2 is written as "MerchIdx: 2", not as the control character with code 2.
void logNumber(const char* label, unsigned value) {
    VELALogger::WriteShort(label + std::to_string(value));
}

// A null text is logged as the label alone.
void logText(const char* label, const char* text) {
    VELALogger::WriteShort(std::string(label) + (text != nullptr ? text : ""));
}

// Characters of an RRN and of a currency code that are used: the fields hold
// that many and their terminator.
const std::size_t kRrnCapacity = 1023;
// The currency field is char[4]: three characters and the terminator that storeCut keeps.
const std::size_t kCurrencyCapacity = 3;

// The part of a text that fits its field: at most capacity bytes are read,
// so that a text filling the field without a terminator is never read past
// its end (neither for the field nor for the log line). Null reads as empty.
std::string usedPart(const char* text, std::size_t capacity) {
    // strnlen stops at the first zero byte or at capacity, whichever comes first. For example,
    // "9801" with capacity 3 gives "980", and "98" gives "98".
    return text != nullptr ? std::string(text, strnlen(text, capacity)) : std::string();
}

void logTextUpTo(const char* label, const char* text, std::size_t capacity) {
    // Used for RRNs and currency codes, so a log line never reads further than the field would
    // store.
    VELALogger::WriteShort(label + usedPart(text, capacity));
}

// Clears field and copies in the used part of text; a longer text is cut, so
// that the field stays terminated.
template <std::size_t N> void storeCut(char (&field)[N], const char* text) {
    // The whole field is cleared first, so no byte of an earlier, longer value survives after a
    // shorter one, and the last byte stays zero.
    std::memset(field, 0, N);
    // N - 1 leaves room for the terminator. For the RRN field, char[1024], a text of 1500
    // characters stores its first 1023.
    const std::string used = usedPart(text, N - 1);
    std::memcpy(field, used.data(), used.size());
}

// The RRN field holds at most 1023 characters; a null RRN leaves it empty.
void storeRrn(char (&field)[kRrnCapacity + 1], const char* rrn) {
    storeCut(field, rrn);
}

// A currency code is three characters (e.g. "980"); a null code leaves the
// field empty.
void storeCurrency(char (&field)[kCurrencyCapacity + 1], const char* code) {
    storeCut(field, code);
}

} // namespace

// Does the same steps as startOperation, written out so that a refusal by the guard leaves its own
// trace line.
int CVELAECRClient::Purchase(unsigned int amount, unsigned int addAmount, unsigned char merchIdx) {
    CLogScope logScope(&m_log);
    CTrace::Write("CVELAECRClient::Purchase | start");
    VELALogger::WriteShort("call Purchase()");
    logNumber("Amount: ", amount);
    logNumber("AddAmount: ", addAmount);
    logNumber("MerchIdx: ", merchIdx);
    int code = ECRC_OK;
    if (!IsOpenedAndInited(code)) {
        CTrace::Write("CVELAECRClient::Purchase | !IsOpenedAndInited(rc)");
        return ret(ECRC_PORTNOTOPENED);
    }
    // Refused with 7 when another task runs; the arguments are stored only when this task starts.
    return startIfIdle(EThreadTask_Purchase, [&](CTransactData& data) {
        data.m_amount = amount;
        data.m_addAmount = addAmount;
        data.m_merchIdx = merchIdx;
    });
}

int CVELAECRClient::Refund(unsigned int amount, unsigned int addAmount, unsigned char merchIdx,
                           char* rrn) {
    CLogScope logScope(&m_log);
    // A null RRN is refused with 1 before any logging and before the guard. It is reported even
    // when the port is closed, where other calls give 5.
    if (rrn == nullptr)
        return ret(ECRC_ERROR);
    VELALogger::WriteShort("call Refund()");
    logNumber("Amount: ", amount);
    logNumber("AddAmount: ", addAmount);
    logNumber("MerchIdx: ", merchIdx);
    // Logs at most 1023 characters, the same part that storeRrn keeps.
    logTextUpTo("RRN: ", rrn, kRrnCapacity);
    return startOperation(EThreadTask_Refund, [&](CTransactData& data) {
        data.m_amount = amount;
        data.m_addAmount = addAmount;
        data.m_merchIdx = merchIdx;
        storeRrn(data.m_rrn, rrn);
    });
}

int CVELAECRClient::Void(unsigned int invoiceNum, unsigned char merchIdx) {
    CLogScope logScope(&m_log);
    VELALogger::WriteShort("call Void()");
    logNumber("InvoceNum: ", invoiceNum);
    logNumber("MerchIdx: ", merchIdx);
    return startOperation(EThreadTask_Void, [&](CTransactData& data) {
        data.m_invoiceNum = invoiceNum;
        data.m_merchIdx = merchIdx;
    });
}

// The operations whose only argument is the merchant index.
int CVELAECRClient::startWithMerchant(const char* callLine, EThreadTask task,
                                      unsigned char merchIdx) {
    VELALogger::WriteShort(callLine);
    logNumber("MerchIdx: ", merchIdx);
    // Every task started here stores only the merchant index; the other fields of the data keep
    // what earlier operations left in them.
    return startOperation(task, [&](CTransactData& data) { data.m_merchIdx = merchIdx; });
}

int CVELAECRClient::Settlement(unsigned char merchIdx) {
    CLogScope logScope(&m_log);
    return startWithMerchant("call Settlement()", EThreadTask_Settlement, merchIdx);
}

int CVELAECRClient::PrintBatchTotals(unsigned char merchIdx) {
    CLogScope logScope(&m_log);
    return startWithMerchant("call PrintBatchTotals()", EThreadTask_PrintBatchTotals, merchIdx);
}

int CVELAECRClient::PurchaseService(unsigned char merchIdx, unsigned int amount,
                                    char* serviceParams) {
    CLogScope logScope(&m_log);
    // As with Refund, the null check comes before the guard, so 1 wins over 5.
    if (serviceParams == nullptr)
        return ret(ECRC_ERROR);
    VELALogger::WriteShort("call PurchaseService()");
    logNumber("MerchIdx: ", merchIdx);
    logNumber("Amount: ", amount);
    // Unlike the RRN, the service parameters are logged without a length limit.
    logText("ServicePararms: ", serviceParams);
    return startOperation(EThreadTask_PurchaseService, [&](CTransactData& data) {
        data.m_merchIdx = merchIdx;
        data.m_amount = amount;
        data.m_serviceParams = serviceParams;
    });
}

int CVELAECRClient::IdentifyCard(unsigned char merchIdx, char* currCode, unsigned char accNumber) {
    CLogScope logScope(&m_log);
    if (currCode == nullptr)
        return ret(ECRC_ERROR);
    VELALogger::WriteShort("call IdentifyCard()");
    logNumber("MerchIdx: ", merchIdx);
    logTextUpTo("CurrCode: ", currCode, kCurrencyCapacity);
    logNumber("AccNumber: ", accNumber);
    // The same currency and account fields as Balance, told apart by m_identifyCard: IdentifyCard
    // sets it to 1 and Balance sets it to 0.
    return startOperation(EThreadTask_IdentifyCard, [&](CTransactData& data) {
        data.m_merchIdx = merchIdx;
        data.m_identifyCard = 1;
        // A longer code is cut to three characters, so "9801" is stored as "980".
        storeCurrency(data.m_currCode, currCode);
        data.m_accNumber = accNumber;
    });
}

int CVELAECRClient::GetTxnNum() {
    CLogScope logScope(&m_log);
    VELALogger::WriteShort("call GetTxnNum()");
    // The overload without a store: the task carries no arguments of its own.
    return startOperation(EThreadTask_GetTxnNum);
}

int CVELAECRClient::GetTxnDataByOrder(unsigned int orderNum) {
    CLogScope logScope(&m_log);
    VELALogger::WriteShort("call GetTxnDataByOrder()");
    logNumber("OrderNum: ", orderNum);
    return startOperation(EThreadTask_GetTxnDataByOrder,
                          [&](CTransactData& data) { data.m_orderNum = orderNum; });
}

int CVELAECRClient::GetTxnDataByInv(unsigned int invoiceNum, unsigned char merchIdx) {
    CLogScope logScope(&m_log);
    VELALogger::WriteShort("call GetTxnDataByInv()");
    logNumber("InvoiceNum: ", invoiceNum);
    logNumber("MerchIdx: ", merchIdx);
    return startOperation(EThreadTask_GetTxnDataByInv, [&](CTransactData& data) {
        data.m_invoiceNum = invoiceNum;
        data.m_merchIdx = merchIdx;
    });
}

int CVELAECRClient::GetBatchTotals(unsigned char merchIdx) {
    CLogScope logScope(&m_log);
    return startWithMerchant("call GetBatchTotals()", EThreadTask_GetBatchTotals, merchIdx);
}

int CVELAECRClient::CheckConnection(unsigned char merchIdx) {
    CLogScope logScope(&m_log);
    return startWithMerchant("call CheckConnection()", EThreadTask_CheckConnection, merchIdx);
}

int CVELAECRClient::ReqCurrReceipt() {
    CLogScope logScope(&m_log);
    VELALogger::WriteShort("call ReqCurrReceipt()");
    return startOperation(EThreadTask_ReqCurrReceipt);
}

int CVELAECRClient::PrintLastSettleCopy(unsigned char merchIdx) {
    CLogScope logScope(&m_log);
    return startWithMerchant("call PrintLastSettleCopy()", EThreadTask_PrintLastSettleCopy,
                             merchIdx);
}

int CVELAECRClient::PrintBatchJournal(unsigned char merchIdx) {
    CLogScope logScope(&m_log);
    return startWithMerchant("call PrintBatchJournal()", EThreadTask_PrintBatchJournal, merchIdx);
}

int CVELAECRClient::ReqReceiptByInv(unsigned int invoiceNum, unsigned char merchIdx) {
    CLogScope logScope(&m_log);
    VELALogger::WriteShort("call ReqReceiptByInv()");
    logNumber("InvoiceNum: ", invoiceNum);
    logNumber("MerchIdx: ", merchIdx);
    return startOperation(EThreadTask_ReqReceiptByInv, [&](CTransactData& data) {
        data.m_invoiceNum = invoiceNum;
        data.m_merchIdx = merchIdx;
    });
}

int CVELAECRClient::SetControlMode(bool mode) {
    CLogScope logScope(&m_log);
    VELALogger::WriteShort("call SetControlMode()");
    // The flag is logged and stored as 1 or 0, never as another value.
    logNumber("ctrlMode: ", mode ? 1 : 0);
    return startOperation(EThreadTask_SetControlMode,
                          [&](CTransactData& data) { data.m_ctrlMode = mode ? 1 : 0; });
}

int CVELAECRClient::ReadKey(unsigned char timeOut) {
    CLogScope logScope(&m_log);
    VELALogger::WriteShort("call ReadKey()");
    logNumber("TimeOut: ", timeOut);
    return startOperation(EThreadTask_ReadKey,
                          [&](CTransactData& data) { data.m_timeOut = timeOut; });
}

// Sends the screen block built by SetLine. The next SetLine starts a new
// block, also when this call is refused because the worker is busy.
int CVELAECRClient::DisplayText(unsigned char beep) {
    CLogScope logScope(&m_log);
    VELALogger::WriteShort("call DisplayText()");
    logNumber("Beep: ", beep);
    int code = ECRC_OK;
    if (!IsOpenedAndInited(code))
        return ret(ECRC_PORTNOTOPENED);
    // m_isNewScreen is changed only inside an engine store, under its lock, and storeAnyTime runs
    // that store even while the worker is busy. This step is why the reset happens before
    // startIfIdle can refuse.
    storeAnyTime([this](CTransactData&) { m_isNewScreen = true; });
    // beep is captured by value, unlike the by-reference captures used elsewhere.
    return startIfIdle(EThreadTask_DisplayText,
                       [beep](CTransactData& data) { data.m_beep = beep; });
}

int CVELAECRClient::SetLine(unsigned char row, unsigned char col, const char* text,
                            unsigned char invert) {
    CLogScope logScope(&m_log);
    VELALogger::WriteShort("call SetLine()");
    logNumber("Row: ", row);
    logNumber("Col: ", col);
    logText("Text: ", text);
    logNumber("Invert: ", invert);
    // While a task runs, the line is not added and 7 is returned. The flag and the line are handed
    // to addScreenLine under the same lock.
    return guardedStore(
        [&](CTransactData& data) { addScreenLine(data, m_isNewScreen, row, col, text, invert); });
}

int CVELAECRClient::ExchangeStatuses(unsigned char ecrStatus) {
    CLogScope logScope(&m_log);
    VELALogger::WriteShort("call ExchangeStatuses()");
    logNumber("ECRStatus: ", ecrStatus);
    return startOperation(EThreadTask_ExchangeStatuses,
                          [&](CTransactData& data) { data.m_ecrStatus = ecrStatus; });
}

int CVELAECRClient::Completion(unsigned char merchIdx, unsigned int amount, const char* rrn,
                               unsigned int invoiceNum) {
    CLogScope logScope(&m_log);
    VELALogger::WriteShort("call Completion()");
    logNumber("MerchIdx: ", merchIdx);
    logNumber("Amount: ", amount);
    // Completion has no null check. A null RRN is logged as the label alone and stored as an empty
    // field.
    logTextUpTo("RRN: ", rrn, kRrnCapacity);
    logNumber("ulInvoiceNum: ", invoiceNum);
    return startOperation(EThreadTask_Completion, [&](CTransactData& data) {
        data.m_merchIdx = merchIdx;
        data.m_amount = amount;
        // The field keeps at most 1023 characters of the RRN.
        storeRrn(data.m_rrn, rrn);
        data.m_invoiceNum = invoiceNum;
    });
}

int CVELAECRClient::ReadCard() {
    CLogScope logScope(&m_log);
    VELALogger::WriteShort("call ReadCard()");
    return startOperation(EThreadTask_ReadCard);
}

int CVELAECRClient::Balance(unsigned char merchIdx, const char* currCode, unsigned char accNumber) {
    CLogScope logScope(&m_log);
    VELALogger::WriteShort("call Balance()");
    logNumber("MerchIdx: ", merchIdx);
    // Unlike IdentifyCard, a null currency code is accepted here and stored as an empty field.
    logTextUpTo("CurrCode: ", currCode, kCurrencyCapacity);
    logNumber("AccNumber: ", accNumber);
    return startOperation(EThreadTask_Balance, [&](CTransactData& data) {
        // Reset to 0, so a Balance never inherits the 1 left by an earlier IdentifyCard.
        data.m_identifyCard = 0;
        storeCurrency(data.m_currCode, currCode);
        data.m_merchIdx = merchIdx;
        data.m_accNumber = accNumber;
    });
}

// Deposit and CashAdvance: the same arguments, different tasks.
int CVELAECRClient::startWithCurrency(const char* callLine, EThreadTask task,
                                      unsigned char merchIdx, unsigned int amount,
                                      const char* currCode, unsigned char accNumber) {
    VELALogger::WriteShort(callLine);
    logNumber("MerchIdx: ", merchIdx);
    logNumber("Amount: ", amount);
    logTextUpTo("CurrCode: ", currCode, kCurrencyCapacity);
    logNumber("AccNumber: ", accNumber);
    // m_identifyCard is not touched here, so Deposit and CashAdvance keep whatever value the last
    // IdentifyCard or Balance stored.
    return startOperation(task, [&](CTransactData& data) {
        storeCurrency(data.m_currCode, currCode);
        data.m_merchIdx = merchIdx;
        data.m_amount = amount;
        data.m_accNumber = accNumber;
    });
}

int CVELAECRClient::Deposit(unsigned char merchIdx, unsigned int amount, const char* currCode,
                            unsigned char accNumber) {
    CLogScope logScope(&m_log);
    return startWithCurrency("call Deposit()", EThreadTask_Deposit, merchIdx, amount, currCode,
                             accNumber);
}

int CVELAECRClient::POSGetInfo() {
    CLogScope logScope(&m_log);
    VELALogger::WriteShort("call POSGetInfo()");
    return startOperation(EThreadTask_POSGetInfo);
}

int CVELAECRClient::POSExTransaction() {
    CLogScope logScope(&m_log);
    VELALogger::WriteShort("call POSExTransaction()");
    return startOperation(EThreadTask_POSExTransaction);
}

int CVELAECRClient::SelectApp(const char* appName, unsigned int appIdx) {
    CLogScope logScope(&m_log);
    if (appName == nullptr)
        return ret(ECRC_ERROR);
    VELALogger::WriteShort("call SelectApp()");
    logText("AppName: ", appName);
    logNumber("AppIdx: ", appIdx);
    return startOperation(EThreadTask_SelectApp, [&](CTransactData& data) {
        data.m_appName = appName;
        data.m_appIdx = appIdx;
    });
}

int CVELAECRClient::CloseApp() {
    CLogScope logScope(&m_log);
    VELALogger::WriteShort("call CloseApp()");
    return startOperation(EThreadTask_CloseApp);
}

int CVELAECRClient::StartScenario(unsigned int scenarioID, const char* scenarioData) {
    CLogScope logScope(&m_log);
    // A null scenario text gives 1 before the guard, like the other calls that take a required
    // text.
    if (scenarioData == nullptr)
        return ret(ECRC_ERROR);
    VELALogger::WriteShort("call StartScenario()");
    logNumber("ScenarioID: ", scenarioID);
    logText("ScenarioData: ", scenarioData);
    return startOperation(EThreadTask_StartScenario, [&](CTransactData& data) {
        data.m_scenarioID = scenarioID;
        data.m_scenarioData = scenarioData;
    });
}

// Extra print or XML data go with every later request that carries them; a
// null or empty text stops them. Stored also while an operation runs.
int CVELAECRClient::storeExtraData(std::string CTransactData::*member, const char* data) {
    int code = ECRC_OK;
    // Needs an initialised connection but not an idle worker, so the text can change while an
    // operation runs.
    if (!IsOpenedAndInited(code))
        return ret(ECRC_PORTNOTOPENED);
    // member selects the field, so one store serves both setters. A null text is stored as "", the
    // same as an empty one.
    storeAnyTime(
        [&](CTransactData& parameters) { parameters.*member = data != nullptr ? data : ""; });
    // Passes through ret, so a successful call also records 0 as the last result.
    return ret(ECRC_OK);
}

int CVELAECRClient::SetExtraPrintData(const char* data) {
    CLogScope logScope(&m_log);
    VELALogger::WriteShort("call SetExtraPrintData()");
    logText("ExtraPrintData: ", data);
    // Stored in m_extraPrintData, which later requests carry until it is replaced.
    return storeExtraData(&CTransactData::m_extraPrintData, data);
}

int CVELAECRClient::SetExtraXmlData(const char* data) {
    CLogScope logScope(&m_log);
    VELALogger::WriteShort("call SetExtraXmlData()");
    logText("ExtraXmlData: ", data);
    // Stored in m_extraXmlData, kept apart from the print data.
    return storeExtraData(&CTransactData::m_extraXmlData, data);
}

// The file is read and checked by the worker when it sends it.
int CVELAECRClient::SendFile(const char* path, unsigned char dataType, unsigned char command) {
    CLogScope logScope(&m_log);
    // A null path gives 1 before the guard; the file itself is not opened here.
    if (path == nullptr)
        return ret(ECRC_ERROR);
    VELALogger::WriteShort("call SendFile() ");
    logText("FullPath: ", path);
    logNumber("ECRDataType: ", dataType);
    logNumber("ECRCommand: ", command);
    return startOperation(EThreadTask_SendFile, [&](CTransactData& data) {
        data.m_fullPath = path;
        // The data type and command are members of the client, not of the stored data. They are
        // set inside the store, so they change only when the task starts, under the engine lock.
        m_ecrDataType = dataType;
        m_ecrCommand = command;
    });
}

// The screen number stays in force for every later DisplayText.
int CVELAECRClient::SetScreen(unsigned int screenNumber) {
    CLogScope logScope(&m_log);
    VELALogger::WriteShort("call SetScreen() ");
    logNumber("ScreenNumber: ", screenNumber);
    // guardedStore refuses with 7 while a task runs, so the screen number cannot change under a
    // running operation. It also needs the connection, giving 5 otherwise.
    return guardedStore([&](CTransactData&) { m_screenNumber = screenNumber; });
}

// Asks a running purchase or scenario to correct its amounts. Needs no
// connection and leaves the last result alone. Made while neither runs, it
// changes nothing: a later payment must never carry a stale correction. It
// still returns 0, as callers have always been given.
int CVELAECRClient::CorrectTransaction(unsigned int amount, unsigned int addAmount) {
    CLogScope logScope(&m_log);
    VELALogger::WriteShort("call CorrectTransaction() ");
    logNumber("Amount: ", amount);
    logNumber("lAddAmount: ", addAmount);
    // requestCorrection returns false when neither a purchase nor a scenario is running. That case
    // is logged only; the call's result does not show it.
    if (!requestCorrection(amount, addAmount))
        VELALogger::WriteShort("correction ignored: no purchase or scenario is running");
    return ECRC_OK;
}

int CVELAECRClient::CashAdvance(unsigned char merchIdx, unsigned int amount, const char* currCode,
                                unsigned char accNumber) {
    CLogScope logScope(&m_log);
    // The same steps as Deposit with a different task. A null currency code is stored as an empty
    // field.
    return startWithCurrency("call CashAdvance()", EThreadTask_CashAdvance, merchIdx, amount,
                             currCode, accNumber);
}

int CVELAECRClient::ReadBankCard() {
    CLogScope logScope(&m_log);
    VELALogger::WriteShort("call ReadBankCard()");
    // No arguments are stored; the guard and the idle check alone decide between 5, 7 and the
    // start of the task.
    return startOperation(EThreadTask_ReadBankCard);
}

int CVELAECRClient::ReqDataFile() {
    CLogScope logScope(&m_log);
    VELALogger::WriteShort("call ReqDataFile()");
    // The file arrives through the worker's result, read afterwards with get_DataFile or
    // get_DataFileBinary.
    return startOperation(EThreadTask_ReqDataFile);
}
