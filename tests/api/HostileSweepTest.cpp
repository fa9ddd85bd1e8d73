// Every exported C function called with hostile arguments in each state a
// caller can reach: before initialisation, initialised, connected, and while
// an operation runs. The arguments are null pointers, empty, over-long and
// unterminated texts (an RRN and a currency code that fill their field with
// no terminator), output buffers of the documented size and one byte short,
// extreme numbers, port texts that are no port, and paths to a directory, a
// FIFO and devices. Texts and buffers live on the heap at their exact size,
// so that the sanitizer build catches any read or write past them. Each call
// must return one of its documented results without hanging, and the library
// must still take a payment at the end.
//
// VELALib_CommOpenAuto is called only before initialisation: with an
// instance it would open and probe the serial ports of the machine that runs
// the tests.
#include "DefaultAnswers.h"
#include "Eventually.h"
#include "LibraryDriver.h"
#include "TerminalEmulator.h"
#include "velaecr.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using velaemu::Step;
using velatest::waitForResult;

using Clock = std::chrono::steady_clock;

// Any result the function documents (its own checks below are stricter).
const int kAnyResult = INT_MIN;
// The result a function gives when it refuses an argument. In the Loaded state every call except
// the two Utf8ToCp1251 ones must also give it, since there is no instance to act on.
const int kRefused = -1;

// One entry of the sweep. The name is traced on failure and also selects the Utf8ToCp1251 calls by
// prefix in the test body. Call runs against whatever state the fixture has restored.
struct HostileCall {
    std::string name;
    std::function<int()> call;
    // The result in every state with an instance, or kAnyResult.
    int expected;
};

// A heap block of exactly size bytes, filled with fill: a text with no
// terminator when fill is not 0, or an output buffer.
class Block {
public:
    // new char[size] leaves the bytes unset, so memset fills every one. With a non-zero fill no
    // byte is 0, so a read that looks for a terminator runs past the end of the heap block.
    Block(std::size_t size, char fill) : m_bytes(new char[size]) {
        std::memset(m_bytes.get(), fill, size);
    }
    // The Block keeps ownership. A pointer from get() is only good while the Block lives, which is
    // why the buffers for reads are made inside each call.
    char* get() const { return m_bytes.get(); }

private:
    // The array form of unique_ptr frees the block with delete[], matching the new char[] above.
    std::unique_ptr<char[]> m_bytes;
};

// The files and texts the calls use, made once per test.
struct HostileData {
    // mkdtemp replaces the X's in pattern in place and creates the directory. If it fails,
    // directory stays empty, and the destructor reports that as a failure.
    HostileData() {
        char pattern[] = "/tmp/velaecr-sweep-XXXXXX";
        if (mkdtemp(pattern) != nullptr)
            directory = pattern;
        // The FIFO and the log file live in the one temporary directory, so removing it cleans up
        // both, along with any rotated copies of the log.
        fifo = directory + "/fifo";
        mkfifo(fifo.c_str(), 0600);
        logFile = directory + "/log";
    }
    // The log may have been rotated, so the directory goes with whatever
    // it holds.
    ~HostileData() {
        // The directory is quoted in single quotes for the shell. Because of the || order, the
        // empty check comes first and an empty directory never reaches std::system.
        std::string command = "rm -rf '" + directory + "'";
        if (directory.empty() || std::system(command.c_str()) != 0)
            ADD_FAILURE() << "cannot remove " << directory;
    }

    std::string directory;
    std::string fifo;
    std::string logFile;
    // Far longer than PATH_MAX and any text field, and terminated, so only length is under test
    // here.
    const std::string overLong = std::string(100000, 'A');
    // Terminated but longer than the 1023-byte RRN block below, to test how a long RRN is cut.
    const std::string longRrn = std::string(5000, '7');
    Block rrnAtCapacity{1023, '7'};   // fills the RRN field, no terminator
    Block currencyAtCapacity{3, '9'}; // fills the currency field, no terminator
    // Eight characters plus the terminator fill the array exactly. Unlike currencyAtCapacity, this
    // one is terminated, but it is longer than three characters.
    char currencyTooLong[9] = "98012345";
};

