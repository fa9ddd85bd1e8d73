#ifndef VELAECR_H
#define VELAECR_H

/*
 * velaecr: the C interface through which cash-register software drives a
 * bank-card payment terminal over a serial line or TCP.
 *
 * Model
 *   One library instance, made by VELALib_InitializeVELA() and freed by
 *   VELALib_UninitializeVELA(). Connect with VELALib_CommOpenTCP(),
 *   VELALib_CommOpen() or VELALib_CommOpenAuto(). Every operation call
 *   (VELALib_Purchase() and the like) returns at once: the library's worker
 *   thread talks to the terminal. Wait with VELALib_WaitResult() (or poll
 *   VELALib_LastResult()) until the result is no longer 2, then read
 *   VELALib_LastErrorCode() and, on failure,
 *   VELALib_LastErrorDescription(), then the result fields. While the
 *   operation runs, VELALib_LastStatMsgCode() and
 *   VELALib_LastStatMsgDescription() show the terminal's latest status
 *   message.
 *
 * Blocking
 *   Only the connection calls, VELALib_CommClose(),
 *   VELALib_UninitializeVELA() and VELALib_WaitResult() wait (for the
 *   terminal, the worker thread or the result). Every other function
 *   returns without waiting for the terminal.
 *
 * Return values
 *   -1   no instance (VELALib_InitializeVELA() not called), or code 1
 *    0   success (commands and text results)
 *   <0   minus a result code:
 *          1 error, refused argument    9 message corrupted
 *          2 failed to open port       10 buffer too small for the data
 *          3 failed to enumerate ports 11 device disconnected
 *          4 failed to connect         12 receive time-out
 *          5 port is not opened        13 cannot send the message
 *          6 client not initialised    14 terminal connection error
 *          7 another task is running   15 unknown error
 *          8 no data available         17 terminal does not answer
 *        A connection call or a finished operation may also report a
 *        transport code (101..116), a message code (201..207) or a
 *        link-protocol code (301..317).
 *   Byte and number results return the value itself (>= 0) on success.
 *
 * Result state
 *   Every call records its code: reading a result field successfully clears
 *   the error kind of a failed operation (VELALib_LastResult() keeps 1). So
 *   read VELALib_LastErrorCode() and VELALib_LastErrorDescription() first.
 *   VELALib_PAN(), VELALib_ResponseCode(), VELALib_LastStatMsgCode(),
 *   VELALib_LastStatMsgDescription() and VELALib_LastErrorDescription()
 *   leave the recorded state alone.
 *
 * Threads
 *   VELALib_InitializeVELA() and VELALib_UninitializeVELA() must not overlap
 *   any other call, except VELALib_WaitResult(), whose waiters they wake. Every other function may be called from any thread, also
 *   while an operation runs; the library serialises what the calls and the
 *   worker share. One operation runs at a time: a start while another runs
 *   is refused with -7 and the running one goes on.
 *
 * Texts
 *   Texts passed in go to the terminal unchanged (the terminal expects
 *   CP1251). Texts from the terminal are CP1251 inside the library and reach
 *   the caller as UTF-8. No buffer size is passed: a text result of value
 *   capacity C needs a caller buffer of at least 2 x C + 1 bytes, as each
 *   function says. The UTF-8 text of a value of L bytes is given 2 x L bytes
 *   of room: ASCII takes one byte and Cyrillic letters two, but a few
 *   CP1251 signs take three (the euro sign, the numero sign, the trade mark
 *   sign, typographic quotes and dashes, the ellipsis, the per mille sign,
 *   the dagger and the bullet), so a value with many of them is cut at the
 *   end, between whole characters, where the room ends. A
 *   failed text result leaves the buffer as the function's note says
 *   (untouched unless a part is cleared first). When the system cannot
 *   convert CP1251 to UTF-8 (no iconv converter) a text function returns -1
 *   and leaves the buffer cleared. A null buffer gives -1.
 */

#include "velaecr_export.h"
#include "velaecr_version.h"

/* ---- Named values ---------------------------------------------------------
 * Result codes: a function that fails returns minus one of these (for
 * example -VELA_TASK_RUNNING). */
