#pragma once
// Values no device means. A float or a 64-bit integer read in the wrong byte order decodes to
// something absurd: a magnitude beyond any meter's (-2.5e+38 volts), or a subnormal float
// (2.3e-41 amperes), which only the exponent bits of the low word landing in the mantissa give.
// Such a value is still the reading (it is what the registers say); the poller names it once
// per key, and read says which byte orders would give a plausible value.

#include <cstdint>
#include <utility>
#include <vector>

#include "modbus/modbus_settings.h"

namespace modbus {

// Above this magnitude a decoded float or 64-bit value cannot be right: an energy total of 1e15
// Wh is a thousand years of a large power station.
constexpr double kPlausibleMagnitude = 1e15;

enum class Doubt {
    None,
    TooLarge,   // a float or 64-bit integer of magnitude above kPlausibleMagnitude
    Subnormal,  // a float below the smallest normal one of its precision, but not zero
};

// What is wrong with an entry's raw value (decodeRaw), if anything. Types of 16 and 32 bits but
// f32, and bits, are always plausible.
Doubt doubtAbout(RegisterType type, double raw);

// The byte orders of the entry's type other than its own under which its own words decode to a
// plausible value, with that value.
std::vector<std::pair<ByteOrder, double>> plausibleOrders(const RegisterEntry& entry,
                                                          const std::uint16_t* own);

}  // namespace modbus
