/*
 * Renders a Result either as aligned name-value lines followed by the receipt, or as one JSON
 * object on a line. Absent fields are left out of the text but appear as null in JSON. Money
 * values read 125.50 in text and stay integer minor units in JSON. jsonString does the quoting for
 * every JSON string here and for list-ports.
 */
#include "Result.h"

#include <cstdio>

namespace velaecr_cli {
namespace {

// 12550 gives "125.50".
std::string moneyText(long long minor) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%02lld", minor / 100, minor % 100);
    return text;
}

std::string plainText(const Value& value) {
    switch (value.kind) {
    case Value::Kind::Number:
        return std::to_string(value.number);
    case Value::Kind::Money:
        return moneyText(value.number);
    case Value::Kind::Text:
        return value.text;
    case Value::Kind::Absent:
        break;
    }
    return "";
}

std::string jsonValue(const Value& value) {
    switch (value.kind) {
    case Value::Kind::Number:
    case Value::Kind::Money:
        return std::to_string(value.number);
    case Value::Kind::Text:
        return jsonString(value.text);
    case Value::Kind::Absent:
        break;
    }
    return "null";
}

} // namespace

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// The name column is as wide as the longest present name and never narrower than "result". With
// "response_code" shown, every name is padded to 13 characters, then two spaces and the value.
void printText(const Result& result) {
    std::size_t width = std::string("result").size();
    for (const auto& field : result.fields)
        if (field.second.kind != Value::Kind::Absent && field.first.size() > width)
            width = field.first.size();
    std::printf("%-*s  %s\n", static_cast<int>(width), "result", result.outcome.c_str());
    for (const auto& field : result.fields) {
        if (field.second.kind == Value::Kind::Absent)
            continue;
        std::printf("%-*s  %s\n", static_cast<int>(width), field.first.c_str(),
                    plainText(field.second).c_str());
    }
    if (!result.receipt.empty()) {
        std::fputs(result.receipt.c_str(), stdout);
        if (result.receipt.back() != '\n')
            std::fputc('\n', stdout);
    }
}

void printJson(const Result& result) {
    std::printf("{\"command\":%s,\"result\":%s,\"error_kind\":%d,\"description\":%s",
                jsonString(result.command).c_str(), jsonString(result.outcome).c_str(),
                result.errorKind,
                result.description.empty() ? "null" : jsonString(result.description).c_str());
    for (const auto& field : result.fields)
        std::printf(",%s:%s", jsonString(field.first).c_str(), jsonValue(field.second).c_str());
    // The receipt key appears only after readReceipt has run. An empty receipt is written as null,
    // as an empty description is.
    if (result.hasReceiptField)
        std::printf(",\"receipt\":%s",
                    result.receipt.empty() ? "null" : jsonString(result.receipt).c_str());
    std::printf("}\n");
}

} // namespace velaecr_cli
