// The native methods of ua.vela.ecr.VELALib, called as the JVM calls them,
// over a recording client and a JNI environment without a JVM.
#include "FakeJniEnv.h"
#include "RecordingClient.h"
#include "ua_vela_ecr_VELALib.h"
#include "velaecr.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

namespace {

// The macro pastes a method name onto the JNI export prefix, so NATIVE(Purchase) names the
// exported function the JVM binds to VELALib.Purchase. Every call below passes nullptr as the
// jclass, and the adapters are expected to work without it.
#define NATIVE(name) Java_ua_vela_ecr_VELALib_##name

// "Привіт №1" and its CP1251 bytes.
const char* const kUtf8 = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD1\x96\xD1\x82 \xE2\x84\x96"
                          "1";
// kCp1251 is what the client must receive for kUtf8 and, the other way round, what text results
// must decode back into kUtf8. Both literals are split before the "1" so that it is not read as a
// further hex digit of the escape before it.
const std::string kCp1251 = "\xCF\xF0\xE8\xE2\xB3\xF2 \xB9"
                            "1";

// Each test installs its recording client as the global glVELALib that the adapters dispatch to.
// The fake environment counts the strings it hands out (acquired) and takes back (released).
class JniAdapters : public ::testing::Test {
protected:
    void SetUp() override { glVELALib = &client; }
    // Clearing the global keeps later tests from calling into a client that has already been
    // destroyed.
    void TearDown() override { glVELALib = nullptr; }

