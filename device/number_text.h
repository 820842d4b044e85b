#pragma once
// Number text of single-precision readings and thresholds, as the host shows them: what the C
// format "%.*g" gives with precision 9 (25.3 is 25.2999992, 1e10 is 1e+10, "nan", "-inf").
// std::to_chars is specified as that format in the C locale, and costs a fraction of a
// stream-based conversion; it runs for every level of every signal in every round.

#include <charconv>
#include <string>

inline std::string NumberText(float value)
{
    char text[32];
    const auto result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, 9);
    return std::string(text, result.ptr);
}