// Calls through a text-result function with a null buffer, a buffer of the
// documented size and one a byte short of it.
void addTextCalls(std::vector<HostileCall>& calls, const char* name, int (*read)(char*),
                  std::size_t size) {
    // A null output buffer must always be refused with -1. The two sized buffers may give any
    // result, but must not be written past.
    calls.push_back({std::string(name) + "(null)", [read] { return read(nullptr); }, kRefused});
    // Each text read is tried twice: once with a buffer of exactly the documented size and once
    // with a buffer one byte smaller.
    for (std::size_t bytes : {size, size - 1}) {
        calls.push_back({std::string(name) + "(" + std::to_string(bytes) + " bytes)",
                         [read, bytes] {
                             // The 'x' fill means the buffer holds no terminator until the library
                             // writes one. The buffer is freed as soon as the call returns.
                             Block buffer(bytes, 'x');
                             return read(buffer.get());
                         },
                         kAnyResult});
    }
}

// The result getters take no input worth varying. They only have to return in every state, before
// any result and after a purchase, with no hang and no access outside the buffers.
std::vector<HostileCall> resultCalls() {
    std::vector<HostileCall> calls;
    // The getters that return an int and take no argument, each called once with no result
    // expected.
    const std::pair<const char*, int (*)(void)> values[] = {
        {"LastResult", VELALib_LastResult},
        {"LastErrorCode", VELALib_LastErrorCode},
        {"TxnType", VELALib_TxnType},
        {"LastStatMsgCode", VELALib_LastStatMsgCode},
        {"SignVerif", VELALib_SignVerif},
        {"EntryMode", VELALib_EntryMode},
        {"TermStatus", VELALib_TermStatus},
        {"Key", VELALib_Key},
        {"TrnStatus", VELALib_TrnStatus},
        {"SlipPrinted", VELALib_SlipPrinted},
        {"ResponseCode", VELALib_ResponseCode},
        {"InvoiceNum", VELALib_InvoiceNum},
        {"TotalsDebitAmt", VELALib_TotalsDebitAmt},
        {"TotalsDebitNum", VELALib_TotalsDebitNum},
        {"TotalsCreditAmt", VELALib_TotalsCreditAmt},
        {"TotalsCreditNum", VELALib_TotalsCreditNum},
        {"TotalsCancelledAmt", VELALib_TotalsCancelledAmt},
        {"TotalsCancelledNum", VELALib_TotalsCancelledNum},
        {"TxnNum", VELALib_TxnNum},
        {"Amount", VELALib_Amount},
        {"AddAmount", VELALib_AddAmount},
        {"TrnBatchNum", VELALib_TrnBatchNum},
        {"DiscountAttribute", VELALib_DiscountAttribute},
        {"FlagAcquirer", VELALib_FlagAcquirer},
    };
    for (const auto& value : values)
        calls.push_back({value.first, value.second, kAnyResult});
    // These text reads all take a buffer of VELA_TEXT_SIZE. The larger outputs below each use
    // their own size constant.
    const std::pair<const char*, int (*)(char*)> shortTexts[] = {
        {"DateTime", VELALib_DateTime},
        {"RRN", VELALib_RRN},
        {"TerminalID", VELALib_TerminalID},
        {"MerchantID", VELALib_MerchantID},
        {"AuthCode", VELALib_AuthCode},
        {"LastErrorDescription", VELALib_LastErrorDescription},
        {"LastStatMsgDescription", VELALib_LastStatMsgDescription},
        {"PAN", VELALib_PAN},
        {"ExpDate", VELALib_ExpDate},
        {"CardHolder", VELALib_CardHolder},
        {"IssueName", VELALib_IssueName},
        {"emvAID", VELALib_emvAID},
        {"Track3", VELALib_Track3},
        {"Currency", VELALib_Currency},
        {"RNK", VELALib_RNK},
        {"CurrencyCode", VELALib_CurrencyCode},
        {"DiscountName", VELALib_DiscountName},
        {"ECRDataTM", VELALib_ECRDataTM},
        {"LibraryVersion", VELALib_LibraryVersion},
        {"PanHash", VELALib_PanHash},
    };
    for (const auto& text : shortTexts)
        addTextCalls(calls, text.first, text.second, VELA_TEXT_SIZE);
    addTextCalls(calls, "Receipt", VELALib_Receipt, VELA_RECEIPT_SIZE);
    addTextCalls(calls, "AddData", VELALib_AddData, VELA_ADD_DATA_SIZE);
    addTextCalls(calls, "TerminalInfo", VELALib_TerminalInfo, VELA_TERMINAL_INFO_SIZE);
    addTextCalls(calls, "ScenarioData", VELALib_ScenarioData, VELA_SCENARIO_DATA_SIZE);
    addTextCalls(calls, "CryptedData", VELALib_CryptedData, VELA_CRYPTED_DATA_SIZE);
    addTextCalls(calls, "ExtraCardData", VELALib_ExtraCardData, VELA_EXTRA_CARD_DATA_SIZE);
    addTextCalls(calls, "DataFile", VELALib_DataFile, VELA_DATA_FILE_SIZE);
    return calls;
}

