// The native methods of the Java class ua.vela.ecr.VELALib: thin adapters
// over this library's one client instance. Unlike the C functions they return
// the client's codes as they are (1 without an instance), hand texts out as
// Java strings and take Java strings as CP1251 text.
#include "ua_vela_ecr_VELALib.h"

#include "api/InstanceGuard.h"
#include "api/TextCapacities.h"
#include "api/java/JavaText.h"
#include "client/TextConversion.h"
#include "velaecr.h"
#include "velaecr_client.h"

#include <cstring>
#include <vector>

// The instance this library's native methods reach; InstanceGuard.h sets it only with the guard
// held alone. While it is null, each native method returns 1, or null for text and byte-array
// results, except the two life-cycle methods.
CVELAClient* glVELALib = nullptr;
void* creatVELAInstance = nullptr;
void* destroyVELAInstance = nullptr;

// Builds each exported name from the Java class: VELA_JNI(jint, Ping) declares
// Java_ua_vela_ecr_VELALib_Ping with C linkage, which the JVM binds to the native Ping of
// ua.vela.ecr.VELALib. The jclass second parameter fits static native methods. A changed package
// or class name needs this prefix changed too.
#define VELA_JNI(result, name) extern "C" JNIEXPORT result JNICALL Java_ua_vela_ecr_VELALib_##name

namespace {

// ECRC_ERROR: no instance, a null text argument, or a failure inside the
// adapter itself.
const jint kFailed = 1;

// Keeps the low eight bits, e.g. 300 gives 44 and -1 gives 255; Java ints reach the client's byte
// parameters this way with no range check.
unsigned char lowByte(jint value) {
    return static_cast<unsigned char>(value & 0xFF);
}
// Keeps the bits: -1 becomes 4294967295, so a Java caller passes a value of 2^31 or more as the
// negative int with the same bits.
unsigned int asUnsigned(jint value) {
    return static_cast<unsigned int>(value);
}

template <typename Call> jint command(Call call) {
    // The client's code comes back unchanged, 0 on success; kFailed covers both a missing instance
    // and an exception.
    return withInstance(kFailed, call);
}

// A command with one text argument: the client never sees a null text.
template <typename Call> jint commandWithText(JNIEnv* env, jstring text, Call call) {
    return command([&](CVELAClient& client) {
        // Made inside the lambda, so the conversion happens under the shared hold and the text
        // lives until the client call has returned.
        JavaText cp1251(env, text);
        // When the text is not valid the client is not called at all, and the result is 1.
        return cp1251.valid() ? call(client, cp1251.data()) : kFailed;
    });
}

jint byteResult(int (CVELAClient::*getter)(unsigned char&)) {
    return command([getter](CVELAClient& client) {
        unsigned char value = 0;
        int rc = (client.*getter)(value);
        // A non-zero code comes back as it is; otherwise the byte comes back as 0..255, e.g. value
        // 200 gives 200.
        return rc != 0 ? rc : static_cast<jint>(value);
    });
}

// Values of 2^31 and more come back negative: Java has no unsigned int.
jint numberResult(int (CVELAClient::*getter)(unsigned int&)) {
    return command([getter](CVELAClient& client) {
        unsigned int value = 0;
        int rc = (client.*getter)(value);
        // E.g. 4000000000 comes back as 4000000000 - 2^32 = -294967296; Java code recovers it with
        // Integer.toUnsignedLong.
        return rc != 0 ? rc : static_cast<jint>(value);
    });
}

// Asks the client for a CP1251 text of at most `capacity` bytes and hands it
// out as a Java string; null on any failure. The buffers live on the heap:
// the data file's would not fit a Java thread's stack.
jstring textResult(JNIEnv* env, int (CVELAClient::*getter)(char*, int), int capacity) {
    return withInstance(jstring(nullptr), [&](CVELAClient& client) -> jstring {
        // Zeroed and one byte longer than capacity, so the text is terminated even when the getter
        // fills every byte it was told of, e.g. capacity 20 gives 21 bytes.
        std::vector<char> value(capacity + 1, '\0');
        // A failing getter gives null, not its code: Java sees only that no text came.
        if ((client.*getter)(value.data(), capacity) != 0)
            return nullptr;
        // The length runs to the first zero byte, so it is at most capacity.
        std::size_t length = std::strlen(value.data());
        // A CP1251 character takes at most three UTF-8 bytes (e.g. the
        // numero sign), so the whole text always fits.
        std::vector<char> utf8(3 * length + 1, '\0');
        // The conversion gets 3 x L bytes of room, with the zeroed byte after them as terminator,
        // e.g. 10 bytes of text get a 31-byte buffer.
        if (!cp1251ToUtf8(value.data(), length, utf8.data(), 3 * length))
            return nullptr;
        // Every CP1251 character lies in Unicode's Basic Multilingual Plane and the text holds no
        // zero byte, so the standard UTF-8 made above is also the modified UTF-8 that NewStringUTF
        // reads. NewStringUTF gives null when the JVM cannot allocate the string, and the
        // exception stays pending for Java.
        return env->NewStringUTF(utf8.data());
    });
}

jbyteArray binaryResult(JNIEnv* env) {
    return withInstance(jbyteArray(nullptr), [&](CVELAClient& client) -> jbyteArray {
        // Kept on the heap like the text buffers; the spare byte past kDataFileBytes is never
        // copied out.
        std::vector<char> data(kDataFileBytes + 1, '\0');
        int count = 0;
        if (client.get_DataFileBinary(data.data(), count, kDataFileBytes) != 0)
            return nullptr;
        // Checked before the copy, so a count the getter reports out of range cannot make
        // SetByteArrayRegion read past data; such a count gives null like any other failure.
        if (count < 0 || count > kDataFileBytes)
            return nullptr;
        jbyteArray array = env->NewByteArray(count);
        // A null array means the JVM could not allocate it, and an exception is pending for Java;
        // the null is passed on.
        if (array == nullptr)
            return nullptr;
        // Copies exactly count bytes; an empty file gives a zero-length array, not null.
        env->SetByteArrayRegion(array, 0, count, reinterpret_cast<const jbyte*>(data.data()));
        return array;
    });
}

} // namespace

