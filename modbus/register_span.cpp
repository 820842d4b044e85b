/*
 * Checks the last address touched, so 2 registers from 65534 fit and 3 do not.
 */
#include "modbus/register_span.h"

namespace modbus {

std::string spanPastTheLastAddress(int address, int count)
{
    if (address + count - 1 <= kLastRegisterAddress) {
        return "";
    }
    return "the registers would go past address " + std::to_string(kLastRegisterAddress);
}

}  // namespace modbus
