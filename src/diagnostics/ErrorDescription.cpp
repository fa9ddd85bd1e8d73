/*
 * Builds the four connection-failure texts of one language and connection type from fixed UTF-8
 * tables, converting Ukrainian and Russian ones to CP1251 with iconv. SetErrorLanguage picks the
 * table and fills m_descriptions, which GetErrorDescription then reads, so a list must be loaded
 * before a number is looked up. Describe runs both steps on one lazily created instance under a
 * process-wide mutex. OutcomeGuardText converts its own table of guard texts the same way, without
 * touching that instance.
 */
#include "diagnostics/ErrorDescription.h"

#include <cstring>
#include <iconv.h>
#include <mutex>

extern "C" {
const char arrErrEN[8][128] = {
    "Com port error",
    "Com port was not opened",
    "Terminal connection error",
    "error opening COM - port",
    "connection not established",
    "connection to host is required",
    "Terminal connection error",
    "error opening TCP - port",
};

const char arrErrRU[8][128] = {
    "Ошибка COM-порта",          "COM-порт не открыт",        "Ошибка соединения",
    "Ошибка открытия COM-порта", "Соединение не установлено", "Необходимо подключиться к терминалу",
    "Ошибка соединения",         "Ошибка открытия TCP-порта",
};

const char arrErrUA[8][128] = {
    "Помилка COM-порту",       "COM-порт не відкритий",
    "Помилка з'єднання",       "Помилка відкриття COM-порту",
    "З'єднання не встановлно", "Необхідно встановити з'єднання з терміналом",
    "Помилка з'єднання",       "Ошибка открытия TCP-порта",
};
}

namespace {
const unsigned kGroupSize = 4;
const char kBadNumber[] = "not correct error number";
std::mutex gInstanceMutex;
} // namespace

ErrorDescription* ErrorDescription::m_pErrorDecrInstance = nullptr;

// Writes no terminator: callers pass a zero-filled target larger than the 2 x strlen bytes
// offered, so the bytes past the converted text stay zero and end the string.
std::size_t Convert(char* source, char* target, void* converter) {
    std::size_t inLeft = std::strlen(source);
    std::size_t outLeft = 2 * inLeft;
    char* in = source;
    char* out = target;
    return iconv(static_cast<iconv_t>(converter), &in, &inLeft, &out, &outLeft);
}

ErrorDescription::ErrorDescription() {}

ErrorDescription::~ErrorDescription() {}

int ErrorDescription::SetErrorLanguage(unsigned char language, unsigned char type) {
    // Rejected before any member changes, so the list loaded earlier stays in use.
    if (language > kRussian || type > kTcp)
        return 1;
    // m_language starts at 3 and m_commType at 2, both outside the accepted range, so the first
    // valid call never matches and always loads a list.
    if (language == m_language && type == m_commType)
        return 0;
    m_language = language;
    m_commType = type;
    if (language == kUkrainian)
        SetErrorCommTypeUKR(type);
    else if (language == kRussian)
        SetErrorCommTypeRUS(type);
    else
        SetErrorCommTypeENG(type);
    // Counts only real reloads; an unchanged pair returns above without counting.
    ++m_loadCount;
    return 0;
}

void ErrorDescription::SetErrorCommTypeENG(unsigned char type) {
    m_descriptions.clear();
    if (type > kTcp)
        return;
    // Each type owns a group of four rows: TCP (1) reads rows 4..7, serial rows 0..3.
    for (unsigned i = 0; i < kGroupSize; ++i)
        m_descriptions.push_back(arrErrEN[type * kGroupSize + i]);
}

void ErrorDescription::SetErrorCommTypeUKR(unsigned char type) {
    loadConverted(arrErrUA, type);
}

void ErrorDescription::SetErrorCommTypeRUS(unsigned char type) {
    loadConverted(arrErrRU, type);
}

