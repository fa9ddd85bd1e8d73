#ifndef VELAECR_CLIENT_H
#define VELAECR_CLIENT_H

/*
 * velaecr_client.h: the class interface of the payment-terminal client, for
 * C++ hosts that make instances of their own with create()/destroy() or
 * VELAFactory. Each instance has its own connection, worker thread and
 * results, independent of the instance the VELALib_* functions use
 * (velaecr.h), and every method backs the C function named in its comment,
 * with the differences listed here and at the method.
 *
 * Codes
 *   Every method returns 0 on success or a positive result code: the codes
 *   of velaecr.h without the minus sign (1 error or refused argument, 5 not
 *   connected, 7 another operation runs, 8 no such field, 10 value longer
 *   than the capacity, ...; connection calls and finished operations may
 *   also report 101..116, 201..207 and 301..317). There is no -1 for a
 *   missing instance: the object is the instance. Byte and number results
 *   are not folded into the return value: the method returns the code and
 *   writes the value into its reference argument (left unchanged on
 *   failure), so numbers of 2^31 and more read correctly here.
 *
 * Texts
 *   Texts passed in go to the terminal unchanged (CP1251 expected). Text
 *   results are NOT converted: buffer receives the terminal's CP1251 bytes.
 *   size is the value capacity C (128 for most fields, as each C function
 *   of velaecr.h gives it): on success the first size bytes of buffer are
 *   set to zero and the value copied in, so a value of exactly size bytes
 *   has no terminator; pass a buffer of size + 1 bytes with its last byte
 *   zero to always get a terminated text. A value longer than size gives 10
 *   and leaves buffer untouched; a missing field gives 8. Convert with
 *   Utf8ToCp1251() (velaecr.h: CP1251 to UTF-8 despite its name) when the
 *   host needs UTF-8.
 *
 * Result state
 *   As in velaecr.h: a field read successfully clears the error kind of a
 *   failed operation unless the method says it leaves the recorded state
 *   alone, so read get_LastErrorCode() and get_LastErrorDescription()
 *   first.
 *
 * Blocking
 *   Operations (Purchase() and the like) only check, record and hand the
 *   work to the instance's worker thread: they return at once with 0
 *   (started), 5 (not connected) or 7 (another operation runs); poll
 *   get_LastResult() until it is no longer 2. Accessors return at once.
 *   Only CommOpen(), CommOpenTCP(), CommOpenAuto(), CommClose() and the
 *   destructor wait (for the terminal or the worker thread).
 *
 * Threads
 *   Every method may be called from any thread, also while an operation
 *   runs; the instance serialises what the calls and its worker share. The
 *   destructor must not overlap any other call on the same instance, with
 *   one exception: threads blocked in WaitResult() are woken and waited for.
 *
 * Ownership
 *   create() and VELAFactory::createVELAIns() return a new instance owned
 *   by the caller (null from create() when none could be made); free it
 *   with destroy() or VELAFactory::destroyVELAIns(), which delete it
 *   through the virtual destructor and so close its connection first. The
 *   caller owns every buffer it passes; no pointer is kept after a call
 *   returns.
 */

#include "velaecr_export.h"