// ---- Life cycle -------------------------------------------------------------

// A second call closes and frees the earlier instance before making a new one.
VELA_JNI(jint, InitializeVELA)(JNIEnv*, jclass) {
    // Gives 0, or 1 when the new instance could not be made. replaceInstance first wakes any
    // thread in WaitResult so that the exclusive hold can be taken.
    return replaceInstance() ? 0 : kFailed;
}

VELA_JNI(jint, UninitializeVELA)(JNIEnv*, jclass) {
    // Always 0, with or without an instance. The guard is taken alone after the waiters are
    // released, so no call is inside the instance while it is freed.
    removeInstance();
    return 0;
}

// ---- Connection and control -------------------------------------------------

VELA_JNI(jint, CommOpen)(JNIEnv* env, jclass, jstring port, jint baudRate) {
    // The port name is converted to CP1251, and baudRate keeps its bits, so a negative Java int
    // reaches the client as a large unsigned rate.
    return commandWithText(env, port, [&](CVELAClient& c, char* text) {
        return c.CommOpen(text, asUnsigned(baudRate));
    });
}

VELA_JNI(jint, CommOpenTCP)(JNIEnv* env, jclass, jstring address, jstring port) {
    return command([&](CVELAClient& c) {
        JavaText addressText(env, address);
        JavaText portText(env, port);
        // Both texts are made before either is checked; when either is not valid, the result is 1
        // and the client is not called.
        if (!addressText.valid() || !portText.valid())
            return kFailed;
        return c.CommOpenTCP(addressText.data(), portText.data());
    });
}

VELA_JNI(jint, CommOpenAuto)(JNIEnv*, jclass, jint baudRate) {
    return command([&](CVELAClient& c) { return c.CommOpenAuto(asUnsigned(baudRate)); });
}

VELA_JNI(jint, CommClose)(JNIEnv*, jclass) {
    return command([](CVELAClient& c) { return c.CommClose(); });
}

