#include "config/setting_number.h"

#include <cctype>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

NumberFit FitOf(const char* start, const char* end)
{
    if (end == start) {
        return NumberFit::None;
    }
    while (*end != '\0' && std::isspace(static_cast<unsigned char>(*end))) {
        ++end;
    }
    return *end == '\0' ? NumberFit::Whole : NumberFit::Prefix;
}

}  // namespace

int SettingInt(const std::string& text, NumberReading* reading)
{
    if (reading != nullptr) {
        // atoi is strtol narrowed to int, minus the error report this asks strtol for.
        const char* start = text.c_str();
        char* end = nullptr;
        errno = 0;
        const long value = std::strtol(start, &end, 10);
        reading->fit = FitOf(start, end);
        reading->overflows = errno == ERANGE || value < INT_MIN || value > INT_MAX;
    }
    return std::atoi(text.c_str());
}

float SettingFloat(const std::string& text, NumberReading* reading)
{
    const double value = std::atof(text.c_str());
    if (reading != nullptr) {
        const char* start = text.c_str();
        char* end = nullptr;
        errno = 0;
        const double checked = std::strtod(start, &end);
        reading->fit = FitOf(start, end);
        // An underflow (ERANGE with a tiny result) is no overflow: it reads as (nearly) 0.
        reading->overflows = std::isinf(checked)
                                 ? errno == ERANGE
                                 : std::fabs(checked) > static_cast<double>(FLT_MAX);
    }
    return static_cast<float>(value);
}