#define VELA_OK 0
#define VELA_ERROR 1
#define VELA_OPEN_PORT_FAILED 2
#define VELA_ENUM_PORTS_FAILED 3
#define VELA_CONNECT_FAILED 4
#define VELA_PORT_NOT_OPENED 5
#define VELA_NOT_INITIALISED 6
#define VELA_TASK_RUNNING 7
#define VELA_NO_DATA 8
#define VELA_MESSAGE_CORRUPTED 9
#define VELA_SMALL_BUFFER 10
#define VELA_DISCONNECTED 11
#define VELA_RECEIVE_TIMEOUT 12
#define VELA_SEND_FAILED 13
#define VELA_TERMINAL_CONNECTION_ERROR 14
#define VELA_UNKNOWN_ERROR 15
#define VELA_TERMINAL_NO_ANSWER 17
/* Ranges of the codes a connection call or an operation may pass on from
 * the layers below: transport, message and link protocol. */
#define VELA_TRANSPORT_CODE_FIRST 101
#define VELA_TRANSPORT_CODE_LAST 116
#define VELA_MESSAGE_CODE_FIRST 201
#define VELA_MESSAGE_CODE_LAST 207
#define VELA_LINK_CODE_FIRST 301
#define VELA_LINK_CODE_LAST 317

/* VELALib_LastResult(): how the last operation stands. */
#define VELA_RESULT_SUCCEEDED 0
#define VELA_RESULT_FAILED 1
#define VELA_RESULT_RUNNING 2

/* VELALib_LastErrorCode(): the kind of the last error. */
#define VELA_ERROR_KIND_NONE 0
#define VELA_ERROR_KIND_OPEN_PORT 1
#define VELA_ERROR_KIND_NOT_CONNECTED 2
#define VELA_ERROR_KIND_FAILURE 3
#define VELA_ERROR_KIND_OTHER 4

/* VELALib_SetErrorLang(): languages of the error descriptions. */
#define VELA_LANG_ENGLISH 0
#define VELA_LANG_UKRAINIAN 1
#define VELA_LANG_RUSSIAN 2

/* VELALib_OutcomeState(): what is known of the outcome of the last
 * money-moving operation (purchase, purchase of a service, refund,
 * completion, cash advance, deposit) while the outcome guard is on. */
#define VELA_OUTCOME_NONE 0        /* nothing in doubt: the last result tells */
#define VELA_OUTCOME_IN_DOUBT 1    /* the money may or may not have moved */
#define VELA_OUTCOME_APPROVED 2    /* resolved: the money moved */
#define VELA_OUTCOME_NOT_CHARGED 3 /* resolved or proven: the money did not move */

/* The least buffer size (bytes) of each text result: 2 x C + 1 for a value
 * capacity C. VELA_TEXT_SIZE serves every text result not named here. */
#define VELA_TEXT_SIZE 257
#define VELA_RECEIPT_SIZE 8193
#define VELA_ADD_DATA_SIZE 1999
#define VELA_TERMINAL_INFO_SIZE 2401
#define VELA_SCENARIO_DATA_SIZE 1999
#define VELA_CRYPTED_DATA_SIZE 1999
#define VELA_EXTRA_CARD_DATA_SIZE 601
#define VELA_DATA_FILE_SIZE 409601
/* The raw bytes of VELALib_DataFileBinary(): no terminator, no conversion. */
#define VELA_DATA_FILE_BINARY_SIZE 204800

