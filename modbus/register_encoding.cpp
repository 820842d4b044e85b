#include "modbus/register_encoding.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "modbus/byte_order.h"

namespace modbus {

namespace {

// The nearest whole number in the integer's range; NaN is 0.
template <typename Integer>
Integer nearestWhole(double raw)
{
    if (std::isnan(raw)) return 0;
    constexpr auto low = std::numeric_limits<Integer>::min();
    constexpr auto high = std::numeric_limits<Integer>::max();
    const double rounded = std::nearbyint(raw);
    if (rounded <= static_cast<double>(low)) return low;
    // A double cannot hold the highest 64-bit integers: their neighbour 2^63 or 2^64 is past
    // the range, and is taken as its end.
    if (rounded >= static_cast<double>(high)) return high;
    return static_cast<Integer>(rounded);
}

std::uint64_t rawBits(RegisterType type, double raw)
{
    switch (type) {
        case RegisterType::U16:
            return nearestWhole<std::uint16_t>(raw);
        case RegisterType::S16:
            return static_cast<std::uint16_t>(nearestWhole<std::int16_t>(raw));
        case RegisterType::U32:
            return nearestWhole<std::uint32_t>(raw);
        case RegisterType::S32:
            return static_cast<std::uint32_t>(nearestWhole<std::int32_t>(raw));
        case RegisterType::U64:
            return nearestWhole<std::uint64_t>(raw);
        case RegisterType::S64:
            return static_cast<std::uint64_t>(nearestWhole<std::int64_t>(raw));
        case RegisterType::F32: {
            const auto value = static_cast<float>(raw);
            std::uint32_t bits = 0;
            std::memcpy(&bits, &value, sizeof bits);
            return bits;
        }
        case RegisterType::F64:
            break;
    }
    std::uint64_t bits = 0;
    std::memcpy(&bits, &raw, sizeof bits);
    return bits;
}

}  // namespace

void encodeReading(const RegisterEntry& entry, double reading, std::uint16_t* words)
{
    const bool set = reading != 0;
    if (isBitTable(entry.table)) {
        words[0] = set ? 1 : 0;
        return;
    }
    if (entry.bit >= 0) {
        const auto mask = static_cast<std::uint16_t>(1u << entry.bit);
        words[0] = static_cast<std::uint16_t>(set ? words[0] | mask : words[0] & ~mask);
        return;
    }
    // With a scale of 0 every raw value reads as the offset: 0 gives it back as well as any.
    const double raw = entry.scale == 0 ? 0 : (reading - entry.offset) / entry.scale;
    orderedWords(rawBits(entry.type, raw), typeWords(entry.type), entry.byteOrder, words);
}

}  // namespace modbus
