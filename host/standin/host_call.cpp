#include "host/standin/host_call.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace standin {

namespace {

// The fewest significant digits that read back as the same value. %g switches to the exponent
// form once the exponent reaches the precision ("1e+01" for 10, "2e+02" for 200); plain digits
// read better for the magnitudes readings and thresholds have, so those are written out.
template <typename T>
std::string shortestText(T value, int maxPrecision, T (*readBack)(const char*, char**),
                         bool plainDigits = true)
{
    char text[64];
    int precision = 1;
    for (; precision < maxPrecision; ++precision) {
        std::snprintf(text, sizeof text, "%.*g", precision, static_cast<double>(value));
        if (readBack(text, nullptr) == value) {
            break;
        }
    }
    std::snprintf(text, sizeof text, "%.*g", precision, static_cast<double>(value));
    if (!plainDigits) {
        return text;
    }
    if (const char* exponentMark = std::strchr(text, 'e')) {
        const int exponent = std::atoi(exponentMark + 1);
        if (exponent >= -5 && exponent < 21) {
            const int decimals = std::max(0, precision - 1 - exponent);
            std::snprintf(text, sizeof text, "%.*f", decimals, static_cast<double>(value));
        }
    }
    return text;
}

}  // namespace

std::string shortestFloatText(float value)
{
    return shortestText<float>(value, 9, &std::strtof);
}

std::string shortestDoubleText(double value)
{
    return shortestText<double>(value, 17, &std::strtod);
}

std::string shortestGText(double value, bool single)
{
    return single ? shortestText<float>(static_cast<float>(value), 9, &std::strtof, false)
                  : shortestText<double>(value, 17, &std::strtod, false);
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