VELA_JNI(jint, UseMac)(JNIEnv* env, jclass, jint flag, jstring text) {
    return commandWithText(
        env, text, [&](CVELAClient& c, char* cp1251) { return c.UseMac(lowByte(flag), cp1251); });
}

VELA_JNI(jint, Confirm)(JNIEnv*, jclass) {
    return command([](CVELAClient& c) { return c.Confirm(); });
}

VELA_JNI(jint, Cancel)(JNIEnv*, jclass) {
    return command([](CVELAClient& c) { return c.Cancel(); });
}

VELA_JNI(jint, Ping)(JNIEnv*, jclass) {
    return command([](CVELAClient& c) { return c.Ping(); });
}

VELA_JNI(jint, CheckTerminal)(JNIEnv*, jclass) {
    return command([](CVELAClient& c) { return c.CheckTerminal(); });
}

VELA_JNI(jint, SetErrorLang)(JNIEnv*, jclass, jint language) {
    // Languages above 255 wrap, e.g. 256 reaches the client as 0.
    return command([&](CVELAClient& c) { return c.SetErrorLang(lowByte(language)); });
}

VELA_JNI(jint, useLogging)(JNIEnv* env, jclass, jint level, jstring path) {
    return commandWithText(
        env, path, [&](CVELAClient& c, char* text) { return c.useLogging(lowByte(level), text); });
}

// ---- Operations -------------------------------------------------------------

VELA_JNI(jint, Purchase)(JNIEnv*, jclass, jint amount, jint addAmount, jint merchIdx) {
    return command([&](CVELAClient& c) {
        // Amounts keep their bits and merchIdx keeps its low byte, e.g. merchIdx 257 reaches the
        // client as 1.
        return c.Purchase(asUnsigned(amount), asUnsigned(addAmount), lowByte(merchIdx));
    });
}

VELA_JNI(jint, Refund)
(JNIEnv* env, jclass, jint amount, jint addAmount, jint merchIdx, jstring rrn) {
    return commandWithText(env, rrn, [&](CVELAClient& c, char* text) {
        return c.Refund(asUnsigned(amount), asUnsigned(addAmount), lowByte(merchIdx), text);
    });
}

VELA_JNI(jint, Void)(JNIEnv*, jclass, jint invoiceNum, jint merchIdx) {
    return command(
        [&](CVELAClient& c) { return c.Void(asUnsigned(invoiceNum), lowByte(merchIdx)); });
}

VELA_JNI(jint, Settlement)(JNIEnv*, jclass, jint merchIdx) {
    return command([&](CVELAClient& c) { return c.Settlement(lowByte(merchIdx)); });
}

VELA_JNI(jint, PrintBatchTotals)(JNIEnv*, jclass, jint merchIdx) {
    return command([&](CVELAClient& c) { return c.PrintBatchTotals(lowByte(merchIdx)); });
}

VELA_JNI(jint, PurchaseService)
(JNIEnv* env, jclass, jint merchIdx, jint amount, jstring serviceParams) {
    return commandWithText(env, serviceParams, [&](CVELAClient& c, char* text) {
        return c.PurchaseService(lowByte(merchIdx), asUnsigned(amount), text);
    });
}

VELA_JNI(jint, IdentifyCard)
(JNIEnv* env, jclass, jint merchIdx, jstring currCode, jint accNumber) {
    return commandWithText(env, currCode, [&](CVELAClient& c, char* text) {
        return c.IdentifyCard(lowByte(merchIdx), text, lowByte(accNumber));
    });
}

VELA_JNI(jint, GetTxnNum)(JNIEnv*, jclass) {
    return command([](CVELAClient& c) { return c.GetTxnNum(); });
}

VELA_JNI(jint, GetTxnDataByOrder)(JNIEnv*, jclass, jint orderNum) {
    return command([&](CVELAClient& c) { return c.GetTxnDataByOrder(asUnsigned(orderNum)); });
}

VELA_JNI(jint, GetTxnDataByInv)(JNIEnv*, jclass, jint invoiceNum, jint merchIdx) {
    return command([&](CVELAClient& c) {
        return c.GetTxnDataByInv(asUnsigned(invoiceNum), lowByte(merchIdx));
    });
}

