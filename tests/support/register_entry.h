#pragma once
// A register entry of a Modbus register map, as the settings' "registers" list would give it,
// for tests of the request planner and the decoding.

#include <string>

#include "modbus/modbus_settings.h"

namespace testsupport {

inline modbus::RegisterEntry entry(const std::string& key, modbus::RegisterTable table, int address,
                                   modbus::RegisterType type = modbus::RegisterType::U16)
{
    modbus::RegisterEntry e;
    e.key = key;
    e.table = table;
    e.address = address;
    e.type = type;
    return e;
}

}  // namespace testsupport