#ifdef __cplusplus
#include <cstdbool>
extern "C" {
#else
#include <stdbool.h>
#endif

/* ---- Life cycle (must not overlap any other call) ----------------------- */

/* Creates the library instance; a second call first closes and frees the
 * earlier one. Connects nothing and starts no thread.
 * Returns 0, or 1 when no instance could be made. */
VELA_EXPORT int VELALib_InitializeVELA(void);

/* Closes the connection, stops the worker thread and frees the instance
 * with all its results. Blocks until the worker has ended.
 * Returns 0, also without an instance. */
VELA_EXPORT int VELALib_UninitializeVELA(void);

/* ---- Connection (blocking) ----------------------------------------------
 * Each connection call opens the transport, starts the worker thread and
 * waits until the terminal session is initialised. A connection call while
 * connected closes the earlier connection first. */

/* Opens the serial device port (e.g. "/dev/ttyUSB0") at baudRate (1200 to
 * 115200; 8 data bits, no parity, one stop bit). The port is taken for this
 * connection alone (an exclusive flock() on the device) until it is closed:
 * while another program or another library instance has it, the open fails
 * with -2 and the log says the port is in use by another program.
 * Returns 0; -2 the port cannot be opened; otherwise minus the code with
 * which the initialisation ended. */
VELA_EXPORT int VELALib_CommOpen(const char* port, unsigned int baudRate);

/* Connects to the terminal at the IPv4 address (dotted text) and port (the
 * number as text, e.g. "2000"). An address that does not answer is given
 * up after 15 s; a refused attempt is repeated until about 3 s have passed,
 * so the connection takes at most about 18 s. Then waits for the
 * initialisation.
 * Returns 0; -1 the port is not a decimal number from 1 to 65535 (spaces
 * around it are allowed; nothing is opened or closed then); -2 no
 * connection; -6 no transport; otherwise minus the code with which the
 * initialisation ended. */
VELA_EXPORT int VELALib_CommOpenTCP(const char* address, const char* port);

/* Tries the host's serial devices in turn (needs libudev) and keeps the
 * first that answers a ping at baudRate; devices in use by another program
 * are skipped. Blocks for the pings.
 * Returns 0; -3 the devices cannot be listed; -2 none answered. */
VELA_EXPORT int VELALib_CommOpenAuto(unsigned int baudRate);

/* Stops the worker thread (waits for it) and closes the transport; the
 * result fields are dropped. A serial line is first given the time to send
 * what was written last (100 ms plus the bytes' time on the line, at most).
 * Returns 0, also when not connected. */
VELA_EXPORT int VELALib_CommClose(void);

/* ---- Control (return at once) ------------------------------------------- */

/* Accepted for compatibility: ignores both arguments. Returns 0. */
VELA_EXPORT int VELALib_UseMac(unsigned char flag, const char* text);

/* Starts the confirmation of the last transaction (poll for its end).
 * Returns 0 started; -5 not connected; -7 another operation runs. */
VELA_EXPORT int VELALib_Confirm(void);

/* Asks the worker to abort: the running operation is cancelled on the
 * terminal and then ends with its own result; while idle an abort is sent
 * anyway and VELALib_LastResult() reads 2 until it has gone out. A terminal
 * that has not answered 60 s after the first abort is taken to be stuck: the
 * operation then ends without an answer, failed with code 17 (terminal does
 * not answer; VELALib_LastErrorCode() 3). Close and reopen the connection
 * before the next operation.
 * Returns 0; -5 not connected. */
VELA_EXPORT int VELALib_Cancel(void);

/* Starts a ping of the terminal. Returns 0 started; -5; -7. */
VELA_EXPORT int VELALib_Ping(void);

/* Asks the worker to check, during the running exchange, that the terminal
 * still answers; the operation ends with 17 after about 2 s of silence.
 * Needs no connection. Returns 0. */
VELA_EXPORT int VELALib_CheckTerminal(void);

/* Language of VELALib_LastErrorDescription(): 0 English, 1 Ukrainian,
 * 2 Russian. Returns 0; -1 for another value (the language is kept). */
VELA_EXPORT int VELALib_SetErrorLang(unsigned char language);

/* Log file: level 0 off, 1 calls and errors, 2 also the result reads, 3
 * also one line per frame and control byte sent or received (direction,
 * length, bytes in hexadecimal); the characters '1', '2' and '3' are accepted
 * too, any other value is off. In traced frames card data is masked ("**"):
 * the card number except its first six and last four digits, the card
 * holder, expiry dates, enciphered and track data, and any run of 13 or more
 * digits except its first six and last four. path: the file (appended,
 * rotated at 1 MiB; a new file gets no access for other users, mode 0640
 * under the usual umask; an existing one keeps its mode). Only the lines of
 * this instance go there: instances of the class interface log to the
 * files of their own useLogging (velaecr_client.h). An empty path keeps the
 * file in use (if any) and changes only the level. Returns 0; -1 for a null
 * path, a path that names something other than a regular file (a directory,
 * a device, a FIFO) or a file that cannot be set up. */
VELA_EXPORT int VELALib_useLogging(unsigned char level, const char* path);

/* ---- Operations (return at once) ----------------------------------------
 * Each checks the connection and the worker and starts the operation:
 *   0  started: poll VELALib_LastResult() until it is no longer 2;
 *  -5  no open and initialised connection (nothing is started);
 *  -7  another operation runs (nothing is stored; it goes on);
 *  -1  a refused null text, where the function says so.
 * Amounts are in minor units (12550 = 125.50). merchIdx selects the
 * merchant (0 the default). Numbers are not range-checked. */

/* Purchase of amount with the additional amount addAmount. */
VELA_EXPORT int VELALib_Purchase(unsigned int amount, unsigned int addAmount,
                                 unsigned char merchIdx);
/* Refund of an earlier purchase identified by its RRN (at most 1023
 * characters are used). A null rrn gives -1. */
VELA_EXPORT int VELALib_Refund(unsigned int amount, unsigned int addAmount, unsigned char merchIdx,
                               char* rrn);
/* Void of the transaction with invoice number invoiceNum. */
VELA_EXPORT int VELALib_Void(unsigned int invoiceNum, unsigned char merchIdx);
/* Settlement (closing the day) of the merchant. */
VELA_EXPORT int VELALib_Settlement(unsigned char merchIdx);
/* Prints the batch totals on the terminal and returns them. */
VELA_EXPORT int VELALib_PrintBatchTotals(unsigned char merchIdx);
/* Purchase of a service described by serviceParams. A null text gives -1. */
VELA_EXPORT int VELALib_PurchaseService(unsigned char merchIdx, unsigned int amount,
                                        char* serviceParams);
/* Card identification in the currency currCode (three characters, e.g.
 * "980"; longer texts are cut to three) for account accNumber. A null
 * currCode gives -1. */
VELA_EXPORT int VELALib_IdentifyCard(unsigned char merchIdx, char* currCode,
                                     unsigned char accNumber);
/* Asks for the number of transactions in the batch (VELALib_TxnNum()). */
VELA_EXPORT int VELALib_GetTxnNum(void);
/* Transaction data by its order number in the batch (0: none sent). */
VELA_EXPORT int VELALib_GetTxnDataByOrder(unsigned int orderNum);
/* Transaction data by invoice number (0: none sent). */
VELA_EXPORT int VELALib_GetTxnDataByInv(unsigned int invoiceNum, unsigned char merchIdx);
/* Batch totals without printing (VELALib_TotalsDebitAmt() and the like). */
VELA_EXPORT int VELALib_GetBatchTotals(unsigned char merchIdx);
/* Checks the terminal's connection to the bank. */
VELA_EXPORT int VELALib_CheckConnection(unsigned char merchIdx);
/* Fetches the current receipt (VELALib_Receipt()). */
VELA_EXPORT int VELALib_ReqCurrReceipt(void);
/* Prints a copy of the last settlement. */
VELA_EXPORT int VELALib_PrintLastSettleCopy(unsigned char merchIdx);
/* Prints the batch journal. */
VELA_EXPORT int VELALib_PrintBatchJournal(unsigned char merchIdx);
/* The receipt of the transaction with invoice number invoiceNum. */
VELA_EXPORT int VELALib_ReqReceiptByInv(unsigned int invoiceNum, unsigned char merchIdx);
/* Switches the terminal's control mode: mode 0 off, any other value on
 * (the cash register controls screen and keypad). A byte, so that hosts
 * whose true is -1 or 255 may pass theirs; C and C++ callers pass true or
 * false as before. */
VELA_EXPORT int VELALib_SetControlMode(unsigned char mode);
/* Waits up to timeOut seconds for a key on the terminal (VELALib_Key()). */
VELA_EXPORT int VELALib_ReadKey(unsigned char timeOut);
/* Shows the screen built with VELALib_SetLine() (with the screen number of
 * VELALib_SetScreen()); beep non-zero sounds the beeper. The next
 * VELALib_SetLine() starts a new screen, also after a -7. */
VELA_EXPORT int VELALib_DisplayText(unsigned char beep);
/* Adds a line to the screen for VELALib_DisplayText(): at row and col, text
 * (null: empty), invert non-zero for inverted text. Starts no operation.
 * The screen holds 239 bytes, 4 per line plus its text; a line that does
 * not fit is left out whole, and 0 is still returned. */
VELA_EXPORT int VELALib_SetLine(unsigned char row, unsigned char col, const char* text,
                                unsigned char invert);
/* Exchanges statuses: sends the cash register's status ecrStatus and
 * returns the terminal's (VELALib_TermStatus()). */
VELA_EXPORT int VELALib_ExchangeStatuses(unsigned char ecrStatus);
/* Completion of a pre-authorisation with the final amount; rrn (null:
 * empty, at most 1023 characters used) and invoiceNum identify it. */
VELA_EXPORT int VELALib_Completion(unsigned char merchIdx, unsigned int amount, const char* rrn,
                                   unsigned int invoiceNum);
/* Reads a card (any card) on the terminal. */
VELA_EXPORT int VELALib_ReadCard(void);
/* Balance enquiry in currCode (three characters; null: none) for account
 * accNumber. */
VELA_EXPORT int VELALib_Balance(unsigned char merchIdx, const char* currCode,
                                unsigned char accNumber);
/* Deposit of amount in currCode (three characters; null: none). */
VELA_EXPORT int VELALib_Deposit(unsigned char merchIdx, unsigned int amount, const char* currCode,
                                unsigned char accNumber);
/* Terminal information (VELALib_TerminalInfo()). */
VELA_EXPORT int VELALib_POSGetInfo(void);
/* The terminal's extended transaction service operation. */
VELA_EXPORT int VELALib_POSExTransaction(void);
/* Selects the terminal application appName with index appIdx. A null
 * appName gives -1. */
VELA_EXPORT int VELALib_SelectApp(const char* appName, unsigned int appIdx);
/* Closes the selected terminal application. */
VELA_EXPORT int VELALib_CloseApp(void);
/* Starts scenario scenarioID with scenarioData on the terminal; during it
 * VELALib_CorrectTransaction() may change the amounts. A null scenarioData
 * gives -1. */
VELA_EXPORT int VELALib_StartScenario(unsigned int scenarioID, const char* scenarioData);
/* Text printed with every later transaction (not card identification)
 * until replaced; null or "" stops it. Starts nothing and may be called
 * while an operation runs (it goes with the next request).
 * Returns 0; -5 not connected. */
VELA_EXPORT int VELALib_SetExtraPrintData(const char* data);
/* XML data sent like VELALib_SetExtraPrintData(), with the same rules. */
VELA_EXPORT int VELALib_SetExtraXmlData(const char* data);
/* Sends the file at path (smaller than 2 MiB) to the terminal with its data
 * type (2: a bitmap image) and command. The file is read when it is sent;
 * an unreadable file ends the operation with 15. A null path gives -1. */
VELA_EXPORT int VELALib_SendFile(const char* path, unsigned char dataType, unsigned char command);
/* Screen number for every later VELALib_DisplayText(). Starts nothing.
 * Returns 0; -5; -7 (the number is kept). */
VELA_EXPORT int VELALib_SetScreen(unsigned int screenNumber);
/* Corrects the amounts of the running purchase or scenario; the worker
 * sends the correction at its next chance. Made while no purchase or
 * scenario runs, it changes nothing (the log says so). Needs no connection
 * and leaves the result state alone. Returns 0. */
VELA_EXPORT int VELALib_CorrectTransaction(unsigned int amount, unsigned int addAmount);
/* Cash advance of amount in currCode (three characters; null: none). */
VELA_EXPORT int VELALib_CashAdvance(unsigned char merchIdx, unsigned int amount,
                                    const char* currCode, unsigned char accNumber);
/* Reads a bank card on the terminal. */
VELA_EXPORT int VELALib_ReadBankCard(void);
/* Fetches a data file from the terminal (VELALib_DataFile(),
 * VELALib_DataFileBinary()). */
VELA_EXPORT int VELALib_ReqDataFile(void);

/* ---- Outcome guard --------------------------------------------------------
 * Settles a payment whose answer was lost (the link dropped, the process
 * died) from the terminal's own batch, instead of charging again blindly.
 * With the guard on, each money-moving operation first reads the batch's
 * transaction count and batch number (one extra exchange; where the
 * terminal gives no batch number, also its newest transaction) and records
 * the operation in the journal, flushed to disk before the request goes to
 * the terminal. The journal holds the type, amounts, merchant, the batch
 * state before and the time: no card number, track, holder or enciphered
 * data. An operation that ends without its final answer after its request
 * was written to the line leaves its outcome in doubt
 * (VELA_OUTCOME_IN_DOUBT), also when no ACK came: the request may have
 * arrived and the ACK been lost. Only a request never written, or refused by
 * the terminal (NAK to every attempt, or EOT instead of ACK), gives
 * VELA_OUTCOME_NOT_CHARGED at once. An approval whose ACK could not be
 * written ends with -11 and is in doubt too: a terminal that misses the ACK
 * may reverse it. While an outcome is in doubt every new money-moving
 * operation is refused with -1 and VELALib_LastErrorDescription() says why:
 * resolve it (VELALib_ResolveOutcome()) or dismiss it
 * (VELALib_DismissOutcome()). Voids are not guarded: a void leaves the
 * batch count as it was, so the batch cannot prove its outcome, and a void
 * repeated for the same invoice cannot take money twice. */

/* Switches the outcome guard: journalPath null switches it off (the
 * default); "" switches it on with the journal kept in memory; a path
 * switches it on with the journal file at that path (created with mode 0640,
 * appended; a torn last record left by a crash is ignored and cut off).
 * When the journal holds an operation that never ended (the process died
 * during it), its outcome is in doubt as soon as this returns: reconnect and
 * call VELALib_ResolveOutcome(). Switching replaces the state with what the
 * new journal holds. Needs no connection. Blocks while the journal is read.
 * Returns 0; -1 the file cannot be opened or is not a journal (nothing
 * changes then); -7 an operation runs (nothing changes). @since 1.6 */
VELA_EXPORT int VELALib_SetOutcomeGuard(const char* journalPath);

/* The outcome state: VELA_OUTCOME_NONE, _IN_DOUBT, _APPROVED or
 * _NOT_CHARGED (0..3); -1 without an instance. Returns at once, from any
 * thread; leaves the result state alone. @since 1.6 */
VELA_EXPORT int VELALib_OutcomeState(void);

/* Starts asking the terminal's batch what became of the operation in doubt
 * (after reconnecting). Poll VELALib_LastResult(): 0 resolved, and
 * VELALib_OutcomeState() reads VELA_OUTCOME_APPROVED (the result fields,
 * VELALib_InvoiceNum(), VELALib_RRN(), VELALib_AuthCode(), VELALib_Amount(),
 * VELALib_PAN(), VELALib_DateTime() and the like, then read the transaction
 * in the batch; VELALib_ReqReceiptByInv() prints it) or
 * VELA_OUTCOME_NOT_CHARGED; 1 not resolved, the state stays
 * VELA_OUTCOME_IN_DOUBT and VELALib_LastErrorDescription() says why (the
 * terminal is busy or refused a look-up: its own text; the batch was
 * settled meanwhile, holds more than one new transaction, or its new
 * transaction is not the one asked for: the library's text). The library
 * never guesses: try again later, or dismiss.
 * Returns 0 started; -5 not connected; -7 another operation runs; -8
 * nothing in doubt. @since 1.6 */
VELA_EXPORT int VELALib_ResolveOutcome(void);

/* Ends the doubt without resolving it (a supervisor's decision, recorded in
 * the journal): the state becomes VELA_OUTCOME_NONE. Needs no connection;
 * returns at once. Returns 0; -7 an operation runs; -8 nothing in doubt.
 * @since 1.6 */
VELA_EXPORT int VELALib_DismissOutcome(void);

/* ---- Byte results: the value 0..255, or minus a code --------------------
 * -8: the field is not in the last message; -9: the terminal sent it in a
 * wrong size. Return at once. */

/* 0 the last operation succeeded (or none ran), 1 it failed, 2 running. */
VELA_EXPORT int VELALib_LastResult(void);
/* Kind of the last error: 0 none, 1 the port failed to open, 2 no open and
 * initialised connection, 3 a library or connection failure, 4 another code
 * (a refusal, a terminal's decline: read VELALib_LastErrorDescription()). */
VELA_EXPORT int VELALib_LastErrorCode(void);
/* Transaction type reported by the terminal. */
VELA_EXPORT int VELALib_TxnType(void);
/* Code of the terminal's latest status message (also while running). */
VELA_EXPORT int VELALib_LastStatMsgCode(void);
/* Signature-verification flag. */
VELA_EXPORT int VELALib_SignVerif(void);
/* Card entry mode. */
VELA_EXPORT int VELALib_EntryMode(void);
/* The terminal's status (after VELALib_ExchangeStatuses()). */
VELA_EXPORT int VELALib_TermStatus(void);
/* Key pressed on the terminal (after VELALib_ReadKey()). */
VELA_EXPORT int VELALib_Key(void);
/* Transaction status. */
VELA_EXPORT int VELALib_TrnStatus(void);
/* Whether the terminal printed the slip. */
VELA_EXPORT int VELALib_SlipPrinted(void);

/* ---- Number results: the unsigned value as int, or minus a code --------
 * Values of 2147483648 and more come back negative (indistinguishable from
 * a failure). -8: no such field; -9: wrong size. Return at once. */

/* The terminal's response code (0 approved); after VELALib_Confirm() the
 * code the confirmation ended with. */
VELA_EXPORT int VELALib_ResponseCode(void);
/* Invoice number of the transaction. */
VELA_EXPORT int VELALib_InvoiceNum(void);
/* Batch totals: debit amount, debit count, credit amount, credit count,
 * cancelled amount, cancelled count. */
VELA_EXPORT int VELALib_TotalsDebitAmt(void);
VELA_EXPORT int VELALib_TotalsDebitNum(void);
VELA_EXPORT int VELALib_TotalsCreditAmt(void);
VELA_EXPORT int VELALib_TotalsCreditNum(void);
VELA_EXPORT int VELALib_TotalsCancelledAmt(void);
VELA_EXPORT int VELALib_TotalsCancelledNum(void);
/* Number of transactions (after VELALib_GetTxnNum()). */
VELA_EXPORT int VELALib_TxnNum(void);
/* Amount and additional amount of the transaction, in minor units. */
VELA_EXPORT int VELALib_Amount(void);
VELA_EXPORT int VELALib_AddAmount(void);
/* Batch number. */
VELA_EXPORT int VELALib_TrnBatchNum(void);
/* Discount attribute. */
VELA_EXPORT int VELALib_DiscountAttribute(void);
/* Acquirer flag. */
VELA_EXPORT int VELALib_FlagAcquirer(void);

/* ---- Text results: 0 and a UTF-8 text in buffer, or minus a code --------
 * The value capacity C and the least buffer size are given per group.
 * -8: no such field; -10: the terminal's value is longer than C. On failure
 * the buffer is left as the group's note says. Return at once. */

/* C = 128: buffer of at least 257 bytes; untouched on failure unless noted. */
/* Date and time of the transaction: twelve digits, YYMMDDhhmmss. */
VELA_EXPORT int VELALib_DateTime(char* buffer);
/* Retrieval reference number. */
VELA_EXPORT int VELALib_RRN(char* buffer);
/* Terminal identifier. */
VELA_EXPORT int VELALib_TerminalID(char* buffer);
/* Merchant identifier. */
VELA_EXPORT int VELALib_MerchantID(char* buffer);
/* Authorisation code. */
VELA_EXPORT int VELALib_AuthCode(char* buffer);
/* What went wrong: the terminal's own text when it declined; for a
 * connection failure a fixed text in the language of
 * VELALib_SetErrorLang(). After a success, the terminal's own text of its
 * answer (e.g. its approval text) when it sent one. -8 when there is no
 * text. */
VELA_EXPORT int VELALib_LastErrorDescription(char* buffer);
/* Text of the terminal's latest status message (also while running). */
VELA_EXPORT int VELALib_LastStatMsgDescription(char* buffer);
/* Card number as the terminal sends it (usually masked). The first 20
 * bytes of buffer are cleared first, also on failure. */
VELA_EXPORT int VELALib_PAN(char* buffer);
/* Card expiry date: four digits, YYMM. The first 5 bytes of buffer are
 * cleared first, also on failure. */
VELA_EXPORT int VELALib_ExpDate(char* buffer);
/* Card holder name. */
VELA_EXPORT int VELALib_CardHolder(char* buffer);
/* Card issuer name. */
VELA_EXPORT int VELALib_IssueName(char* buffer);
/* EMV application identifier. */
VELA_EXPORT int VELALib_emvAID(char* buffer);
/* Track 3 data. */
VELA_EXPORT int VELALib_Track3(char* buffer);
/* Currency. */
VELA_EXPORT int VELALib_Currency(char* buffer);
/* Text the terminal returns as RNK. */
VELA_EXPORT int VELALib_RNK(char* buffer);
/* Currency code. */
VELA_EXPORT int VELALib_CurrencyCode(char* buffer);
/* Discount name. */
VELA_EXPORT int VELALib_DiscountName(char* buffer);
/* Text the terminal returns as ECRDataTM. */
VELA_EXPORT int VELALib_ECRDataTM(char* buffer);
/* The library version, "1.5.20". */
VELA_EXPORT int VELALib_LibraryVersion(char* buffer);
/* Hash of the card number. */
VELA_EXPORT int VELALib_PanHash(char* buffer);

/* C = 4096: buffer of at least 8193 bytes, the first 4096 cleared first.
 * The receipt text, lines separated as the terminal sends them. */
VELA_EXPORT int VELALib_Receipt(char* buffer);
/* C = 999: buffer of at least 1999 bytes, the first 999 cleared first. */
/* Additional data. */
VELA_EXPORT int VELALib_AddData(char* buffer);
/* C = 1200: buffer of at least 2401 bytes, the first 1200 cleared first.
 * Terminal information (after VELALib_POSGetInfo()). */
VELA_EXPORT int VELALib_TerminalInfo(char* buffer);
/* C = 999: buffer of at least 1999 bytes, the first 999 cleared first.
 * Scenario data returned by the terminal. */
VELA_EXPORT int VELALib_ScenarioData(char* buffer);
/* C = 999: buffer of at least 1999 bytes, the first 999 cleared first.
 * Enciphered card data, as the terminal sends it. */
VELA_EXPORT int VELALib_CryptedData(char* buffer);
/* C = 300: buffer of at least 601 bytes, the first 300 cleared first.
 * Extra card data. */
VELA_EXPORT int VELALib_ExtraCardData(char* buffer);
/* C = 204800: buffer of at least 409601 bytes, the first 204800 cleared
 * first. The fetched data file as text (after VELALib_ReqDataFile()). */
VELA_EXPORT int VELALib_DataFile(char* buffer);

/* ---- Binary result ------------------------------------------------------ */

/* The fetched data file as raw bytes (no conversion, no terminator):
 * buffer must hold 204800 bytes; *length receives the byte count. Returns
 * 0; -8 no data file; -1 for a null pointer; on failure *length is left
 * unchanged. Returns at once. */
VELA_EXPORT int VELALib_DataFileBinary(char* buffer, int* length);

/* ---- Waiting (blocks up to the time-out) --------------------------------- */

/* Waits for the running operation without polling: returns as soon as the
 * operation ends, a new status message arrives (one that arrives while the
 * call waits; read it with VELALib_LastStatMsgCode() and
 * VELALib_LastStatMsgDescription()), or timeoutMs milliseconds pass. Returns
 * at once when no operation runs, and for a timeoutMs of 0.
 * Returns the last result as VELALib_LastResult() does: 0 succeeded, 1
 * failed, 2 still running; -1 without an instance.
 * Any thread may call it, several at once. VELALib_CommClose() and
 * VELALib_Cancel() from another thread wake every waiter (a cancel returns
 * 2 until the operation has ended). VELALib_UninitializeVELA() wakes every
 * waiter, which then returns -1, and waits until all have returned before it
 * frees the instance. Polling VELALib_LastResult() keeps working as before.
 * A typical loop:
 *     while (VELALib_WaitResult(1000) == 2) { show the status message }
 */
VELA_EXPORT int VELALib_WaitResult(unsigned int timeoutMs);

/* ---- Text conversion ---------------------------------------------------- */

/* Converts the NUL-terminated CP1251 text source into UTF-8 in target (the
 * name is historical). Offers 2 x strlen(source) bytes of room and writes no
 * terminator: clear target first. Does nothing when either pointer is null.
 * Safe from any thread. */
VELA_EXPORT void Utf8ToCp1251(char* source, char* target);

/* ---- Exported variables ------------------------------------------------- */

/* The library instance: null until initialised (opaque to C callers). */
#ifdef __cplusplus
}
class CVELAClient;
extern "C" {
VELA_EXPORT extern CVELAClient* glVELALib;
#else
VELA_EXPORT extern void* glVELALib;
#endif
/* Reserved; never read or written by the library. */
VELA_EXPORT extern void* creatVELAInstance;
VELA_EXPORT extern void* destroyVELAInstance;

#ifdef __cplusplus
}
#endif

#endif