// Calls that write through a pointer pair or convert text in place. These are the only calls here
// that have a null-argument form for a length pointer.
std::vector<HostileCall> binaryAndConversionCalls() {
    std::vector<HostileCall> calls = {
        {"DataFileBinary(null, length)",
         [] {
             int length = -5;
             // A null data buffer with a valid length pointer must be refused with -1.
             return VELALib_DataFileBinary(nullptr, &length);
         },
         kRefused},
        {"DataFileBinary(buffer, null)",
         [] {
             Block buffer(VELA_DATA_FILE_BINARY_SIZE, 'x');
             // A buffer of the full documented size with a null length pointer must be refused as
             // well.
             return VELALib_DataFileBinary(buffer.get(), nullptr);
         },
         kRefused},
        {"DataFileBinary(one byte short)",
         [] {
             Block buffer(VELA_DATA_FILE_BINARY_SIZE - 1, 'x');
             int length = -5;
             return VELALib_DataFileBinary(buffer.get(), &length);
         },
         kAnyResult},
        {"Utf8ToCp1251(null, null)",
         [] {
             // The conversion gives no result, so the lambda returns 0 once it comes back. The
             // test body exempts these calls from the -1 expected without an instance.
             Utf8ToCp1251(nullptr, nullptr);
             return 0;
         },
         0},
        {"Utf8ToCp1251(text, null)",
         [] {
             // A short non-ASCII array converted in place with a null second argument.
             char text[] = "\xC0\xC1";
             Utf8ToCp1251(text, nullptr);
             return 0;
         },
         0},
    };
    return calls;
}

