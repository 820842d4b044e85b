#include "tools/korva-host/text/reading_cell.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <regex>

namespace korvahost {

namespace {

// from_chars reads the C library's decimal form, but without a leading plus sign.
const char* numberStart(const std::string& text)
{
    const char* begin = text.data();
    if (text.size() > 1 && *begin == '+' && begin[1] != '-') ++begin;
    return begin;
}

bool hexadecimal(const std::string& text)
{
    const char* digits = numberStart(text);
    digits += *digits == '-' ? 1 : 0;
    const char* const end = text.data() + text.size();
    return end - digits > 1 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
}

// The number a text reads as, read once: whether it is wholly a decimal number (in range or
// not), and from_chars's error (out of range) and value.
struct DecimalRead {
    bool decimal = false;
    std::errc error = std::errc();
    double value = 0;
};

// A plain decimal, [-]digits[.digits] of at most 15 digits with at most 22 after the point, is
// its digits as a whole number divided by a power of ten: both are exact doubles, so the one
// division is rounded once, to the double nearest the decimal, which is what from_chars reads.
bool plainDecimal(const std::string& text, double& value)
{
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                         1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const char* at = text.data();
    const char* const end = at + text.size();
    const bool negative = at < end && *at == '-';
    if (negative) ++at;
    std::uint64_t whole = 0;
    int digits = 0;
    int decimals = -1;  // none without a point
    for (; at < end; ++at) {
        if (*at == '.' && decimals < 0) {
            decimals = 0;
            continue;
        }
        if (*at < '0' || *at > '9' || ++digits > 15) return false;
        whole = whole * 10 + static_cast<std::uint64_t>(*at - '0');
        if (decimals >= 0) ++decimals;
    }
    if (digits == 0 || decimals == 0 || decimals > 22) return false;
    const double magnitude = static_cast<double>(whole) / kPowers[decimals < 0 ? 0 : decimals];
    value = negative ? -magnitude : magnitude;
    return true;
}

DecimalRead readDecimal(const std::string& text)
{
    DecimalRead read;
    if (plainDecimal(text, read.value)) {
        read.decimal = true;
        return read;
    }
    if (text.empty() || hexadecimal(text)) return read;
    const char* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(numberStart(text), end, read.value);
    read.error = error;
    read.decimal = stop == end && (error == std::errc::result_out_of_range ||
                                   (error == std::errc() && std::isfinite(read.value)));
    return read;
}

Json::Value decimalReading(const std::string& text)
{
    if (hexadecimal(text)) {
        throw ReadingTextError("is not a number: readings are decimal, not hexadecimal");
    }
    const DecimalRead read = readDecimal(text);
    if (!read.decimal) {
        throw ReadingTextError(
            "is not a reading: a number, true or false, nan for a failed read, or a text in "
            "double quotes");
    }
    // The largest double that still rounds to a finite float: FLT_MAX and half its last step.
    static const double largest = static_cast<double>(std::numeric_limits<float>::max()) +
                                  std::ldexp(1.0, std::numeric_limits<float>::max_exponent - 25);
    if (read.error != std::errc() || std::fabs(read.value) >= largest) {
        throw ReadingTextError("is out of the range of a single-precision float");
    }
    return read.value;
}

Json::Value wordOrNumber(const std::string& text)
{
    if (text == "true") return true;
    if (text == "false") return false;
    if (text == "nan") return std::numeric_limits<double>::quiet_NaN();
    if (text == "inf" || text == "+inf") return std::numeric_limits<double>::infinity();
    if (text == "-inf") return -std::numeric_limits<double>::infinity();
    return decimalReading(text);
}

}  // namespace

bool isDecimalNumber(const std::string& text)
{
    return readDecimal(text).decimal;
}

Json::Value unquotedReading(const std::string& text)
{
    // Most cells are numbers: the words are looked at only for a text that starts as one does.
    const char first = text.empty() ? '\0' : text[0];
    const bool word = first == 't' || first == 'f' || first == 'n' || first == 'i' ||
                      first == '+' || first == '-';
    return word ? wordOrNumber(text) : decimalReading(text);
}

Json::Value quotedReading(const std::string& text)
{
    static const std::regex kDecimalComma(R"( *[-+]?[0-9]+,[0-9]+ *)");
    if (std::regex_match(text, kDecimalComma)) {
        throw ReadingTextError("has a decimal comma: a number is written with a point");
    }
    return text;
}

}  // namespace korvahost
