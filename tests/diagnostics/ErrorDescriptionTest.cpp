/*
 * Tests ErrorDescription's text tables. SetErrorLanguage chooses a table by language and
 * connection type; it returns 0, or 1 for an unknown pair, in which case the loaded list stays.
 * GetErrorDescription maps a number to its text, or to "not correct error number". English texts
 * are compared as written, and the others after toCp1251. Further tests check that reloads happen
 * only on a change, that the tables are zero-padded, and that the static Describe works across
 * threads.
 */
#include "diagnostics/ErrorDescription.h"
#include "TestText.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using velatest::toCp1251;

// One row holds a language (0 English; 1 and 2 the two Cyrillic sets, as the rows show), a type (0
// COM port, 1 connection), an error number, and the expected text in UTF-8.
struct DescriptionCase {
    unsigned char language;
    unsigned char type;
    unsigned char number;
    std::string utf8;
};

class DescriptionTexts : public ::testing::TestWithParam<DescriptionCase> {};

TEST_P(DescriptionTexts, LanguageAndConnectionChooseTheText) {
    const DescriptionCase& c = GetParam();
    ErrorDescription list;
    ASSERT_EQ(0, list.SetErrorLanguage(c.language, c.type));
    // Non-English lists hold CP1251 bytes, so the UTF-8 expectation is converted before it is
    // compared.
    std::string expected = c.language == ErrorDescription::kEnglish ? c.utf8 : toCp1251(c.utf8);
    EXPECT_EQ(expected, list.GetErrorDescription(c.number));
}

// English rows cover both types. The Cyrillic rows mix language and type, and the numbers range
// from 1 to 4.
INSTANTIATE_TEST_SUITE_P(
    AllGroups, DescriptionTexts,
    ::testing::Values(DescriptionCase{0, 0, 1, "Com port error"},
                      DescriptionCase{0, 0, 2, "Com port was not opened"},
                      DescriptionCase{0, 1, 1, "connection not established"},
                      DescriptionCase{0, 1, 2, "connection to host is required"},
                      DescriptionCase{0, 1, 3, "Terminal connection error"},
                      DescriptionCase{2, 0, 1, "Ошибка COM-порта"},
                      DescriptionCase{1, 1, 2, "Необхідно встановити з'єднання з терміналом"},
                      DescriptionCase{1, 0, 4, "Помилка відкриття COM-порту"},
                      DescriptionCase{2, 1, 4, "Ошибка открытия TCP-порта"}));

// Language 3 and type 2 are both refused with 1. The English COM-port list loaded by the first
// call still answers afterwards.
TEST(ErrorDescription, RefusesUnknownLanguageOrTypeAndKeepsTheList) {
    ErrorDescription list;
    ASSERT_EQ(0, list.SetErrorLanguage(0, 0));
    EXPECT_EQ(1, list.SetErrorLanguage(3, 0));
    EXPECT_EQ(1, list.SetErrorLanguage(0, 2));
    EXPECT_EQ("Com port error", list.GetErrorDescription(1));
}

// Numbering starts at 1. With no list loaded, or for 0 and 5 with the type-1 list, the fixed
// fallback text comes back.
TEST(ErrorDescription, NumbersOutsideTheListAreReported) {
    ErrorDescription list;
    EXPECT_EQ("not correct error number", list.GetErrorDescription(1)); // nothing loaded
    list.SetErrorLanguage(0, 1);
    EXPECT_EQ("not correct error number", list.GetErrorDescription(0));
    EXPECT_EQ("not correct error number", list.GetErrorDescription(5));
    EXPECT_EQ("connection not established", list.GetErrorDescription(1));
}

// loadCount counts real loads. Repeating the same pair costs nothing, so four calls with two
// distinct pairs give 2.
TEST(ErrorDescription, ReloadsOnlyWhenLanguageOrTypeChanges) {
    ErrorDescription list;
    list.SetErrorLanguage(0, 0);
    list.SetErrorLanguage(0, 0);
    EXPECT_EQ(1u, list.loadCount());
    list.SetErrorLanguage(2, 0);
    list.SetErrorLanguage(2, 0);
    EXPECT_EQ(2u, list.loadCount());
}

// For each table, the last of the 128 bytes in its first eight rows must be zero, so every row
// stays NUL-terminated.
TEST(ErrorDescription, TablesAreZeroPadded) {
    for (const auto* table : {arrErrEN, arrErrRU, arrErrUA})
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ('\0', table[i][127]);
}

// Many threads asking for descriptions in alternating languages each get a
// text of the language they asked for.
TEST(ErrorDescription, SharedInstanceIsSafeAcrossThreads) {
    std::vector<std::thread> threads;
    std::vector<int> wrong(8, 0);
    for (int t = 0; t < 8; ++t) {
        // The expression t % 3 spreads the eight threads over the languages 0,1,2,0,1,2,0,1. Each
        // thread writes only its own wrong[t], so the counters need no locking.
        threads.emplace_back([t, &wrong] {
            unsigned char language = static_cast<unsigned char>(t % 3);
            std::string expected =
                language == 0 ? std::string("Com port error")
                              : toCp1251(language == 1 ? "Помилка COM-порту" : "Ошибка COM-порта");
            // Describe is called 200 times per thread, so any mix-up between languages shows as a
            // non-zero count.
            for (int i = 0; i < 200; ++i)
                if (ErrorDescription::Describe(language, 0, 1) != expected)
                    ++wrong[t];
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int count : wrong)
        EXPECT_EQ(0, count);
}

} // namespace
