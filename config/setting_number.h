#pragma once
// The C conversions that turn settings texts into numbers: atoi for working modes and alarm
// levels, atof narrowed to a float for thresholds and recovery values. Leading white space is
// skipped, the longest numeric prefix is used and a text without one gives 0.

#include <string>

// How much of a text the conversion used: all of it (trailing white space allowed: "30",
// " 30 "), a leading number and more ("30.5abc"), or nothing ("abc").
enum class NumberFit { Whole, Prefix, None };

// What a conversion made of a text, for a reader that wants to explain it.
struct NumberReading {
    NumberFit fit = NumberFit::None;
    // The number is too large for its type: atoi's result is then undefined (the C library
    // gives whatever its long narrows to), and a float is infinite.
    bool overflows = false;
};

// atoi of the text; with reading, also what it made of it.
int SettingInt(const std::string& text, NumberReading* reading = nullptr);

// atof of the text narrowed to a float; with reading, also what it made of it.
float SettingFloat(const std::string& text, NumberReading* reading = nullptr);
