#pragma once

// The outcome of one command and its output: aligned "name value" lines and
// the receipt text, or one JSON object.

#include <string>
#include <utility>
#include <vector>

namespace velaecr_cli {

struct Value {
    enum class Kind { Absent, Number, Money, Text };
    Kind kind = Kind::Absent;
    long long number = 0;
    std::string text;

    static Value absent() { return Value(); }
    static Value of(long long n, bool money = false) {
        Value v;
        v.kind = money ? Kind::Money : Kind::Number;
        v.number = n;
        return v;
    }
    static Value of(const std::string& t) {
        Value v;
        v.kind = Kind::Text;
        v.text = t;
        return v;
    }
};

struct Result {
    std::string command;
    // "approved" (or "done"), "declined", "failed", "cancelled", "no connection".
    std::string outcome;
    int errorKind = 0;
    std::string description;
    std::vector<std::pair<std::string, Value>> fields;
    std::string receipt;
    bool hasReceiptField = false;
};

void printText(const Result& result);
void printJson(const Result& result);
// Text with JSON string escapes, in quotes.
std::string jsonString(const std::string& text);

} // namespace velaecr_cli
