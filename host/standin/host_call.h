#pragma once
// What the stand-in host reports: one record per host operation the plug-in calls.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

class SMDVDevice;

namespace standin {

// One argument of a host call. Byte blocks are given as lowercase hex text.
using HostArg = std::variant<bool, std::int64_t, float, std::string, std::vector<std::int64_t>>;

struct HostCall {
    std::string name;
    std::vector<HostArg> args;
    const SMDVDevice* device = nullptr;
    // The block handed over by SendSP and SaveDeviceHistory, which a host may keep and read
    // after the call; null for every other operation.
    const unsigned char* block = nullptr;
};

// Whether the call is the host operation `name`. The lengths are compared first, so telling a
// call from the operations an observer looks for costs next to nothing.
inline bool isCall(const HostCall& call, std::string_view name)
{
    return std::string_view(call.name) == name;
}

// Shortest decimal text that reads back as the same single-precision value (25.3, not
// 25.2999992).
std::string shortestFloatText(float value);

// The same for a double-precision value (JSON numbers).
std::string shortestDoubleText(double value);

// The same digits as %g writes them: in exponent form where they do not reach the units
// (-2.0161397e+16, 2.3e-41), so that a value which is no exact integer never reads like one.
// Single precision or double.
std::string shortestGText(double value, bool single);

// Lowercase hex of a byte block.
std::string hexText(const unsigned char* bytes, std::size_t length);

// Compact readable form, for logs and test expectations: Name(1, "text", 2.5, true, [1, 2]).
std::string describe(const HostCall& call);

}  // namespace standin
