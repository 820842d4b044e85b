/*
 * Writes strings, floating-point numbers and whole jsoncpp values as compact JSON, and parses JSON
 * with the problem told in one line. jsonText walks a value recursively, handing strings and
 * member names to jsonString and reals to jsonDouble. Strings end up in appendJsonString, which
 * copies plain runs whole and leaves the bytes between them to an ASCII and a UTF-8 helper.
 */
#include "tools/korva-host/text/json_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include <boost/locale/utf.hpp>

#include "host/standin/host_call.h"
#include "tools/korva-host/text/readable_text.h"

namespace korvahost {

namespace {

std::string nonFiniteText(double value)
{
    // JSON has no literal for these values, so they are written as strings. NaN is tested first
    // because it compares false with 0 and would come out as "inf".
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

bool parseJsonText(const Json::CharReaderBuilder& builder, const std::string& text,
                   Json::Value& value, std::string& problem)
{
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    try {
        if (reader->parse(text.data(), text.data() + text.size(), &value, &problem)) {
            // The caller's problem text may hold something from before; success leaves it empty.
            problem.clear();
            return true;
        }
        problem = oneLineMessage(problem);
    } catch (const Json::Exception&) {
        // The only error jsoncpp's reader throws: "Exceeded stackLimit in readValue()."
        problem = "values nested more than " + builder.settings_["stackLimit"].asString() +
                  " levels deep";
    }
    // Both ways of failing end here, so the caller gets null and not a partly filled value.
    value = Json::Value();
    return false;
}

std::string jsonString(const std::string& text)
{
    std::string quoted;
    appendJsonString(quoted, text);
    return quoted;
}

namespace {

// The UTF-8 sequence that starts at `at`, or its replacement, appended; `at` moves past it.
void appendJsonUtf8(std::string& quoted, std::string::const_iterator& at,
                    std::string::const_iterator end)
{
    using Utf8 = boost::locale::utf::utf_traits<char>;
    // JSON text is UTF-8: a byte that does not start a well-formed sequence (an ISO 8859 or
    // GBK byte, a cut-off sequence, an encoded surrogate) is replaced, one by one.
    auto next = at;
    const boost::locale::utf::code_point decoded = Utf8::decode(next, end);
    if (decoded == boost::locale::utf::illegal || decoded == boost::locale::utf::incomplete) {
        quoted += "\\ufffd";
        ++at;
        return;
    }
    if (isInvisibleFormat(decoded)) {
        // The same character, written so that a terminal showing the line shows it.
        char escaped[16];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(decoded));
        quoted += escaped;
    } else {
        quoted.append(at, next);
    }
    at = next;
}

// One ASCII byte that JSON escapes, or writes as it is.
void appendJsonAscii(std::string& quoted, unsigned char byte)
{
    switch (byte) {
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
                quoted += static_cast<char>(byte);
            }
    }
}

}  // namespace

// Appends to what quoted already holds, so a caller can build a longer line in one buffer.
void appendJsonString(std::string& quoted, const std::string& text)
{
    quoted.reserve(quoted.size() + text.size() + 2);
    quoted += '"';
    // The loop has no step of its own: each pass moves at over a plain run, then over one byte or
    // sequence that needs care.
    for (auto at = text.begin(); at != text.end();) {
        // A run of bytes written as they are goes over at once.
        const auto plainEnd = std::find_if_not(at, text.end(), [](char c) {
            // Where char is signed, a byte from 0x80 up would be negative; the cast makes the
            // range tests hold.
            const auto byte = static_cast<unsigned char>(c);
            return byte >= 0x20 && byte < 0x80 && byte != '"' && byte != '\\';
        });
        quoted.append(at, plainEnd);
        at = plainEnd;
        if (at == text.end()) break;
        const auto byte = static_cast<unsigned char>(*at);
        if (byte >= 0x80) {
            appendJsonUtf8(quoted, at, text.end());
        } else {
            appendJsonAscii(quoted, byte);
            ++at;
        }
    }
    quoted += '"';
}

// A float has its own conversion because widening brings in digits it never had: 0.1f as a double
// is 0.10000000149011612.
std::string jsonFloat(float value)
{
    if (!std::isfinite(value)) {
        return nonFiniteText(value);
    }
    return standin::shortestFloatText(value);
}

std::string jsonDouble(double value)
{
    if (!std::isfinite(value)) {
        return nonFiniteText(value);
    }
    return standin::shortestDoubleText(value);
}

// Calls itself for each element and member, so the depth of the value is the depth of the
// recursion. Members come in jsoncpp's key order, not in the order they were read.
std::string jsonText(const Json::Value& value)
{
    switch (value.type()) {
        case Json::nullValue:
            return "null";
        case Json::intValue:
            return std::to_string(value.asLargestInt());
        // Kept apart from the signed case, as values above the signed 64-bit maximum, such as
        // 18446744073709551615, do not fit there. Neither case passes through a double, so no
        // digits are lost.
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
    // Each type named above has returned by now; this gives the function a result for any other
    // value of the enum.
    return "null";
}

}  // namespace korvahost
