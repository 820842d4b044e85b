/*
 * Gives each kind of frame damage its wording and adds up a request's damage counts over the
 * kinds.
 */
#include "modbus/line_counts.h"

#include <numeric>

namespace modbus {

const char* damageName(Damage damage)
{
    switch (damage) {
        case Damage::BadCrc:
            return "bad CRC";
        case Damage::CutShort:
            return "cut short";
        case Damage::Garbled:
            return "garbled";
        case Damage::OtherSlave:
            return "another slave's";
        case Damage::NotAnAnswer:
            return "not an answer";
        case Damage::BadHeader:
            return "bad header";
    }
    return "damaged";
}

long RequestCounts::damagedTotal() const
{
    // The long start value makes the sum run in long, as the counts do.
    return std::accumulate(damaged.begin(), damaged.end(), 0L);
}

}  // namespace modbus