VELA_JNI(jint, GetBatchTotals)(JNIEnv*, jclass, jint merchIdx) {
    return command([&](CVELAClient& c) { return c.GetBatchTotals(lowByte(merchIdx)); });
}

VELA_JNI(jint, CheckConnection)(JNIEnv*, jclass, jint merchIdx) {
    return command([&](CVELAClient& c) { return c.CheckConnection(lowByte(merchIdx)); });
}

VELA_JNI(jint, ReqCurrReceipt)(JNIEnv*, jclass) {
    return command([](CVELAClient& c) { return c.ReqCurrReceipt(); });
}

VELA_JNI(jint, PrintLastSettleCopy)(JNIEnv*, jclass, jint merchIdx) {
    return command([&](CVELAClient& c) { return c.PrintLastSettleCopy(lowByte(merchIdx)); });
}

VELA_JNI(jint, PrintBatchJournal)(JNIEnv*, jclass, jint merchIdx) {
    return command([&](CVELAClient& c) { return c.PrintBatchJournal(lowByte(merchIdx)); });
}

VELA_JNI(jint, ReqReceiptByInv)(JNIEnv*, jclass, jint invoiceNum, jint merchIdx) {
    return command([&](CVELAClient& c) {
        return c.ReqReceiptByInv(asUnsigned(invoiceNum), lowByte(merchIdx));
    });
}

VELA_JNI(jint, SetControlMode)(JNIEnv*, jclass, jboolean mode) {
    // Any jboolean other than JNI_FALSE counts as true.
    return command([&](CVELAClient& c) { return c.SetControlMode(mode != JNI_FALSE); });
}

VELA_JNI(jint, ReadKey)(JNIEnv*, jclass, jint timeOut) {
    return command([&](CVELAClient& c) { return c.ReadKey(lowByte(timeOut)); });
}

VELA_JNI(jint, DisplayText)(JNIEnv*, jclass, jint beep) {
    return command([&](CVELAClient& c) { return c.DisplayText(lowByte(beep)); });
}

VELA_JNI(jint, SetLine)(JNIEnv* env, jclass, jint row, jint col, jstring text, jint invert) {
    return commandWithText(env, text, [&](CVELAClient& c, char* cp1251) {
        return c.SetLine(lowByte(row), lowByte(col), cp1251, lowByte(invert));
    });
}

VELA_JNI(jint, ExchangeStatuses)(JNIEnv*, jclass, jint ecrStatus) {
    return command([&](CVELAClient& c) { return c.ExchangeStatuses(lowByte(ecrStatus)); });
}

VELA_JNI(jint, Completion)
(JNIEnv* env, jclass, jint merchIdx, jint amount, jstring rrn, jint invoiceNum) {
    return commandWithText(env, rrn, [&](CVELAClient& c, char* text) {
        return c.Completion(lowByte(merchIdx), asUnsigned(amount), text, asUnsigned(invoiceNum));
    });
}

VELA_JNI(jint, ReadCard)(JNIEnv*, jclass) {
    return command([](CVELAClient& c) { return c.ReadCard(); });
}

VELA_JNI(jint, Balance)(JNIEnv* env, jclass, jint merchIdx, jstring currCode, jint accNumber) {
    return commandWithText(env, currCode, [&](CVELAClient& c, char* text) {
        return c.Balance(lowByte(merchIdx), text, lowByte(accNumber));
    });
}

VELA_JNI(jint, Deposit)
(JNIEnv* env, jclass, jint merchIdx, jint amount, jstring currCode, jint accNumber) {
    return commandWithText(env, currCode, [&](CVELAClient& c, char* text) {
        return c.Deposit(lowByte(merchIdx), asUnsigned(amount), text, lowByte(accNumber));
    });
}

VELA_JNI(jint, POSGetInfo)(JNIEnv*, jclass) {
    return command([](CVELAClient& c) { return c.POSGetInfo(); });
}

VELA_JNI(jint, POSExTransaction)(JNIEnv*, jclass) {
    return command([](CVELAClient& c) { return c.POSExTransaction(); });
}

