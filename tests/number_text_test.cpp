// The number text of readings and thresholds must be exactly what "%.9g" prints.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "device/number_text.h"

namespace {

// The reference for the range test: nine significant digits, so 25.3f, stored as about
// 25.29999924, gives "25.2999992". Widening to double is exact and changes no digit.
std::string printfText(float value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*g", 9, static_cast<double>(value));
    return text;
}

float fromBits(std::uint32_t bits)
{
    float value;
    // Copies the bit pattern instead of converting the number: 0x3f800000 becomes 1.0f, not
    // 1065353216.0f.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace

TEST(NumberText, ShowsTheHostsExamples)
{
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {30.0f, "30"},
        {31.5f, "31.5"},
        {25.3f, "25.2999992"},
        {0.1f, "0.100000001"},
        {1e10f, "1e+10"},
        {-0.0f, "-0"},
        {std::numeric_limits<float>::infinity(), "inf"},
        {-std::numeric_limits<float>::infinity(), "-inf"},
        {std::numeric_limits<float>::quiet_NaN(), "nan"},
        {-std::numeric_limits<float>::quiet_NaN(), "-nan"},
    };
    for (const auto& c : cases) {
        // Comparing text keeps "-0" apart from "0" and lets NaN be checked, which as floats ==
        // could not do.
        EXPECT_EQ(NumberText(c.value), c.text);
    }
}

TEST(NumberText, MatchesPrintfAcrossTheWholeFloatRange)
{
    // Every 40009th bit pattern: both signs, denormals, every exponent, NaN payloads.
    for (std::uint64_t bits = 0; bits <= 0xffffffffu; bits += 40009) {
        // The counter is 64 bits wide so it can pass 0xffffffff and end the loop; within the loop
        // the cast loses nothing.
        const float value = fromBits(static_cast<std::uint32_t>(bits));
        // Stops at the first mismatch; the hex bits identify the value even where the text is only
        // "nan".
        ASSERT_EQ(NumberText(value), printfText(value)) << "bits " << std::hex << bits;
    }
}