// Connection and control calls. Cancel comes right before CommClose: while
// an operation runs, a cancel the terminal does not answer is ended by the
// close at once.
std::vector<HostileCall> connectionCalls(const HostileData& d) {
    // The raw pointers point into m_data's strings, which outlive every call made in the test.
    const char* dir = d.directory.c_str();
    const char* fifo = d.fifo.c_str();
    const char* overLong = d.overLong.c_str();
    // CommOpen to non-serial paths may give any result. Malformed TCP addresses and ports, and
    // logging to a null path, a directory, a FIFO, a device or an over-long path, must be refused.
    // useLogging(255, "") must succeed, since an empty path changes only the level.
    return {
        {"CommOpen(null)", [] { return VELALib_CommOpen(nullptr, 115200); }, kAnyResult},
        {"CommOpen(\"\")", [] { return VELALib_CommOpen("", 115200); }, kAnyResult},
        {"CommOpen(directory)", [dir] { return VELALib_CommOpen(dir, 115200); }, kAnyResult},
        {"CommOpen(fifo)", [fifo] { return VELALib_CommOpen(fifo, 9600); }, kAnyResult},
        {"CommOpen(/dev/null)", [] { return VELALib_CommOpen("/dev/null", 0); }, kAnyResult},
        {"CommOpen(/dev/zero)", [] { return VELALib_CommOpen("/dev/zero", UINT_MAX); }, kAnyResult},
        {"CommOpen(over-long)", [overLong] { return VELALib_CommOpen(overLong, 115200); },
         kAnyResult},
        {"CommOpen(/dev/IOS)", [] { return VELALib_CommOpen("/dev/IOS", 115200); }, kAnyResult},
        {"CommOpenTCP(null, null)", [] { return VELALib_CommOpenTCP(nullptr, nullptr); }, kRefused},
        {"CommOpenTCP(port 0)", [] { return VELALib_CommOpenTCP("127.0.0.1", "0"); }, kRefused},
        {"CommOpenTCP(port 65536)", [] { return VELALib_CommOpenTCP("127.0.0.1", "65536"); },
         kRefused},
        {"CommOpenTCP(port text)", [] { return VELALib_CommOpenTCP("127.0.0.1", "20a"); },
         kRefused},
        {"CommOpenTCP(over-long)", [overLong] { return VELALib_CommOpenTCP(overLong, overLong); },
         kRefused},
        {"UseMac(255, null)", [] { return VELALib_UseMac(255, nullptr); }, 0},
        {"Confirm", [] { return VELALib_Confirm(); }, kAnyResult},
        {"Ping", [] { return VELALib_Ping(); }, kAnyResult},
        {"CheckTerminal", [] { return VELALib_CheckTerminal(); }, 0},
        {"SetErrorLang(255)", [] { return VELALib_SetErrorLang(255); }, kRefused},
        {"useLogging(null)", [] { return VELALib_useLogging(1, nullptr); }, kRefused},
        {"useLogging(directory)", [dir] { return VELALib_useLogging(1, dir); }, kRefused},
        {"useLogging(fifo)", [fifo] { return VELALib_useLogging(2, fifo); }, kRefused},
        {"useLogging(/dev/null)", [] { return VELALib_useLogging(1, "/dev/null"); }, kRefused},
        {"useLogging(over-long)", [overLong] { return VELALib_useLogging(1, overLong); }, kRefused},
        {"useLogging(255, \"\")", [] { return VELALib_useLogging(255, ""); }, 0},
        {"Cancel", [] { return VELALib_Cancel(); }, kAnyResult},
        {"CommClose", [] { return VELALib_CommClose(); }, 0},
    };
}

