// The shortest text of a number that reads back as the same value (host_call.h), as printf
// makes it: the fewest %g digits that read back, written out without an exponent from 1e-5 to
// below 1e21. %g switches to the exponent form once the exponent reaches the precision ("1e+01"
// for 10, "2e+02" for 200); plain digits read better for the magnitudes readings and thresholds
// have.
//
// std::to_chars writes exactly what printf's %.*g and %.*f write, and its shortest form gives the
// digits: no fewer digits can read back. They are printf's text whenever they are also the value
// rounded to that many digits (printf's digits then read back, and to_chars picks, of the
// shortest that do, the nearest); that is told with a margin from the value scaled in long
// double, and the few values near the margin take printf's way: precision after precision.

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

#include "host/standin/host_call.h"

namespace standin {

namespace {

// The value a text reads back as; the C library's reading where from_chars refuses one (a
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

// A finite value's shortest text in the exponent form ("-2.75e+01"), taken apart.
struct ShortestDigits {
    char text[64];
    const char* end = text;
    bool negative = false;
    std::uint64_t mantissa = 0;  // the digits as a whole number
    int count = 0;               // how many
    char digits[24];
    int exponent = 0;
};

template <typename T>
void takeApart(T value, ShortestDigits& shortest)
{
    shortest.end = std::to_chars(shortest.text, shortest.text + sizeof shortest.text, value,
                                 std::chars_format::scientific)
                       .ptr;
    const char* at = shortest.text;
    shortest.negative = *at == '-';
    for (; at < shortest.end && *at != 'e'; ++at) {
        if (!std::isdigit(static_cast<unsigned char>(*at))) continue;
        shortest.digits[shortest.count++] = *at;
        shortest.mantissa = shortest.mantissa * 10 + static_cast<std::uint64_t>(*at - '0');
    }
    const char* exponent = at + 1;
    if (exponent < shortest.end && *exponent == '+') ++exponent;
    std::from_chars(exponent, shortest.end, shortest.exponent);
}

long double powerOfTen(int exponent)
{
    // Exact up to 10^27 (5^27 is below 2^64).
    static const auto kExact = [] {
        std::array<long double, 28> powers{};
        powers[0] = 1;
        for (std::size_t i = 1; i < powers.size(); ++i) powers[i] = powers[i - 1] * 10;
        return powers;
    }();
    if (exponent >= 0 && exponent < static_cast<int>(kExact.size())) return kExact[exponent];
    return std::pow(10.0L, static_cast<long double>(exponent));
}

// Whether the digits are the value rounded to as many digits, away from the half-way point by
// more than long double's error at that scale (the digits' last place times 2^-64, the power
// of ten's own error as much again).
template <typename T>
bool roundedSo(T value, const ShortestDigits& shortest)
{
    const long double scaled = std::fabs(static_cast<long double>(value)) *
                               powerOfTen(shortest.count - 1 - shortest.exponent);
    const long double off = std::fabs(scaled - static_cast<long double>(shortest.mantissa));
    constexpr long double kMargin = std::is_same_v<T, float> ? 1e-6L : 0.05L;
    return off < 0.5L - kMargin;
}

// The digits written out with the point in its place; the exponent is from -5 to count - 1.
std::string fixedText(const ShortestDigits& shortest)
{
    char text[40];
    char* at = text;
    if (shortest.negative) *at++ = '-';
    const char* digits = shortest.digits;
    const char* const end = digits + shortest.count;
    if (shortest.exponent < 0) {
        *at++ = '0';
        *at++ = '.';
        at = std::fill_n(at, -shortest.exponent - 1, '0');
    } else {
        at = std::copy(digits, digits + shortest.exponent + 1, at);
        digits += shortest.exponent + 1;
        if (digits < end) *at++ = '.';
    }
    at = std::copy(digits, end, at);
    return std::string(text, static_cast<std::size_t>(at - text));
}

// printf's way: %.*g from the shortest digits' count on until the text reads back.
template <typename T>
std::string printfText(T value, int precision, int maxPrecision)
{
    char text[64];
    char* const end = text + sizeof text - 1;  // room for the NUL readBack may add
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

// Most readings are floats from 1e-5 to 2^24 of a few decimals. For those the text is the value
// rounded to the fewest decimals (0 to 9) that still read back as it: the same digits as printf's
// shortest %g written out, as the fewest significant digits are the fewest decimals at that size.
// Scaled by 10^k the float is exact in a double (24 bits and at most 45 more), and so is the half
// of its last place: whether the rounded decimal reads back is decided exactly, the tie as strtof
// decides it (the float with the even mantissa). Nothing is written (false) for any other value.
bool fewDecimalsText(float value, std::string& text)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    const std::uint32_t fraction = bits & 0x7fffffu;
    const int biased = static_cast<int>((bits >> 23) & 0xffu);
    // From 2^-17 (below 1e-5) to 2^24, the floats written out with decimals.
    if (biased < 127 - 17 || biased >= 127 + 24) return false;
    const double magnitude = std::fabs(static_cast<double>(value));
    if (magnitude < 1e-5) return false;
    // Half a last place is 2^(biased - 151), half that again under a power of two.
    std::uint64_t halfBits = static_cast<std::uint64_t>(biased - 151 + 1023) << 52;
    double step = 0;
    std::memcpy(&step, &halfBits, sizeof step);
    const double below = fraction == 0 ? step / 2 : step;
    const bool even = (fraction & 1u) == 0;
    // Adding and taking away 2^52 rounds to the nearest whole number, a tie to the even one.
    constexpr double kWhole = 4503599627370496.0;
    double scale = 1;
    for (int decimals = 0; decimals <= 9; ++decimals, scale *= 10) {
        const double scaled = magnitude * scale;
        const double rounded = (scaled + kWhole) - kWhole;
        const double off = rounded - scaled;
        const double bound = (off < 0 ? below : step) * scale;
        const double away = std::fabs(off);
        if (away > bound || (away == bound && !even)) continue;
        char digits[24];
        char* const end =
            std::to_chars(digits, digits + sizeof digits, static_cast<std::uint64_t>(rounded)).ptr;
        const int count = static_cast<int>(end - digits);
        text.clear();
        if (value < 0) text.push_back('-');
        if (count <= decimals) {  // 0.0...: zeros before the digits
            text.append("0.").append(static_cast<std::size_t>(decimals - count), '0');
            text.append(digits, end);
            return true;
        }
        text.append(digits, static_cast<std::size_t>(count - decimals));
        if (decimals > 0) text.append(".").append(end - decimals, end);
        return true;
    }
    return false;
}

template <typename T>
std::string shortestText(T value, int maxPrecision)
{
    if constexpr (std::is_same_v<T, float>) {
        std::string text;
        if (fewDecimalsText(value, text)) return text;
    }
    if (!std::isfinite(value)) {
        char text[16];
        std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
        return text;
    }
    ShortestDigits shortest;
    takeApart(value, shortest);
    const int exponent = shortest.exponent;
    if (roundedSo(value, shortest)) {
        if (exponent < -5 || exponent >= 21)
            return std::string(shortest.text,
                               static_cast<std::size_t>(shortest.end - shortest.text));
        // Past the digits %.0f writes every digit of the whole number: printf's way.
        if (exponent <= shortest.count - 1) return fixedText(shortest);
    }
    return printfText(value, std::max(1, shortest.count), maxPrecision);
}

// %g's own form of the fewest digits that read back: the exponent form where the digits do not
// reach the units. Only for messages, so printf's way serves.
template <typename T>
std::string shortestExponentText(T value, int maxPrecision, T (*read)(const char*, char**))
{
    char text[64];
    int precision = 1;
    for (; precision < maxPrecision; ++precision) {
        std::snprintf(text, sizeof text, "%.*g", precision, static_cast<double>(value));
        if (read(text, nullptr) == value) break;
    }
    std::snprintf(text, sizeof text, "%.*g", precision, static_cast<double>(value));
    return text;
}

}  // namespace

std::string shortestGText(double value, bool single)
{
    return single ? shortestExponentText<float>(static_cast<float>(value), 9, &std::strtof)
                  : shortestExponentText<double>(value, 17, &std::strtod);
}

std::string shortestFloatText(float value)
{
    return shortestText<float>(value, 9);
}

std::string shortestDoubleText(double value)
{
    return shortestText<double>(value, 17);
}

}  // namespace standin
