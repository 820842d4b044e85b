#pragma once
// A register entry of a Modbus register map, as the settings' "registers" list would give it,
// for tests of the request planner and the decoding.

#include <string>

#include "host/standin/modbus_settings.h"

namespace testsupport {

inline standin::RegisterEntry entry(const std::string& key, standin::RegisterTable table,
                                    int address,
                                    standin::RegisterType type = standin::RegisterType::U16)
{
    standin::RegisterEntry e;
    e.key = key;
    e.table = table;
    e.address = address;
    e.type = type;
    return e;
}

}  // namespace testsupport
