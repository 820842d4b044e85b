#pragma once
// The other way of decodeRaw and decodeReading (register_reads.h): the words a device holds
// for a reading of an entry, so that a device simulated from a register map gives back, through
// the same decoding, the reading it was told to hold.

#include <cstdint>

#include "modbus/modbus_settings.h"

namespace modbus {

// Writes the entry's own words (entry.words() of them, from its address) as a device holding
// `reading` gives them: the reading less the offset, divided by the scale, as the entry's type
// in its byte order. An integer type takes the nearest whole number its range holds (a reading
// beyond it the nearest end, NaN 0). A coil or discrete input is 1 for a reading other than 0,
// and a bit of a register changes that bit of words[0] only, so that several bits of one
// register can be written in turn.
void encodeReading(const RegisterEntry& entry, double reading, std::uint16_t* words);

}  // namespace modbus