class VELA_EXPORT CVELAClient {
public:
    /* Deleting an instance closes its connection and joins its worker. */
    virtual ~CVELAClient() {}
    /* VELALib_CommOpen(). Blocks for the open and the initialisation. A port
     * that another program or instance has open gives 2. */
    virtual int CommOpen(const char* port, unsigned int baudRate) = 0;
    /* VELALib_CommOpenTCP(). Blocks for the connection (an address that does
     * not answer is given up after 15 s, refused attempts are repeated for
     * about 3 s: about 18 s at most) and the initialisation. */
    virtual int CommOpenTCP(const char* address, const char* port) = 0;
    /* VELALib_CommOpenAuto(). Blocks for the pings of every listed device. */
    virtual int CommOpenAuto(unsigned int baudRate) = 0;
    /* VELALib_CommClose(). Blocks until the worker has ended. */
    virtual int CommClose() = 0;
    /* VELALib_UseMac(): ignores both arguments, returns 0. */
    virtual int UseMac(unsigned char flag, const char* text) = 0;
    /* VELALib_Confirm(). */
    virtual int Confirm() = 0;
    /* VELALib_Cancel(). */
    virtual int Cancel() = 0;
    /* VELALib_Purchase(): amounts in minor units. */
    virtual int Purchase(unsigned int amount, unsigned int addAmount, unsigned char merchIdx) = 0;
    /* VELALib_Refund(); a null rrn gives 1. */
    virtual int Refund(unsigned int amount, unsigned int addAmount, unsigned char merchIdx,
                       char* rrn) = 0;
    /* VELALib_Void(). */
    virtual int Void(unsigned int invoiceNum, unsigned char merchIdx) = 0;
    /* VELALib_Settlement(). */
    virtual int Settlement(unsigned char merchIdx) = 0;
    /* VELALib_PrintBatchTotals(). */
    virtual int PrintBatchTotals(unsigned char merchIdx) = 0;
    /* VELALib_PurchaseService(); a null serviceParams gives 1. */
    virtual int PurchaseService(unsigned char merchIdx, unsigned int amount,
                                char* serviceParams) = 0;
    /* VELALib_SetErrorLang(): 0 English, 1 Ukrainian, 2 Russian; 1 for another
     * value. */
    virtual int SetErrorLang(unsigned char language) = 0;
    /* VELALib_IdentifyCard(); a null currCode gives 1. */
    virtual int IdentifyCard(unsigned char merchIdx, char* currCode, unsigned char accNumber) = 0;
    /* VELALib_LastResult(): value 0 succeeded (or none ran), 1 failed, 2 running.
     * Always returns 0. */
    virtual int get_LastResult(unsigned char& value) = 0;
    /* VELALib_LastErrorCode(): value is the error kind 0..4. Always returns 0. */
    virtual int get_LastErrorCode(unsigned char& value) = 0;
    /* VELALib_ResponseCode(). Leaves the recorded state alone. */
    virtual int get_ResponseCode(unsigned int& value) = 0;
    /* VELALib_DateTime(): twelve digits YYMMDDhhmmss. */
    virtual int get_DateTime(char* buffer, int size) = 0;
    /* VELALib_RRN(). */
    virtual int get_RRN(char* buffer, int size) = 0;
    /* VELALib_TxnType(). */
    virtual int get_TxnType(unsigned char& value) = 0;
    /* VELALib_TerminalID(). */
    virtual int get_TerminalID(char* buffer, int size) = 0;
    /* VELALib_MerchantID(). */
    virtual int get_MerchantID(char* buffer, int size) = 0;
    /* VELALib_AuthCode(). */
    virtual int get_AuthCode(char* buffer, int size) = 0;
    /* VELALib_LastErrorDescription(): buffer[0] is cleared first. Leaves the
     * recorded state alone. */
    virtual int get_LastErrorDescription(char* buffer, int size) = 0;
    /* VELALib_LastStatMsgCode(). Leaves the recorded state alone. */
    virtual int get_LastStatMsgCode(unsigned char& value) = 0;
    /* VELALib_LastStatMsgDescription(). Leaves the recorded state alone. */
    virtual int get_LastStatMsgDescription(char* buffer, int size) = 0;
    /* VELALib_PAN(): nothing is cleared beyond the size rule. Leaves the
     * recorded state alone. */
    virtual int get_PAN(char* buffer, int size) = 0;
    /* VELALib_ExpDate(): four digits YYMM. */
    virtual int get_ExpDate(char* buffer, int size) = 0;
    /* VELALib_CardHolder(). */
    virtual int get_CardHolder(char* buffer, int size) = 0;
    /* VELALib_IssueName() (the C name drops the "r"). */
    virtual int get_IssuerName(char* buffer, int size) = 0;
    /* VELALib_InvoiceNum(). */
    virtual int get_InvoiceNum(unsigned int& value) = 0;
    /* No C function: the invoice number of a completion (Java:
     * CompletionInvoiceNum). */
    virtual int get_CompletionInvoiceNum(unsigned int& value) = 0;
    /* VELALib_TotalsDebitAmt(). */
    virtual int get_TotalsDebitAmt(unsigned int& value) = 0;
    /* VELALib_TotalsDebitNum(). */
    virtual int get_TotalsDebitNum(unsigned int& value) = 0;
    /* VELALib_TotalsCreditAmt(). */
    virtual int get_TotalsCreditAmt(unsigned int& value) = 0;
    /* VELALib_TotalsCreditNum(). */
    virtual int get_TotalsCreditNum(unsigned int& value) = 0;
    /* VELALib_TotalsCancelledAmt(). */
    virtual int get_TotalsCancelledAmt(unsigned int& value) = 0;
    /* VELALib_TotalsCancelledNum(). */
    virtual int get_TotalsCancelledNum(unsigned int& value) = 0;
    /* VELALib_SignVerif(). */
    virtual int get_SignVerif(unsigned char& value) = 0;
    /* VELALib_Receipt() (C = 4096). */
    virtual int get_Receipt(char* buffer, int size) = 0;
    /* VELALib_emvAID(). */
    virtual int get_emvAID(char* buffer, int size) = 0;
    /* VELALib_EntryMode(). */
    virtual int get_EntryMode(unsigned char& value) = 0;
    /* VELALib_TxnNum(). */
    virtual int get_TxnNum(unsigned int& value) = 0;
    /* VELALib_Amount(): minor units, the full unsigned range. */
    virtual int get_Amount(unsigned int& value) = 0;
    /* VELALib_AddAmount(). */
    virtual int get_AddAmount(unsigned int& value) = 0;
    /* VELALib_TermStatus(). */
    virtual int get_TermStatus(unsigned char& value) = 0;
    /* VELALib_Key(). */
    virtual int get_Key(unsigned char& value) = 0;
    /* VELALib_Track3(). */
    virtual int get_Track3(char* buffer, int size) = 0;
    /* VELALib_TrnStatus(). */
    virtual int get_TrnStatus(unsigned char& value) = 0;
    /* VELALib_Currency(). */
    virtual int get_Currency(char* buffer, int size) = 0;
    /* VELALib_TrnBatchNum(). */
    virtual int get_TrnBatchNum(unsigned int& value) = 0;
    /* VELALib_RNK(). */
    virtual int get_RNK(char* buffer, int size) = 0;
    /* VELALib_CurrencyCode(). */
    virtual int get_CurrencyCode(char* buffer, int size) = 0;
    /* VELALib_AddData() (C = 999). */
    virtual int get_AddData(char* buffer, int size) = 0;
    /* VELALib_TerminalInfo() (C = 1200); the same value as get_TerminalInfo(). */
    virtual int get_TeminalInfo(char* buffer, int size) = 0;
    /* VELALib_DiscountName(). */
    virtual int get_DiscountName(char* buffer, int size) = 0;
    /* VELALib_DiscountAttribute(). */
    virtual int get_DiscountAttribute(unsigned int& value) = 0;
    /* VELALib_ECRDataTM(). */
    virtual int get_ECRDataTM(char* buffer, int size) = 0;
    /* VELALib_LibraryVersion(): 1 when size is smaller than the version text;
     * not recorded. */
    virtual int get_LibraryVersion(char* buffer, int size) = 0;
    /* VELALib_ScenarioData() (C = 999). */
    virtual int get_ScenarioData(char* buffer, int size) = 0;
    /* VELALib_GetTxnNum(). */
    virtual int GetTxnNum() = 0;
    /* VELALib_GetTxnDataByOrder(). */
    virtual int GetTxnDataByOrder(unsigned int orderNum) = 0;
    /* VELALib_GetTxnDataByInv(). */
    virtual int GetTxnDataByInv(unsigned int invoiceNum, unsigned char merchIdx) = 0;
    /* VELALib_GetBatchTotals(). */
    virtual int GetBatchTotals(unsigned char merchIdx) = 0;
    /* VELALib_CheckConnection(). */
    virtual int CheckConnection(unsigned char merchIdx) = 0;
    /* VELALib_ReqCurrReceipt(). */
    virtual int ReqCurrReceipt() = 0;
    /* VELALib_PrintLastSettleCopy(). */
    virtual int PrintLastSettleCopy(unsigned char merchIdx) = 0;
    /* VELALib_PrintBatchJournal(). */
    virtual int PrintBatchJournal(unsigned char merchIdx) = 0;
    /* VELALib_ReqReceiptByInv(). */
    virtual int ReqReceiptByInv(unsigned int invoiceNum, unsigned char merchIdx) = 0;
    /* VELALib_SetControlMode(). A C++ bool: hosts whose true is another
     * byte value call VELALib_SetControlMode(), which takes any non-zero
     * byte as true. */
    virtual int SetControlMode(bool mode) = 0;
    /* VELALib_ReadKey(). */
    virtual int ReadKey(unsigned char timeOut) = 0;
    /* VELALib_DisplayText(). */
    virtual int DisplayText(unsigned char beep) = 0;
    /* VELALib_SetLine(): starts nothing. */
    virtual int SetLine(unsigned char row, unsigned char col, const char* text,
                        unsigned char invert) = 0;
    /* VELALib_ExchangeStatuses(). */
    virtual int ExchangeStatuses(unsigned char ecrStatus) = 0;
    /* VELALib_Completion(). */
    virtual int Completion(unsigned char merchIdx, unsigned int amount, const char* rrn,
                           unsigned int invoiceNum) = 0;
    /* VELALib_ReadCard(). */
    virtual int ReadCard() = 0;
    /* VELALib_Balance(). */
    virtual int Balance(unsigned char merchIdx, const char* currCode, unsigned char accNumber) = 0;
    /* VELALib_Deposit(). */
    virtual int Deposit(unsigned char merchIdx, unsigned int amount, const char* currCode,
                        unsigned char accNumber) = 0;
    /* VELALib_POSGetInfo(). */
    virtual int POSGetInfo() = 0;
    /* VELALib_POSExTransaction(). */
    virtual int POSExTransaction() = 0;
    /* VELALib_SelectApp(); a null appName gives 1. */
    virtual int SelectApp(const char* appName, unsigned int appIdx) = 0;
    /* VELALib_CloseApp(). */
    virtual int CloseApp() = 0;
    /* VELALib_StartScenario(); a null scenarioData gives 1. */
    virtual int StartScenario(unsigned int scenarioID, const char* scenarioData) = 0;
    /* VELALib_SetExtraPrintData(): starts nothing. */
    virtual int SetExtraPrintData(const char* data) = 0;
    /* VELALib_SetExtraXmlData(): starts nothing. */
    virtual int SetExtraXmlData(const char* data) = 0;
    /* VELALib_useLogging(), for this instance alone: its lines (those of its
     * calls and of its worker thread) go to path at level, other instances
     * keep their own files and levels. Instances given the same path share
     * the file; from the second one on, each of their lines names its
     * instance after the thread identifier ("[127.0.0.1:2000] ", the
     * address and port or the serial port of its last connection call, or
     * "[#n]" before the first). */
    virtual int useLogging(unsigned char level, const char* path) = 0;
    /* VELALib_SendFile(). */
    virtual int SendFile(const char* path, unsigned char dataType, unsigned char command) = 0;
    /* VELALib_SetScreen(): starts nothing. */
    virtual int SetScreen(unsigned int screenNumber) = 0;
    /* VELALib_CorrectTransaction(): needs no connection, always 0. */
    virtual int CorrectTransaction(unsigned int amount, unsigned int addAmount) = 0;
    /* VELALib_CashAdvance(). */
    virtual int CashAdvance(unsigned char merchIdx, unsigned int amount, const char* currCode,
                            unsigned char accNumber) = 0;
    /* VELALib_ReadBankCard(). */
    virtual int ReadBankCard() = 0;
    /* VELALib_FlagAcquirer(). */
    virtual int get_FlagAcquirer(unsigned int& value) = 0;
    /* VELALib_CryptedData() (C = 999). */
    virtual int get_CryptedData(char* buffer, int size) = 0;
    /* VELALib_ExtraCardData() (C = 300). */
    virtual int get_ExtraCardData(char* buffer, int size) = 0;
    /* VELALib_Ping(). */
    virtual int Ping() = 0;
    /* VELALib_CheckTerminal(): needs no connection, always 0. */
    virtual int CheckTerminal() = 0;
    /* VELALib_ReqDataFile(). */
    virtual int ReqDataFile() = 0;
    /* VELALib_DataFile() (C = 204800). */
    virtual int get_DataFile(char* buffer, int size) = 0;
    /* VELALib_DataFileBinary(): copies the raw bytes (no terminator, no
     * conversion) and sets length; 10 when they exceed size, length and buffer
     * then untouched. */
    virtual int get_DataFileBinary(char* buffer, int& length, int size) = 0;
    /* VELALib_PanHash(). */
    virtual int get_PanHash(char* buffer, int size) = 0;
    /* VELALib_SlipPrinted(). */
    virtual int get_SlipPrinted(unsigned char& value) = 0;
    /* No C function of its own: the same value as get_TeminalInfo(), kept for
     * hosts that use the corrected name. */
    virtual int get_TerminalInfo(char* buffer, int size) = 0;
    /* VELALib_SetOutcomeGuard(): journalPath null off, "" in memory, else the
     * journal file. 0; 1 the file cannot be opened or is not a journal; 7 an
     * operation runs. Blocks while the journal is read. @since 1.6 */
    virtual int SetOutcomeGuard(const char* journalPath) = 0;
    /* VELALib_OutcomeState(): 0 nothing in doubt, 1 in doubt, 2 resolved
     * approved, 3 not charged. Any thread, returns at once. @since 1.6 */
    virtual int OutcomeState() = 0;
    /* VELALib_ResolveOutcome(): 0 started (poll get_LastResult); 5 not
     * connected; 7 another operation runs; 8 nothing in doubt. @since 1.6 */
    virtual int ResolveOutcome() = 0;
    /* VELALib_DismissOutcome(): 0; 7 an operation runs; 8 nothing in doubt.
     * @since 1.6 */
    virtual int DismissOutcome() = 0;
    /* VELALib_WaitResult(): waits, without polling, until the running
     * operation ends, a new status message arrives (one that arrives while
     * the call waits) or timeoutMs milliseconds pass, then writes the last
     * result (0 succeeded, 1 failed, 2 still running) into value, exactly as
     * get_LastResult() would. Returns at once when no operation runs or
     * timeoutMs is 0. CommClose() and Cancel() from another thread wake it.
     * Any number of threads may wait at once. Returns 0; 1 when the instance
     * is being destroyed (the destructor wakes every waiter and waits until
     * all have returned, so a waiter never touches a freed instance; value is
     * then unchanged). */
    virtual int WaitResult(unsigned int timeoutMs, unsigned char& value) = 0;
};

/* Makes and frees instances of the class interface. */
class VELA_EXPORT VELAFactory {
public:
    /* A new client instance, owned by the caller (free it with destroyVELAIns). */
    CVELAClient* createVELAIns();
    /* Deletes the instance through its virtual destructor; ignores null. */
    void destroyVELAIns(CVELAClient* instance);
};

extern "C" {
/* A new client instance, owned by the caller; null when none could be made. */
VELA_EXPORT CVELAClient* create();
/* Deletes an instance made by create(); does nothing for null. */
VELA_EXPORT void destroy(CVELAClient* instance);
}

#endif