// Takes the data non-const because the calls want char* and currencyTooLong is a plain array
// member. The const_casts only let the terminated strings pass where a char* is asked for.
std::vector<HostileCall> transactionCalls(HostileData& d) {
    char* rrnAtCapacity = d.rrnAtCapacity.get();
    char* currencyAtCapacity = d.currencyAtCapacity.get();
    char* currencyTooLong = d.currencyTooLong;
    char* overLong = const_cast<char*>(d.overLong.c_str());
    char* longRrn = const_cast<char*>(d.longRrn.c_str());
    // Only the null RRN of Refund, the null service text and the null currency of IdentifyCard
    // must be refused. The other null and capacity-filling texts may give any result. A correction
    // must return 0 in every state with an instance.
    return {
        {"Purchase(max)", [] { return VELALib_Purchase(UINT_MAX, UINT_MAX, 255); }, kAnyResult},
        {"Refund(null rrn)", [] { return VELALib_Refund(1, 0, 0, nullptr); }, kRefused},
        {"Refund(rrn at capacity)",
         [rrnAtCapacity] { return VELALib_Refund(UINT_MAX, 0, 255, rrnAtCapacity); }, kAnyResult},
        {"Refund(long rrn)", [longRrn] { return VELALib_Refund(0, 0, 0, longRrn); }, kAnyResult},
        {"Void(max)", [] { return VELALib_Void(UINT_MAX, 255); }, kAnyResult},
        {"Settlement(255)", [] { return VELALib_Settlement(255); }, kAnyResult},
        {"PrintBatchTotals(255)", [] { return VELALib_PrintBatchTotals(255); }, kAnyResult},
        {"PurchaseService(null)", [] { return VELALib_PurchaseService(0, 1, nullptr); }, kRefused},
        {"PurchaseService(over-long)",
         [overLong] { return VELALib_PurchaseService(255, UINT_MAX, overLong); }, kAnyResult},
        {"IdentifyCard(null)", [] { return VELALib_IdentifyCard(0, nullptr, 0); }, kRefused},
        {"IdentifyCard(currency at capacity)",
         [currencyAtCapacity] { return VELALib_IdentifyCard(255, currencyAtCapacity, 255); },
         kAnyResult},
        {"IdentifyCard(currency too long)",
         [currencyTooLong] { return VELALib_IdentifyCard(0, currencyTooLong, 0); }, kAnyResult},
        {"GetTxnNum", [] { return VELALib_GetTxnNum(); }, kAnyResult},
        {"GetTxnDataByOrder(max)", [] { return VELALib_GetTxnDataByOrder(UINT_MAX); }, kAnyResult},
        {"GetTxnDataByInv(max)", [] { return VELALib_GetTxnDataByInv(UINT_MAX, 255); }, kAnyResult},
        {"GetBatchTotals(255)", [] { return VELALib_GetBatchTotals(255); }, kAnyResult},
        {"CheckConnection(255)", [] { return VELALib_CheckConnection(255); }, kAnyResult},
        {"ReqCurrReceipt", [] { return VELALib_ReqCurrReceipt(); }, kAnyResult},
        {"PrintLastSettleCopy(255)", [] { return VELALib_PrintLastSettleCopy(255); }, kAnyResult},
        {"PrintBatchJournal(255)", [] { return VELALib_PrintBatchJournal(255); }, kAnyResult},
        {"ReqReceiptByInv(max)", [] { return VELALib_ReqReceiptByInv(UINT_MAX, 255); }, kAnyResult},
        {"Completion(null rrn)", [] { return VELALib_Completion(255, UINT_MAX, nullptr, 0); },
         kAnyResult},
        {"Completion(rrn at capacity)",
         [rrnAtCapacity] { return VELALib_Completion(0, 0, rrnAtCapacity, UINT_MAX); }, kAnyResult},
        {"ReadCard", [] { return VELALib_ReadCard(); }, kAnyResult},
        {"ReadBankCard", [] { return VELALib_ReadBankCard(); }, kAnyResult},
        {"Balance(null)", [] { return VELALib_Balance(255, nullptr, 255); }, kAnyResult},
        {"Balance(currency at capacity)",
         [currencyAtCapacity] { return VELALib_Balance(0, currencyAtCapacity, 0); }, kAnyResult},
        {"Deposit(currency at capacity)",
         [currencyAtCapacity] { return VELALib_Deposit(255, UINT_MAX, currencyAtCapacity, 255); },
         kAnyResult},
        {"CashAdvance(currency at capacity)",
         [currencyAtCapacity] {
             return VELALib_CashAdvance(255, UINT_MAX, currencyAtCapacity, 255);
         },
         kAnyResult},
        {"CashAdvance(\"\")", [] { return VELALib_CashAdvance(0, 0, "", 0); }, kAnyResult},
        {"CorrectTransaction(max)", [] { return VELALib_CorrectTransaction(UINT_MAX, UINT_MAX); },
         0},
    };
}

// Screen, key, application, scenario and file calls. They are paired with null, over-long and
// non-regular-file arguments.
std::vector<HostileCall> terminalCalls(const HostileData& d) {
    const char* dir = d.directory.c_str();
    const char* fifo = d.fifo.c_str();
    const char* overLong = d.overLong.c_str();
    return {
        {"SetControlMode(255)", [] { return VELALib_SetControlMode(255); }, kAnyResult},
        {"ReadKey(255)", [] { return VELALib_ReadKey(255); }, kAnyResult},
        {"SetScreen(max)", [] { return VELALib_SetScreen(UINT_MAX); }, kAnyResult},
        {"SetLine(null)", [] { return VELALib_SetLine(255, 255, nullptr, 255); }, kAnyResult},
        {"SetLine(over-long)", [overLong] { return VELALib_SetLine(0, 0, overLong, 0); },
         kAnyResult},
        {"DisplayText(255)", [] { return VELALib_DisplayText(255); }, kAnyResult},
        {"ExchangeStatuses(255)", [] { return VELALib_ExchangeStatuses(255); }, kAnyResult},
        {"POSGetInfo", [] { return VELALib_POSGetInfo(); }, kAnyResult},
        {"POSExTransaction", [] { return VELALib_POSExTransaction(); }, kAnyResult},
        {"SelectApp(null)", [] { return VELALib_SelectApp(nullptr, 0); }, kRefused},
        {"SelectApp(over-long)", [overLong] { return VELALib_SelectApp(overLong, UINT_MAX); },
         kAnyResult},
        {"CloseApp", [] { return VELALib_CloseApp(); }, kAnyResult},
        {"StartScenario(null)", [] { return VELALib_StartScenario(0, nullptr); }, kRefused},
        {"StartScenario(over-long)",
         [overLong] { return VELALib_StartScenario(UINT_MAX, overLong); }, kAnyResult},
        // Extra data go with every later request: the over-long text is
        // stopped again within the same call.
        {"SetExtraPrintData(over-long, then stopped)",
         [overLong] {
             int rc = VELALib_SetExtraPrintData(overLong);
             // A null pointer here and the empty text at SetExtraXmlData both stop the extra data,
             // so the next call goes out without it.
             VELALib_SetExtraPrintData(nullptr);
             return rc;
         },
         kAnyResult},
        {"SetExtraXmlData(over-long, then stopped)",
         [overLong] {
             int rc = VELALib_SetExtraXmlData(overLong);
             VELALib_SetExtraXmlData("");
             return rc;
         },
         kAnyResult},
        {"SendFile(null)", [] { return VELALib_SendFile(nullptr, 2, 0); }, kRefused},
        {"SendFile(directory)", [dir] { return VELALib_SendFile(dir, 2, 255); }, kAnyResult},
        {"SendFile(fifo)", [fifo] { return VELALib_SendFile(fifo, 0, 0); }, kAnyResult},
        {"SendFile(/dev/zero)", [] { return VELALib_SendFile("/dev/zero", 255, 255); }, kAnyResult},
        {"SendFile(over-long)", [overLong] { return VELALib_SendFile(overLong, 2, 0); },
         kAnyResult},
        {"ReqDataFile", [] { return VELALib_ReqDataFile(); }, kAnyResult},
    };
}

