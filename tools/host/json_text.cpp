/*
 * Writes JSON values, strings and numbers as compact JSON text without line breaks. jsonText()
 * walks a value recursively, passing strings and member names to jsonString() and reals to
 * jsonDouble(). Numbers that JSON has no notation for come out as quoted words instead, so the
 * result still parses. oneLineMessage() stands apart and flattens the parser's error messages.
 */
#include "tools/host/json_text.h"

#include <cmath>
#include <cstdio>

#include "host/standin/host_call.h"

namespace korvahost {

namespace {

std::string nonFiniteText(double value)
{
    // NaN has to be tested first: it compares false with 0 and would otherwise be written as
    // "inf".
    if (std::isnan(value)) {
        return "\"nan\"";
    }
    return value < 0 ? "\"-inf\"" : "\"inf\"";
}

}  // namespace

// jsoncpp's message spans lines ("* Line 1, Column 9\n  Syntax error: ...\n").
std::string oneLineMessage(const std::string& text)
{
    std::string line;
    for (const char c : text) {
        const bool blank = c == '\n' || c == ' ' || c == '*';
        if (blank && (line.empty() || line.back() == ' ')) {
            continue;
        }
        line += c == '\n' ? ' ' : c;
    }
    while (!line.empty() && line.back() == ' ') {
        line.pop_back();
    }
    return line.empty() ? "syntax error" : line;
}

std::string jsonString(const std::string& text)
{
    std::string quoted = "\"";
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the test for
        // control characters below. As unsigned values they are copied unchanged, which keeps
        // UTF-8 text intact.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                quoted += "\\\"";
                break;
            case '\\':
                quoted += "\\\\";
                break;
            case '\n':
                quoted += "\\n";
                break;
            case '\r':
                quoted += "\\r";
                break;
            case '\t':
                quoted += "\\t";
                break;
            default:
                if (byte < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
                    quoted += escaped;
                } else {
                    quoted += c;
                }
        }
    }
    return quoted + "\"";
}

std::string jsonFloat(float value)
{
    if (!std::isfinite(value)) {
        return nonFiniteText(value);
    }
    // The float is not widened first: 0.1f as a double would need the digits 0.10000000149011612.
    return standin::shortestFloatText(value);
}

std::string jsonDouble(double value)
{
    if (!std::isfinite(value)) {
        return nonFiniteText(value);
    }
    return standin::shortestDoubleText(value);
}

std::string jsonText(const Json::Value& value)
{
    switch (value.type()) {
        case Json::nullValue:
            return "null";
        case Json::intValue:
            return std::to_string(value.asLargestInt());
        case Json::uintValue:
            return std::to_string(value.asLargestUInt());
        case Json::realValue:
            return jsonDouble(value.asDouble());
        case Json::stringValue:
            return jsonString(value.asString());
        case Json::booleanValue:
            return value.asBool() ? "true" : "false";
        case Json::arrayValue: {
            std::string text = "[";
            for (Json::ArrayIndex i = 0; i < value.size(); ++i) {
                text += (i ? "," : "") + jsonText(value[i]);
            }
            return text + "]";
        }
        case Json::objectValue: {
            std::string text = "{";
            bool first = true;
            for (auto member = value.begin(); member != value.end(); ++member) {
                text += (first ? "" : ",") + jsonString(member.name()) + ":" + jsonText(*member);
                first = false;
            }
            return text + "}";
        }
    }
    return "null";
}

}  // namespace korvahost
