#include "host/standin/host_call.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <type_traits>

namespace standin {

namespace {

// The value text reads back as; the C library's reading where from_chars refuses one (a
// subnormal value, which from_chars calls out of range).
template <typename T>
T readBack(char* text, char* end)
{
    T value = 0;
    const auto [stop, error] = std::from_chars(text, end, value);
    if (error == std::errc() && stop == end) return value;
    *end = '\0';
    if constexpr (std::is_same_v<T, float>) {
        return std::strtof(text, nullptr);
    } else {
        return std::strtod(text, nullptr);
    }
}

// The number of significant digits of the shortest text that reads back as the value.
template <typename T>
int shortestDigits(T value)
{
    char text[64];
    const char* const end =
        std::to_chars(text, text + sizeof text, value, std::chars_format::scientific).ptr;
    int digits = 0;
    for (const char* c = text; c < end && *c != 'e'; ++c) {
        if (std::isdigit(static_cast<unsigned char>(*c))) ++digits;
    }
    return digits;
}

// The fewest significant digits that read back as the same value. %g switches to the exponent
// form once the exponent reaches the precision ("1e+01" for 10, "2e+02" for 200); plain digits
// read better for the magnitudes readings and thresholds have, so those are written out.
// std::to_chars writes exactly what printf's %.*g and %.*f write, and its shortest form gives
// the first precision worth trying: no fewer digits can read back.
template <typename T>
std::string shortestText(T value, int maxPrecision)
{
    char text[64];
    char* const end = text + sizeof text - 1;  // room for the NUL readBack may add
    if (!std::isfinite(value)) {
        std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
        return text;
    }
    int precision = std::max(1, shortestDigits(value));
    for (; precision < maxPrecision; ++precision) {
        char* const written =
            std::to_chars(text, end, value, std::chars_format::general, precision).ptr;
        if (readBack<T>(text, written) == value) break;
    }
    char* written = std::to_chars(text, end, value, std::chars_format::general, precision).ptr;
    const char* const exponentMark = std::find(text, written, 'e');
    if (exponentMark != written) {
        int exponent = 0;
        const char* digits = exponentMark + 1;
        if (*digits == '+') ++digits;
        std::from_chars(digits, written, exponent);
        if (exponent >= -5 && exponent < 21) {
            const int decimals = std::max(0, precision - 1 - exponent);
            written = std::to_chars(text, end, value, std::chars_format::fixed, decimals).ptr;
        }
    }
    return std::string(text, written);
}

}  // namespace

std::string shortestFloatText(float value)
{
    return shortestText<float>(value, 9);
}

std::string shortestDoubleText(double value)
{
    return shortestText<double>(value, 17);
}

std::string hexText(const unsigned char* bytes, std::size_t length)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (std::size_t i = 0; i < length; ++i) {
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0x0f]);
    }
    return text;
}

namespace {

struct ArgWriter {
    std::ostringstream& out;
    void operator()(bool value) const { out << (value ? "true" : "false"); }
    void operator()(std::int64_t value) const { out << value; }
    void operator()(float value) const { out << shortestFloatText(value); }
    void operator()(const std::string& value) const { out << '"' << value << '"'; }
    void operator()(const std::vector<std::int64_t>& values) const
    {
        out << '[';
        for (std::size_t i = 0; i < values.size(); ++i) {
            out << (i ? ", " : "") << values[i];
        }
        out << ']';
    }
};

}  // namespace

std::string describe(const HostCall& call)
{
    std::ostringstream out;
    out << call.name << '(';
    for (std::size_t i = 0; i < call.args.size(); ++i) {
        if (i) {
            out << ", ";
        }
        std::visit(ArgWriter{out}, call.args[i]);
    }
    out << ')';
    return out.str();
}

}  // namespace standin