// The groups are joined in this order, so the connection group, ending with Cancel and CommClose,
// comes last. Each group vector is copied by the range-for and appended in turn.
std::vector<HostileCall> allCalls(HostileData& d) {
    std::vector<HostileCall> calls;
    for (std::vector<HostileCall> group : {transactionCalls(d), terminalCalls(d), resultCalls(),
                                           binaryAndConversionCalls(), connectionCalls(d)}) {
        calls.insert(calls.end(), group.begin(), group.end());
    }
    return calls;
}

// The states a caller can reach, in the order the sweep instantiates them.
enum class State { Loaded, Initialised, Connected, Running };

// kNames is indexed by the enum's value, so it must list the names in the same order as State.
std::string stateName(const ::testing::TestParamInfo<State>& info) {
    static const char* const kNames[] = {"Loaded", "Initialised", "Connected", "Running"};
    return kNames[static_cast<int>(info.param)];
}

using velatest::eventually;

// One instance per State. The fixture owns the test files, the emulated terminal and the port text
// used for every reconnect.
class HostileSweep : public ::testing::TestWithParam<State> {
protected:
    void SetUp() override {
        // In the Loaded state nothing is initialised, so every call meets a library with no
        // instance.
        if (GetParam() == State::Loaded)
            return;
        ASSERT_EQ(VELALib_InitializeVELA(), 0);
        // Every call is logged in full, so the log lines see the texts too.
        ASSERT_EQ(VELALib_useLogging(2, m_data.logFile.c_str()), 0);
        if (GetParam() == State::Initialised)
            return;
        m_terminal.setStatusCount(0);
        // The emulator's port is kept as text because CommOpenTCP takes the port as a string and
        // restore may need to reconnect more than once.
        m_port = std::to_string(m_terminal.startTcp());
        // Leaves the library connected with an approved purchase done, or with a purchase held in
        // the running state.
        restore();
    }
    void TearDown() override {
        // Called in every state, the Loaded state included. The members are then destroyed in
        // reverse order, so the temporary directory is removed after the terminal stops.
        VELALib_UninitializeVELA();
        m_terminal.stop();
    }

