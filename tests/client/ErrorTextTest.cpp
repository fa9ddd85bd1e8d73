// The description of the last error through the facade: the terminal's own
// text when it declined, fixed texts by failure kind, connection type and
// language (CP1251 for Ukrainian and Russian), and the shared description
// list used from several threads.
#include "FacadeTestClient.h"
#include "TestText.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using velatest::le;
using velatest::toCp1251;

// Fills the buffer with 'x' and passes one byte less than its size, so the last byte can be forced
// to a terminator and an unterminated text still reads as a string; code receives the call's own
// return value.
std::string describe(CVELAECRClient& client, int* code = nullptr) {
    char buffer[128];
    std::memset(buffer, 'x', sizeof buffer);
    int rc = client.get_LastErrorDescription(buffer, sizeof buffer - 1);
    if (code != nullptr)
        *code = rc;
    buffer[sizeof buffer - 1] = '\0';
    return buffer;
}

// commType chooses between the port texts (0) and the connection texts (1); language 0 is English,
// 1 Ukrainian and 2 Russian, and the last two are compared after conversion to CP1251.
struct FixedText {
    int failure; // the code the failed call recorded
    unsigned char commType;
    unsigned char language;
    std::string utf8;
};

// Codes 7, 12 and 17 share one connection text. Each case answers 0, and describing it leaves the
// last code at the failure described.
TEST(ErrorText, ConnectionFailuresGetTheFixedTextOfTheirKind) {
    const FixedText cases[] = {
        {2, 0, 0, "Com port error"},
        {5, 0, 0, "Com port was not opened"},
        {7, 0, 0, "Terminal connection error"},
        {2, 1, 0, "connection not established"},
        {5, 1, 0, "connection to host is required"},
        {12, 1, 0, "Terminal connection error"},
        {2, 0, 2, "Ошибка COM-порта"},
        {5, 0, 1, "COM-порт не відкритий"},
        {17, 0, 2, "Ошибка соединения"},
        {2, 1, 1, "З'єднання не встановлно"},
        {5, 1, 1, "Необхідно встановити з'єднання з терміналом"},
        {5, 1, 2, "Необходимо подключиться к терминалу"},
    };
    for (const FixedText& c : cases) {
        FacadeTestClient client;
        client.probe.m_commType = c.commType;
        ASSERT_EQ(client.SetErrorLang(c.language), 0);
        client.ret(c.failure);
        int code = -1;
        std::string expected = c.language == 0 ? c.utf8 : toCp1251(c.utf8);
        EXPECT_EQ(describe(client, &code), expected) << c.utf8;
        EXPECT_EQ(code, 0) << c.utf8;
        EXPECT_EQ(client.probe.m_lastCode, static_cast<unsigned>(c.failure)) << "not recorded";
    }
}

TEST(ErrorText, TheTerminalsOwnTextWhenItDeclined) {
    FacadeTestClient client;
    ASSERT_EQ(client.SetErrorLang(1), 0);
    const std::string text = toCp1251("Відмова: недостатньо коштів");
    // Tag 14 holds 5 and tag 15 the terminal's text, which comes back byte for byte with no
    // conversion.
    client.setResult({{1, le(2)}, {14, le(5)}, {15, text}});
    client.ret(5); // even after a connection failure, the terminal's answer wins
    EXPECT_EQ(describe(client), text);
}

// With no message, success 0 and a code outside the fixed list such as 302 both give an empty text
// and 8. Once tag 14 is 0 with a tag 15 text, that text is returned with 0, and reading it leaves
// the last code alone.
TEST(ErrorText, OwnNumberCodesAndSuccessUseTheTerminalTextOnly) {
    FacadeTestClient client;
    int code = 0;
    client.ret(0);
    EXPECT_EQ(describe(client, &code), "");
    EXPECT_EQ(code, 8);
    client.ret(302);
    EXPECT_EQ(describe(client, &code), "");
    EXPECT_EQ(code, 8);
    client.setResult({{14, le(0)}, {15, "APPROVED"}});
    EXPECT_EQ(describe(client, &code), "APPROVED");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(client.probe.m_lastCode, 302u);
}

TEST(ErrorText, LanguageRulesAndSmallBuffers) {
    FacadeTestClient client;
    EXPECT_EQ(client.SetErrorLang(2), 0);
    // Language 3 is refused with 1, and the earlier language 2 stays.
    EXPECT_EQ(client.SetErrorLang(3), 1);
    EXPECT_EQ(client.probe.m_errorLang, 2);
    client.ret(5);
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    // The Russian text for code 5 does not fit in eight bytes: the call answers 10 and writes only
    // a terminator in the first byte.
    EXPECT_EQ(client.get_LastErrorDescription(buffer, sizeof buffer), 10);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(std::string(buffer + 1, 7), std::string(7, 'x'));
}

TEST(ErrorText, SeveralThreadsAskInDifferentLanguages) {
    const int kRounds = 300;
    // Language and connection type of each thread, and its text.
    const FixedText perThread[] = {
        {5, 0, 0, "Com port was not opened"},
        {5, 0, 1, toCp1251("COM-порт не відкритий")},
        {5, 0, 2, toCp1251("COM-порт не открыт")},
        {5, 1, 0, "connection to host is required"},
    };
    std::vector<std::thread> threads;
    // Each thread has its own client and counts every text that differs from its own; a text in
    // another language or for another connection type would show the threads' choices mixing in
    // the shared description list.
    std::atomic<int> wrong{0};
    for (const FixedText& c : perThread) {
        // c is captured by reference, which holds because the array outlives the joins below.
        threads.emplace_back([&c, &wrong] {
            FacadeTestClient client;
            client.probe.m_commType = c.commType;
            client.SetErrorLang(c.language);
            client.ret(c.failure);
            for (int i = 0; i < kRounds; ++i)
                if (describe(client) != c.utf8)
                    ++wrong;
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
}

} // namespace
