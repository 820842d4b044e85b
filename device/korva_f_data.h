#pragma once
// The data block of one korva_f device: 11 packed bytes, published, saved as history and
// restored from the cache as raw bytes. Multi-byte fields are little-endian (the unit's order).

#include <cstddef>
#include <cstdint>

#include "host/ttime.h"

#pragma pack(push, 1)
struct korva_f_Data_t {
    std::uint32_t dataId;
    ttime time;
};
#pragma pack(pop)

static_assert(sizeof(korva_f_Data_t) == 11, "the data block is 11 packed bytes");
static_assert(offsetof(korva_f_Data_t, time) == 4, "the time follows the 4-byte data id");