    RecordingClient client;
    FakeJniEnv jni;
    // All calls in a test share one fake environment, and so they share its acquired and released
    // counters.
    JNIEnv* env = jni.env();
};

// Every native method that takes text, called with the text s.
struct TextCommand {
    // The name is the client entry expected last in client.called, and it is also the label
    // printed when a check fails.
    const char* name;
    // Each wrapper fixes the other arguments, so every command takes only env and the text. The
    // text sits in a different argument position for each method.
    std::function<jint(JNIEnv*, jstring)> call;
};

// clang-format off
std::vector<TextCommand> textCommands() {
    // There are sixteen entries. The count check in the CP1251 test relies on
    // textCommands().size() to know how many strings were acquired.
    return {
        {"CommOpen",          [](JNIEnv* e, jstring s) { return NATIVE(CommOpen)(e, nullptr, s, 9600); }},
        {"UseMac",            [](JNIEnv* e, jstring s) { return NATIVE(UseMac)(e, nullptr, 1, s); }},
        {"useLogging",        [](JNIEnv* e, jstring s) { return NATIVE(useLogging)(e, nullptr, 1, s); }},
        {"Refund",            [](JNIEnv* e, jstring s) { return NATIVE(Refund)(e, nullptr, 1, 0, 0, s); }},
        {"PurchaseService",   [](JNIEnv* e, jstring s) { return NATIVE(PurchaseService)(e, nullptr, 0, 1, s); }},
        {"IdentifyCard",      [](JNIEnv* e, jstring s) { return NATIVE(IdentifyCard)(e, nullptr, 0, s, 0); }},
        {"SetLine",           [](JNIEnv* e, jstring s) { return NATIVE(SetLine)(e, nullptr, 0, 0, s, 0); }},
        {"Completion",        [](JNIEnv* e, jstring s) { return NATIVE(Completion)(e, nullptr, 0, 1, s, 2); }},
        {"Balance",           [](JNIEnv* e, jstring s) { return NATIVE(Balance)(e, nullptr, 0, s, 0); }},
        {"Deposit",           [](JNIEnv* e, jstring s) { return NATIVE(Deposit)(e, nullptr, 0, 1, s, 0); }},
        {"SelectApp",         [](JNIEnv* e, jstring s) { return NATIVE(SelectApp)(e, nullptr, s, 1); }},
        {"StartScenario",     [](JNIEnv* e, jstring s) { return NATIVE(StartScenario)(e, nullptr, 1, s); }},
        {"SetExtraPrintData", [](JNIEnv* e, jstring s) { return NATIVE(SetExtraPrintData)(e, nullptr, s); }},
        {"SetExtraXmlData",   [](JNIEnv* e, jstring s) { return NATIVE(SetExtraXmlData)(e, nullptr, s); }},
        {"SendFile",          [](JNIEnv* e, jstring s) { return NATIVE(SendFile)(e, nullptr, s, 1, 2); }},
        {"CashAdvance",       [](JNIEnv* e, jstring s) { return NATIVE(CashAdvance)(e, nullptr, 0, 1, s, 0); }},
    };
}
// clang-format on

TEST_F(JniAdapters, WithoutInstanceAnswerOneOrNullAndTouchNothing) {
    // The global is cleared again, even though SetUp set it, so every adapter below runs with no
    // instance.
    glVELALib = nullptr;
    // Without an instance, number getters answer 1 and text or byte-array getters answer nullptr.
    EXPECT_EQ(NATIVE(Purchase)(env, nullptr, 100, 0, 0), 1);
    EXPECT_EQ(NATIVE(LastResult)(env, nullptr), 1);
    EXPECT_EQ(NATIVE(Amount)(env, nullptr), 1);
    EXPECT_EQ(NATIVE(RRN)(env, nullptr), nullptr);
    EXPECT_EQ(NATIVE(DataFileBinary)(env, nullptr), nullptr);
    for (const TextCommand& command : textCommands())
        EXPECT_EQ(command.call(env, FakeJniEnv::javaString(kUtf8)), 1) << command.name;
    // UninitializeVELA with no instance answers 0, where the other calls answer 1.
    EXPECT_EQ(NATIVE(UninitializeVELA)(env, nullptr), 0);
    // Zero acquisitions shows that each adapter checks the instance before it converts any string.
    EXPECT_EQ(jni.acquired, 0);
    EXPECT_TRUE(client.called.empty());
}

TEST_F(JniAdapters, TextArgumentsReachTheClientAsCp1251AndAreReleased) {
    // Every client call answers 5. The adapters must pass that code through unchanged and release
    // the string whatever the answer is.
    client.code = 5; // the release must not depend on the client's answer
    for (const TextCommand& command : textCommands()) {
        // The texts are cleared for each command, so the check sees only the single conversion
        // that command made.
        client.texts.clear();
        EXPECT_EQ(command.call(env, FakeJniEnv::javaString(kUtf8)), 5) << command.name;
        EXPECT_EQ(client.texts, std::vector<std::string>{kCp1251}) << command.name;
        EXPECT_EQ(client.called.back(), command.name);
    }
    // CommOpenTCP takes two strings, so both are acquired, and the port arrives last in
    // client.texts.
    EXPECT_EQ(NATIVE(CommOpenTCP)(env, nullptr, FakeJniEnv::javaString("10.0.0.1"),
                                  FakeJniEnv::javaString("2000")),
              5);
    EXPECT_EQ(client.texts.back(), "2000");
    // Sixteen one-text commands plus the two strings of CommOpenTCP give 16 + 2 = 18 acquisitions,
    // each matched by a release.
    EXPECT_EQ(jni.acquired, static_cast<int>(textCommands().size()) + 2);
    EXPECT_EQ(jni.released, jni.acquired);
}

TEST_F(JniAdapters, NullOrUnobtainableTextFailsWithoutCallingTheClient) {
    // A null jstring fails with 1 before the client is reached.
    for (const TextCommand& command : textCommands())
        EXPECT_EQ(command.call(env, nullptr), 1) << command.name;
    // A null second string fails the whole call. Anything the adapter had already acquired for the
    // first string must still be released, as checked at the end.
    EXPECT_EQ(NATIVE(CommOpenTCP)(env, nullptr, FakeJniEnv::javaString("10.0.0.1"), nullptr), 1);
    // The fake environment now refuses to supply the characters of any string. The adapters must
    // treat that like a null argument.
    jni.refuseStrings = true;
    for (const TextCommand& command : textCommands())
        EXPECT_EQ(command.call(env, FakeJniEnv::javaString("x")), 1) << command.name;
    EXPECT_TRUE(client.called.empty());
    EXPECT_EQ(jni.released, jni.acquired);
}

TEST_F(JniAdapters, NumbersAndBytesPassThroughAsTheClientTakesThem) {
    client.code = 7;
    // The jint -1 reaches the client as the unsigned long 4294967295, its 32-bit pattern without
    // sign extension. 0x1FF keeps only its low byte, 0xFF.
    EXPECT_EQ(NATIVE(Purchase)(env, nullptr, -1, 5, 0x1FF), 7);
    EXPECT_EQ(client.numbers, (std::vector<unsigned long>{4294967295UL, 5, 0xFF}));
    client.numbers.clear();
    client.code = 0;
    // JNI_TRUE reaches the client as the number 1.
    EXPECT_EQ(NATIVE(SetControlMode)(env, nullptr, JNI_TRUE), 0);
    EXPECT_EQ(client.numbers, std::vector<unsigned long>{1});
    // A native caller's true of 255 reaches the client as a real true.
    client.numbers.clear();
    // jboolean is an unsigned 8-bit type, so a native caller can pass 255. The adapter must turn
    // any nonzero value into 1 and not pass 255 on.
    EXPECT_EQ(NATIVE(SetControlMode)(env, nullptr, static_cast<jboolean>(0xFF)), 0);
    EXPECT_EQ(client.numbers, std::vector<unsigned long>{1});
}

TEST_F(JniAdapters, ValueResultsGiveTheValueOrTheCode) {
    client.byteValue = 200;
    client.numberValue = 0x80000000u;
    EXPECT_EQ(NATIVE(LastResult)(env, nullptr), 200);
    // The unsigned 0x80000000 returned as jint comes out as INT_MIN: its bits are reinterpreted,
    // not clamped.
    EXPECT_EQ(NATIVE(CompletionInvoiceNum)(env, nullptr), INT_MIN);
    EXPECT_EQ(client.called.back(), "get_CompletionInvoiceNum");
    // With a nonzero code, value getters return the code in place of the value.
    client.code = 8;
    EXPECT_EQ(NATIVE(TxnType)(env, nullptr), 8);
    EXPECT_EQ(NATIVE(Amount)(env, nullptr), 8);
}

// Java has no unsigned int: a negative time-out waits not at all.
TEST_F(JniAdapters, WaitResultGivesTheLastResultAndWaitsNotAtAllForANegativeTimeOut) {
    client.byteValue = 2;
    EXPECT_EQ(NATIVE(WaitResult)(env, nullptr, 1500), 2);
    // lastCall records the time-out the client received, and a positive time-out passes unchanged.
    EXPECT_EQ(client.lastCall, "WaitResult(1500)");
    // -5 reaches the client as 0, not as 4294967291, which is what an unsigned cast of -5 gives.
    EXPECT_EQ(NATIVE(WaitResult)(env, nullptr, -5), 2);
    EXPECT_EQ(client.lastCall, "WaitResult(0)");
    glVELALib = nullptr;
    // Without an instance, WaitResult answers 1.
    EXPECT_EQ(NATIVE(WaitResult)(env, nullptr, 10), 1);
}

TEST_F(JniAdapters, TextResultsAskWithTheirCapacityAndDecodeCp1251) {
    struct TextResult {
        jstring (*call)(JNIEnv*, jclass);
        const char* accessor;
        // capacity is the buffer size the adapter offers the client for that accessor, and it is
        // recorded in client.capacities.
        int capacity;
    };
    // Each row pins one adapter's buffer size, so changing a size in an adapter breaks its row
    // here.
    const TextResult results[] = {
        {NATIVE(RRN), "get_RRN", 128},
        {NATIVE(IssueName), "get_IssuerName", 128},
        {NATIVE(LibraryVersion), "get_LibraryVersion", 128},
        {NATIVE(Receipt), "get_Receipt", 4096},
        {NATIVE(AddData), "get_AddData", 999},
        {NATIVE(TerminalInfo), "get_TeminalInfo", 1200},
        {NATIVE(ExtraCardData), "get_ExtraCardData", 300},
        {NATIVE(DataFile), "get_DataFile", 204800},
    };
    // The client copies this CP1251 text into whatever buffer it gets, and each adapter must
    // decode it back to kUtf8.
    client.value = kCp1251;
    for (const TextResult& r : results) {
        jstring text = r.call(env, nullptr);
        ASSERT_NE(text, nullptr) << r.accessor;
        // FakeJniEnv::text reads back the UTF-8 content behind a jstring handle made by the fake
        // environment.
        EXPECT_EQ(*FakeJniEnv::text(text), kUtf8) << r.accessor;
        EXPECT_EQ(client.called.back(), r.accessor);
        EXPECT_EQ(client.capacities.back(), r.capacity) << r.accessor;
    }
    client.code = 8;
    // With a failing client code, text getters return null instead of a string.
    EXPECT_EQ(NATIVE(PAN)(env, nullptr), nullptr);
}

TEST_F(JniAdapters, TextResultsComeBackWhole) {
    // The text is exactly the Receipt capacity of 4096 bytes long, and each byte widens to two
    // UTF-8 bytes, 8192 in all. All of it must come back, not a prefix cut at the buffer size.
    client.value = std::string(4096, '\xE0'); // 4096 x Cyrillic "а"
    jstring receipt = NATIVE(Receipt)(env, nullptr);
    ASSERT_NE(receipt, nullptr);
    std::string expected;
    for (int i = 0; i < 4096; ++i)
        expected += "\xD0\xB0";
    EXPECT_EQ(*FakeJniEnv::text(receipt), expected);

    // Signs of three UTF-8 bytes each, more than twice the CP1251 length.
    client.value = "\xB9\xB9\x88";
    // DateTime is not in the capacity table; here only the full decoded length of its result is
    // checked.
    jstring signs = NATIVE(DateTime)(env, nullptr);
    ASSERT_NE(signs, nullptr);
    EXPECT_EQ(*FakeJniEnv::text(signs), "№№€");
}

TEST_F(JniAdapters, DataFileBinaryGivesExactlyTheFileBytes) {
    // The explicit length 6 keeps the zero byte, which would otherwise end the literal. 6 + 204794
    // = 204800, the DataFile capacity.
    client.value = std::string("\x00\x01\xFF"
                               "abc",
                               6) +
                   std::string(204794, 'z');
    // The byte-array path does no text conversion, so the zero and 0xFF bytes must arrive
    // unchanged.
    jbyteArray file = NATIVE(DataFileBinary)(env, nullptr);
    ASSERT_NE(file, nullptr);
    const std::vector<jbyte>& bytes = *FakeJniEnv::bytes(file);
    ASSERT_EQ(bytes.size(), 204800u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), client.value);
    // The binary getter asks the client with the same 204800 capacity as DataFile.
    EXPECT_EQ(client.capacities.back(), 204800);

    client.value = "abc";
    file = NATIVE(DataFileBinary)(env, nullptr);
    ASSERT_NE(file, nullptr);
    // A 3-byte file gives a 3-byte array, not one padded to the capacity.
    EXPECT_EQ(FakeJniEnv::bytes(file)->size(), 3u);
}

TEST_F(JniAdapters, DataFileBinaryFailsAsNull) {
    client.value = "abc";
    // The fake environment now fails to create byte arrays, and the adapter answers null.
    jni.refuseArrays = true;
    EXPECT_EQ(NATIVE(DataFileBinary)(env, nullptr), nullptr);
    jni.refuseArrays = false;
    // A reported length of -1, or one past the 204800 capacity, gives null instead of being used
    // to size or copy the array.
    for (int badLength : {-1, 204801}) {
        client.binaryLength = badLength;
        EXPECT_EQ(NATIVE(DataFileBinary)(env, nullptr), nullptr) << badLength;
    }
    // kActualSize makes the client report the real length of its value again.
    client.binaryLength = RecordingClient::kActualSize;
    client.code = 8;
    // A failing client code also gives null.
    EXPECT_EQ(NATIVE(DataFileBinary)(env, nullptr), nullptr);
}

} // namespace