VELA_JNI(jint, SelectApp)(JNIEnv* env, jclass, jstring appName, jint appIdx) {
    return commandWithText(env, appName, [&](CVELAClient& c, char* text) {
        return c.SelectApp(text, asUnsigned(appIdx));
    });
}

VELA_JNI(jint, CloseApp)(JNIEnv*, jclass) {
    return command([](CVELAClient& c) { return c.CloseApp(); });
}

VELA_JNI(jint, StartScenario)(JNIEnv* env, jclass, jint scenarioID, jstring scenarioData) {
    return commandWithText(env, scenarioData, [&](CVELAClient& c, char* text) {
        return c.StartScenario(asUnsigned(scenarioID), text);
    });
}

VELA_JNI(jint, SetExtraPrintData)(JNIEnv* env, jclass, jstring data) {
    return commandWithText(env, data,
                           [](CVELAClient& c, char* text) { return c.SetExtraPrintData(text); });
}

VELA_JNI(jint, SetExtraXmlData)(JNIEnv* env, jclass, jstring data) {
    return commandWithText(env, data,
                           [](CVELAClient& c, char* text) { return c.SetExtraXmlData(text); });
}

VELA_JNI(jint, SendFile)(JNIEnv* env, jclass, jstring path, jint dataType, jint cmd) {
    // The path goes through the CP1251 conversion like terminal text, unlike SetOutcomeGuard's
    // journal path below.
    return commandWithText(env, path, [&](CVELAClient& c, char* text) {
        return c.SendFile(text, lowByte(dataType), lowByte(cmd));
    });
}

VELA_JNI(jint, SetScreen)(JNIEnv*, jclass, jint screenNumber) {
    return command([&](CVELAClient& c) { return c.SetScreen(asUnsigned(screenNumber)); });
}

VELA_JNI(jint, CorrectTransaction)(JNIEnv*, jclass, jint amount, jint addAmount) {
    return command([&](CVELAClient& c) {
        return c.CorrectTransaction(asUnsigned(amount), asUnsigned(addAmount));
    });
}

VELA_JNI(jint, CashAdvance)
(JNIEnv* env, jclass, jint merchIdx, jint amount, jstring currCode, jint accNumber) {
    return commandWithText(env, currCode, [&](CVELAClient& c, char* text) {
        return c.CashAdvance(lowByte(merchIdx), asUnsigned(amount), text, lowByte(accNumber));
    });
}

VELA_JNI(jint, ReadBankCard)(JNIEnv*, jclass) {
    return command([](CVELAClient& c) { return c.ReadBankCard(); });
}

VELA_JNI(jint, ReqDataFile)(JNIEnv*, jclass) {
    return command([](CVELAClient& c) { return c.ReqDataFile(); });
}

// ---- Outcome guard ------------------------------------------------------------

// The path is a file name, not terminal text: it goes to the system as the
// JVM's UTF-8 form, unconverted. Null switches the guard off.
VELA_JNI(jint, SetOutcomeGuard)(JNIEnv* env, jclass, jstring journalPath) {
    return command([&](CVELAClient& c) {
        if (journalPath == nullptr)
            return c.SetOutcomeGuard(nullptr);
        // GetStringUTFChars gives the JVM's modified UTF-8, which matches standard UTF-8 except
        // for the zero character and characters outside the Basic Multilingual Plane. It gives
        // null when the JVM cannot allocate the copy, and that case returns 1.
        const char* path = env->GetStringUTFChars(journalPath, nullptr);
        if (path == nullptr)
            return kFailed;
        int rc = c.SetOutcomeGuard(path);
        // The pointer is not valid after this release, so the client may use it only during the
        // call.
        env->ReleaseStringUTFChars(journalPath, path);
        return rc;
    });
}

VELA_JNI(jint, OutcomeState)(JNIEnv*, jclass) {
    // The client's value comes back as it is; 1 also stands for a missing instance or an
    // exception.
    return command([](CVELAClient& c) { return c.OutcomeState(); });
}

VELA_JNI(jint, ResolveOutcome)(JNIEnv*, jclass) {
    return command([](CVELAClient& c) { return c.ResolveOutcome(); });
}

