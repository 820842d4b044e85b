#pragma once
// The time zone a test file's times are read in, so that a file gives the same rounds, the same
// data blocks and the same results on every machine: UTC unless the file names another
// (host.timezone) or its recordings carry one, never the machine's own; and the offset a
// recording writes with each time, so that its times mean the same on every machine.

#include <ctime>
#include <optional>
#include <string>

namespace korvahost {

struct TimeZone {
    std::string name = "UTC";  // as written: "UTC", "Asia/Shanghai", "+08:00"
    std::string tz = "UTC0";   // the same as a TZ value
};

// "UTC" (or "Z"), a UTC offset "+HH:MM" or "-HH:MM", or a zone of the system's time zone
// database ("Asia/Shanghai"); nothing for any other text.
std::optional<TimeZone> timeZoneNamed(const std::string& text);

// While it lives, the process's local time is the zone's: the plug-in's clock, mktime and
// localtime. The zone before it is restored at its end.
class ZoneScope {
public:
    explicit ZoneScope(const TimeZone& zone);
    ~ZoneScope();
    ZoneScope(const ZoneScope&) = delete;
    ZoneScope& operator=(const ZoneScope&) = delete;

private:
    std::optional<std::string> before_;
};

// "YYYY-MM-DD HH:MM:SS", then optionally the zone it is in: "Z", an offset ("+08:00", with or
// without a blank before it) or a blank and a zone name ("2024-03-05 09:00:00 Asia/Shanghai").
// Without one, the time is read in fileZone. Throws std::invalid_argument in words that follow
// the quoted text ("is not a time ...", "is later than this system's clock can count").
std::time_t zonedTimeFrom(const std::string& text, const TimeZone& fileZone);

// The zone a time names after its "YYYY-MM-DD HH:MM:SS" (as zonedTimeFrom reads it), or nothing
// for a time that names none. Throws std::invalid_argument as zonedTimeFrom does for a zone that
// is none.
std::optional<TimeZone> zoneOfTime(const std::string& text);

// The local time with its offset from UTC, "2024-03-05 09:07:03+08:00", as a recording writes
// each round's time: read back by zonedTimeFrom as the same moment in any zone.
std::string zonedTimeText(std::time_t when);

}  // namespace korvahost