    // Brings the library back to the state under test after a call: the
    // operation it started has ended, the connection is open (again), and
    // either an approved purchase has filled the result fields for the next
    // reads (connected) or a purchase waits for its final answer (running).
    void restore() {
        if (GetParam() == State::Loaded || GetParam() == State::Initialised)
            return;
        // LastResult() == 2 means the held purchase is still running, so the state under test
        // still holds and nothing needs redoing.
        if (GetParam() == State::Running && VELALib_LastResult() == 2)
            return;
        // Waits up to 20 s for whatever operation the last call started to end. A result still of
        // 2 after that fails fatally.
        ASSERT_NE(waitForResult(std::chrono::seconds(20)), 2) << "an operation does not end";
        if (GetParam() == State::Running) {
            // In the Running state the call may have cancelled or closed things. A fresh held
            // purchase is started on a connection that is known to be open.
            reconnectIfClosed();
            startHeldPurchase();
            return;
        }
        // -5 means the connection is closed, for example after CommClose or a refused open. The
        // connection is then reopened and the purchase retried once, and the retry must start.
        int started = VELALib_Purchase(100, 0, 0);
        if (started == -5) {
            ASSERT_EQ(VELALib_CommOpenTCP("127.0.0.1", m_port.c_str()), 0);
            started = VELALib_Purchase(100, 0, 0);
        }
        ASSERT_EQ(started, 0);
        ASSERT_EQ(waitForResult(), 0);
    }
    void reconnectIfClosed() {
        // A Ping also checks the connection. On -5 the connection is reopened. Otherwise the ping
        // itself must end with result 0 before anything else is started.
        int ping = VELALib_Ping();
        if (ping == -5) {
            ASSERT_EQ(VELALib_CommOpenTCP("127.0.0.1", m_port.c_str()), 0);
        } else {
            ASSERT_EQ(ping, 0);
            ASSERT_EQ(waitForResult(), 0);
        }
    }
    void startHeldPurchase() {
        // The queued reply holds only a status step, so the purchase gets status code 1 and then
        // no final answer. Eventually polls until that status is visible.
        m_terminal.queueReply({Step::status(velaemu::DefaultAnswers::statusMessage(1))});
        ASSERT_EQ(VELALib_Purchase(100, 0, 0), 0);
        ASSERT_TRUE(eventually([] { return VELALib_LastStatMsgCode() == 1; }));
    }
    // The payment the library must still take after the sweep.
    void expectAPaymentWorks() {
        if (GetParam() == State::Loaded || GetParam() == State::Initialised)
            return;
        // A purchase still held at the end is ended by pushing a final frame, so the check below
        // does not wait on it.
        if (VELALib_LastResult() == 2)
            m_terminal.push({Step::frame(velaemu::LeMessage().num(1, 2).num(14, 51))});
        ASSERT_NE(waitForResult(), 2);
        // The final payment must start on an open connection and end approved with its own amount
        // of 100.
        reconnectIfClosed();
        ASSERT_EQ(VELALib_Purchase(100, 0, 0), 0);
        EXPECT_EQ(waitForResult(), 0);
        EXPECT_EQ(VELALib_Amount(), 100);
    }

    HostileData m_data;
    velaemu::TerminalEmulator m_terminal;
    std::string m_port;
};

TEST_P(HostileSweep, EveryFunctionGivesADocumentedResult) {
    std::vector<HostileCall> calls = allCalls(m_data);
    // CommOpenAuto is only added for the Loaded state, where there is no instance and it must be
    // refused.
    if (GetParam() == State::Loaded)
        calls.push_back({"CommOpenAuto(0)", [] { return VELALib_CommOpenAuto(0); }, kRefused});
    for (const HostileCall& c : calls) {
        SCOPED_TRACE(c.name);
        int result = c.call();
        // Both conversion calls begin with these 12 characters. Every other call must give -1
        // without an instance.
        if (GetParam() == State::Loaded && c.name.compare(0, 12, "Utf8ToCp1251") != 0) {
            EXPECT_EQ(result, -1); // nothing to call without an instance
        } else if (c.expected != kAnyResult) {
            EXPECT_EQ(result, c.expected);
        }
        // Each call is followed by restore, so every call meets the same state.
        restore();
        // An ASSERT failing inside restore only returns from restore. This check stops the sweep,
        // so no later call runs in an unknown state.
        if (HasFatalFailure())
            return;
    }
    expectAPaymentWorks();
}

// Runs the sweep once per state. stateName gives each run its state's name as the test suffix, for
// example Running.
INSTANTIATE_TEST_SUITE_P(States, HostileSweep,
                         ::testing::Values(State::Loaded, State::Initialised, State::Connected,
                                           State::Running),
                         stateName);

} // namespace
