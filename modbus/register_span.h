#pragma once
// Whether a span of registers fits in a table's addresses: read and write refuse one that does
// not before anything goes out on the line, in the same words.

#include <string>

namespace modbus {

// The last address of a register table.
constexpr int kLastRegisterAddress = 65535;

// Empty when `count` registers from `address` fit; otherwise why not: "the registers would go
// past address 65535".
std::string spanPastTheLastAddress(int address, int count);

}  // namespace modbus