VELA_JNI(jint, DismissOutcome)(JNIEnv*, jclass) {
    return command([](CVELAClient& c) { return c.DismissOutcome(); });
}

// ---- Byte results -----------------------------------------------------------

VELA_JNI(jint, LastResult)(JNIEnv*, jclass) {
    return byteResult(&CVELAClient::get_LastResult);
}
VELA_JNI(jint, LastErrorCode)(JNIEnv*, jclass) {
    return byteResult(&CVELAClient::get_LastErrorCode);
}
VELA_JNI(jint, TxnType)(JNIEnv*, jclass) {
    return byteResult(&CVELAClient::get_TxnType);
}
VELA_JNI(jint, LastStatMsgCode)(JNIEnv*, jclass) {
    return byteResult(&CVELAClient::get_LastStatMsgCode);
}
VELA_JNI(jint, SignVerif)(JNIEnv*, jclass) {
    return byteResult(&CVELAClient::get_SignVerif);
}
VELA_JNI(jint, EntryMode)(JNIEnv*, jclass) {
    return byteResult(&CVELAClient::get_EntryMode);
}
VELA_JNI(jint, TermStatus)(JNIEnv*, jclass) {
    return byteResult(&CVELAClient::get_TermStatus);
}
VELA_JNI(jint, Key)(JNIEnv*, jclass) {
    return byteResult(&CVELAClient::get_Key);
}
VELA_JNI(jint, TrnStatus)(JNIEnv*, jclass) {
    return byteResult(&CVELAClient::get_TrnStatus);
}
VELA_JNI(jint, SlipPrinted)(JNIEnv*, jclass) {
    return byteResult(&CVELAClient::get_SlipPrinted);
}

// ---- Number results ---------------------------------------------------------

VELA_JNI(jint, ResponseCode)(JNIEnv*, jclass) {
    return numberResult(&CVELAClient::get_ResponseCode);
}
VELA_JNI(jint, InvoiceNum)(JNIEnv*, jclass) {
    return numberResult(&CVELAClient::get_InvoiceNum);
}
VELA_JNI(jint, CompletionInvoiceNum)(JNIEnv*, jclass) {
    return numberResult(&CVELAClient::get_CompletionInvoiceNum);
}
VELA_JNI(jint, TotalsDebitAmt)(JNIEnv*, jclass) {
    return numberResult(&CVELAClient::get_TotalsDebitAmt);
}
VELA_JNI(jint, TotalsDebitNum)(JNIEnv*, jclass) {
    return numberResult(&CVELAClient::get_TotalsDebitNum);
}
VELA_JNI(jint, TotalsCreditAmt)(JNIEnv*, jclass) {
    return numberResult(&CVELAClient::get_TotalsCreditAmt);
}
VELA_JNI(jint, TotalsCreditNum)(JNIEnv*, jclass) {
    return numberResult(&CVELAClient::get_TotalsCreditNum);
}
VELA_JNI(jint, TotalsCancelledAmt)(JNIEnv*, jclass) {
    return numberResult(&CVELAClient::get_TotalsCancelledAmt);
}
VELA_JNI(jint, TotalsCancelledNum)(JNIEnv*, jclass) {
    return numberResult(&CVELAClient::get_TotalsCancelledNum);
}
VELA_JNI(jint, TxnNum)(JNIEnv*, jclass) {
    return numberResult(&CVELAClient::get_TxnNum);
}
VELA_JNI(jint, Amount)(JNIEnv*, jclass) {
    return numberResult(&CVELAClient::get_Amount);
}
VELA_JNI(jint, AddAmount)(JNIEnv*, jclass) {
    return numberResult(&CVELAClient::get_AddAmount);
}
VELA_JNI(jint, TrnBatchNum)(JNIEnv*, jclass) {
    return numberResult(&CVELAClient::get_TrnBatchNum);
}
VELA_JNI(jint, DiscountAttribute)(JNIEnv*, jclass) {
    return numberResult(&CVELAClient::get_DiscountAttribute);
}
VELA_JNI(jint, FlagAcquirer)(JNIEnv*, jclass) {
    return numberResult(&CVELAClient::get_FlagAcquirer);
}

