#pragma once
// The host's packed wall-clock time: 7 bytes, carried inside data blocks as raw bytes.

#include <cstdint>

#include <boost/date_time/posix_time/ptime.hpp>

#pragma pack(push, 1)
struct ttime {
    std::uint16_t year;
    std::uint8_t month;
    std::uint8_t day;
    std::uint8_t hour;
    std::uint8_t minute;
    std::uint8_t second;
};
#pragma pack(pop)

static_assert(sizeof(ttime) == 7, "ttime is 7 packed bytes");

// Converts a local time to the packed form (fields of a not-a-date-time value are all zero).
// Takes the time by value, as the unit's host exports it.
ttime get_ttime(boost::posix_time::ptime time);