void ErrorDescription::loadConverted(const char (*table)[128], unsigned char type) {
    m_descriptions.clear();
    if (type > kTcp)
        return;
    // One converter serves all four entries and is closed below only if it opened.
    iconv_t converter = iconv_open("CP1251", "UTF-8");
    for (unsigned i = 0; i < kGroupSize; ++i) {
        char source[128];
        // 256 zeroed bytes: a source of at most 127 characters gives 254 bytes of room to Convert,
        // leaving at least two zeros to end the text.
        char target[2 * sizeof source] = {};
        // Table rows are exactly 128 bytes wide, so the copy stays inside the row; the forced
        // terminator bounds strlen in Convert.
        std::memcpy(source, table[type * kGroupSize + i], sizeof source);
        source[sizeof source - 1] = '\0';
        // A missing converter or a failed conversion leaves the entry empty
        // or cut where the conversion stopped.
        if (converter != reinterpret_cast<iconv_t>(-1))
            Convert(source, target, converter);
        m_descriptions.push_back(target);
    }
    if (converter != reinterpret_cast<iconv_t>(-1))
        iconv_close(converter);
}

std::string ErrorDescription::GetErrorDescription(unsigned char number) const {
    // The wrap to unsigned char maps number 0 to 255, which fails the size test; numbers 1..4 map
    // to indices 0..3.
    unsigned index = static_cast<unsigned char>(number - 1);
    return index < m_descriptions.size() ? m_descriptions[index] : kBadNumber;
}

std::string ErrorDescription::Describe(unsigned char language, unsigned char type,
                                       unsigned char number) {
    // The lock spans both the reload and the lookup, so another thread cannot switch the list
    // between them.
    std::lock_guard<std::mutex> lock(gInstanceMutex);
    if (m_pErrorDecrInstance == nullptr)
        m_pErrorDecrInstance = new ErrorDescription();
    m_pErrorDecrInstance->SetErrorLanguage(language, type);
    return m_pErrorDecrInstance->GetErrorDescription(number);
}

namespace {
// One row per reason, in the order English, Ukrainian, Russian (UTF-8).
const char* const kOutcomeGuardTexts[][3] = {
    {"An earlier payment's outcome is unknown: resolve it before a new payment",
     "Результат попереднього платежу невідомий: з'ясуйте його перед новим платежем",
     "Результат предыдущего платежа неизвестен: выясните его перед новым платежом"},
    {"Outcome unknown: the terminal's batch was settled in between",
     "Результат невідомий: пакет термінала було закрито в проміжку",
     "Результат неизвестен: пакет терминала был закрыт в промежутке"},
    {"Outcome unknown: more than one new transaction in the terminal's batch",
     "Результат невідомий: у пакеті термінала більше однієї нової транзакції",
     "Результат неизвестен: в пакете терминала больше одной новой транзакции"},
    {"Outcome unknown: the new transaction in the batch does not match the payment",
     "Результат невідомий: нова транзакція в пакеті не відповідає платежу",
     "Результат неизвестен: новая транзакция в пакете не соответствует платежу"},
    {"Outcome unknown: the terminal gives no batch number, a settlement in between cannot be "
     "ruled out",
     "Результат невідомий: термінал не повідомляє номер пакета, закриття пакета в проміжку не "
     "можна виключити",
     "Результат неизвестен: терминал не сообщает номер пакета, закрытие пакета в промежутке "
     "нельзя исключить"},
    {"The outcome journal cannot be written: the payment was not started",
     "Журнал результатів неможливо записати: платіж не розпочато",
     "Журнал результатов невозможно записать: платеж не начат"},
};
} // namespace

std::string OutcomeGuardText(unsigned char language, int reason) {
    // Row count of the table, 6, so reasons 1..6 are accepted.
    const int count = static_cast<int>(sizeof kOutcomeGuardTexts / sizeof kOutcomeGuardTexts[0]);
    if (reason < 1 || reason > count || language > ErrorDescription::kRussian)
        return std::string();
    // The column follows the enum order: 0 English, 1 Ukrainian, 2 Russian.
    const char* text = kOutcomeGuardTexts[reason - 1][language];
    if (language == ErrorDescription::kEnglish)
        return text;
    std::vector<char> source(text, text + std::strlen(text) + 1);
    // source.size() includes the terminator, so for a 60-byte text Convert is offered 120 bytes of
    // a 123-byte zero-filled buffer.
    std::vector<char> target(2 * source.size() + 1, '\0');
    iconv_t converter = iconv_open("CP1251", "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1))
        return std::string();
    Convert(source.data(), target.data(), converter);
    iconv_close(converter);
    return target.data();
}
