/*
 * Flags decoded values too large or too small to be real, and tries an entry's words in the other
 * byte orders, keeping those whose raw value passes the same test.
 */
#include "modbus/plausible_value.h"

#include <cfloat>
#include <cmath>

#include "modbus/register_reads.h"

namespace modbus {

Doubt doubtAbout(RegisterType type, double raw)
{
    switch (type) {
        case RegisterType::F32:
            // An f32 arrives widened to double, where a float's subnormal is a normal number, so
            // it is measured against FLT_MIN instead of classified.
            if (raw != 0 && std::fabs(raw) < FLT_MIN) return Doubt::Subnormal;
            break;
        case RegisterType::F64:
            if (std::fpclassify(raw) == FP_SUBNORMAL) return Doubt::Subnormal;
            break;
        case RegisterType::U64:
        case RegisterType::S64:
            break;
        default:
            return Doubt::None;
    }
    return std::fabs(raw) > kPlausibleMagnitude ? Doubt::TooLarge : Doubt::None;
}

std::vector<std::pair<ByteOrder, double>> plausibleOrders(const RegisterEntry& entry,
                                                          const std::uint16_t* own)
{
    std::vector<std::pair<ByteOrder, double>> orders;
    if (entry.isBit() || typeWords(entry.type) == 1) return orders;
    RegisterEntry other = entry;
    for (const ByteOrder order : kByteOrders) {
        if (order == entry.byteOrder) continue;
        other.byteOrder = order;
        const double raw = decodeRaw(other, own);
        // NaN compares false with the limits in doubtAbout and comes back as None, so isfinite has
        // to drop it.
        if (std::isfinite(raw) && doubtAbout(entry.type, raw) == Doubt::None) {
            orders.emplace_back(order, raw * entry.scale + entry.offset);
        }
    }
    return orders;
}

}  // namespace modbus