// ---- Text results -----------------------------------------------------------

#define VELA_JNI_TEXT(name, getter, capacity)                                                      \
    VELA_JNI(jstring, name)(JNIEnv * env, jclass) {                                                \
        return textResult(env, &CVELAClient::getter, capacity);                                    \
    }

// Each line expands to a native method that returns a Java string through textResult with the
// capacity named, e.g. this one to Java_ua_vela_ecr_VELALib_DateTime with kShortText. The getter
// need not share the Java name.
VELA_JNI_TEXT(DateTime, get_DateTime, kShortText)
VELA_JNI_TEXT(RRN, get_RRN, kShortText)
VELA_JNI_TEXT(TerminalID, get_TerminalID, kShortText)
VELA_JNI_TEXT(MerchantID, get_MerchantID, kShortText)
VELA_JNI_TEXT(AuthCode, get_AuthCode, kShortText)
VELA_JNI_TEXT(LastErrorDescription, get_LastErrorDescription, kShortText)
VELA_JNI_TEXT(LastStatMsgDescription, get_LastStatMsgDescription, kShortText)
VELA_JNI_TEXT(PAN, get_PAN, kShortText)
VELA_JNI_TEXT(ExpDate, get_ExpDate, kShortText)
VELA_JNI_TEXT(CardHolder, get_CardHolder, kShortText)
VELA_JNI_TEXT(IssueName, get_IssuerName, kShortText)
VELA_JNI_TEXT(emvAID, get_emvAID, kShortText)
VELA_JNI_TEXT(Track3, get_Track3, kShortText)
VELA_JNI_TEXT(Currency, get_Currency, kShortText)
VELA_JNI_TEXT(RNK, get_RNK, kShortText)
VELA_JNI_TEXT(CurrencyCode, get_CurrencyCode, kShortText)
VELA_JNI_TEXT(DiscountName, get_DiscountName, kShortText)
VELA_JNI_TEXT(ECRDataTM, get_ECRDataTM, kShortText)
VELA_JNI_TEXT(LibraryVersion, get_LibraryVersion, kShortText)
VELA_JNI_TEXT(PanHash, get_PanHash, kShortText)
VELA_JNI_TEXT(Receipt, get_Receipt, kReceiptText)
VELA_JNI_TEXT(AddData, get_AddData, kAddDataText)
VELA_JNI_TEXT(ScenarioData, get_ScenarioData, kScenarioDataText)
VELA_JNI_TEXT(CryptedData, get_CryptedData, kCryptedDataText)
VELA_JNI_TEXT(TerminalInfo, get_TeminalInfo, kTerminalInfoText)
VELA_JNI_TEXT(ExtraCardData, get_ExtraCardData, kExtraCardText)
VELA_JNI_TEXT(DataFile, get_DataFile, kDataFileText)

// ---- Binary result ----------------------------------------------------------

VELA_JNI(jbyteArray, DataFileBinary)(JNIEnv* env, jclass) {
    // Null without an instance, on a failing getter, on an out-of-range count, or when the array
    // cannot be made.
    return binaryResult(env);
}

// ---- Waiting ----------------------------------------------------------------

// A negative time-out (Java has no unsigned int) waits not at all.
VELA_JNI(jint, WaitResult)(JNIEnv*, jclass, jint timeoutMs) {
    // E.g. -5 and 0 both give 0, and 1500 stays 1500; jint's largest value, 2147483647, is the
    // longest possible wait.
    unsigned int limit = timeoutMs > 0 ? asUnsigned(timeoutMs) : 0;
    return command([limit](CVELAClient& client) {
        unsigned char value = 0;
        int rc = client.WaitResult(limit, value);
        // Any failing wait gives 1 rather than the client's code, unlike the other results here;
        // otherwise the result is the byte as 0..255. The wait holds the guard shared, and
        // releaseWaiters in InitializeVELA and UninitializeVELA ends it so that they can take the
        // guard alone.
        return rc != 0 ? kFailed : static_cast<jint>(value);
    });
}
