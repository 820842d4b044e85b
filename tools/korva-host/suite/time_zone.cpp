/*
 * Turns zone names into POSIX TZ values, and times written with or without a zone into time_t, and
 * writes a time_t back with its offset. zonedTimeFrom asks zoneOfTime for the zone after the time,
 * which asks timeZoneNamed; a time without one is read in the caller's zone. UTC and offsets named
 * in the time are worked out by arithmetic, while database zones and the caller's zone go through
 * ZoneScope, which changes TZ for the whole process and then puts it back.
 */
#include "tools/korva-host/suite/time_zone.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <limits>
#include <regex>
#include <stdexcept>

#include "tools/korva-host/hosting/host_clock.h"

namespace korvahost {

namespace {

// 19 characters: sizeof counts the terminating null, which the 1 takes off.
constexpr std::size_t kLocalPart = sizeof "YYYY-MM-DD HH:MM:SS" - 1;

// "+08:00" as seconds east of UTC, or nothing.
std::optional<long> offsetSeconds(const std::string& text)
{
    static const std::regex kOffset(R"(([+-])([0-9]{2}):?([0-9]{2}))");
    std::smatch parts;
    if (!std::regex_match(text, parts, kOffset)) return std::nullopt;
    const long hours = std::stol(parts[2]);
    const long minutes = std::stol(parts[3]);
    if (hours > 14 || minutes > 59) return std::nullopt;
    return (parts[1] == "-" ? -1 : 1) * (hours * 3600 + minutes * 60);
}

bool inZoneDatabase(const std::string& name)
{
    static const std::regex kName(R"([A-Za-z][A-Za-z0-9_+-]*(/[A-Za-z0-9_+-]+)*)");
    // The pattern allows no dot and no leading slash, so the joined path can neither climb with
    // ".." nor replace the directory.
    if (!std::regex_match(name, kName)) return false;
    const char* dir = std::getenv("TZDIR");
    std::error_code ignored;
    return std::filesystem::is_regular_file(
        std::filesystem::path(dir != nullptr && *dir != '\0' ? dir : "/usr/share/zoneinfo") / name,
        ignored);
}

}  // namespace

std::optional<TimeZone> timeZoneNamed(const std::string& text)
{
    if (text == "UTC" || text == "Z") return TimeZone{text, "UTC0"};
    if (const auto east = offsetSeconds(text)) {
        // A POSIX TZ counts hours west of UTC: the sign is turned.
        const long west = -*east;
        const long magnitude = west < 0 ? -west : west;
        // The name in angle brackets may hold signs and digits, not a colon: "<+0800>-08:00".
        char value[64];
        // "-05:30" has west = 19800 and becomes "<-0530>+05:30".
        std::snprintf(value, sizeof value, "<%c%02ld%02ld>%c%02ld:%02ld", west <= 0 ? '+' : '-',
                      magnitude / 3600, magnitude % 3600 / 60, west < 0 ? '-' : '+',
                      magnitude / 3600, magnitude % 3600 / 60);
        return TimeZone{text, value};
    }
    if (inZoneDatabase(text)) return TimeZone{text, text};
    return std::nullopt;
}

ZoneScope::ZoneScope(const TimeZone& zone)
{
    // Copied, because setenv may invalidate the pointer getenv gave. It stays empty when TZ was
    // not set, so that the destructor unsets TZ rather than setting an empty text.
    if (const char* tz = std::getenv("TZ")) before_ = tz;
    ::setenv("TZ", zone.tz.c_str(), 1);
    ::tzset();
}

ZoneScope::~ZoneScope()
{
    if (before_) {
        ::setenv("TZ", before_->c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
}

std::optional<TimeZone> zoneOfTime(const std::string& text)
{
    std::string zoneText = text.size() > kLocalPart ? text.substr(kLocalPart) : "";
    if (zoneText.empty()) return std::nullopt;
    // Just one blank is dropped: a time that ends in a lone blank leaves an empty name, which no
    // zone matches, and is refused.
    if (zoneText[0] == ' ') zoneText.erase(0, 1);
    std::optional<TimeZone> zone = timeZoneNamed(zoneText);
    if (!zone) {
        // The local part may be what is wrong; say so first.
        localTimeFrom(text.substr(0, kLocalPart));
        throw std::invalid_argument(
            "is not a time \"YYYY-MM-DD HH:MM:SS\" followed by a zone: \"" + zoneText +
            "\" is neither UTC, an offset such as +08:00 nor a zone such as Asia/Shanghai");
    }
    return zone;
}

std::time_t zonedTimeFrom(const std::string& text, const TimeZone& fileZone)
{
    const std::string local = text.substr(0, kLocalPart);
    const std::optional<TimeZone> zone = zoneOfTime(text);
    if (!zone) {
        ZoneScope scope(fileZone);
        return localTimeFrom(local);
    }
    // UTC and an offset are read without the process's zone, which other threads may be
    // reading (a simulated site's recordings are read on its lines' threads).
    const bool utcItself = zone->name == "UTC" || zone->name == "Z";
    // Empty for a database zone, whose offset can change with the date and so needs the C
    // library's rules.
    const std::optional<long> east = utcItself ? 0 : offsetSeconds(zone->name);
    if (!east) {
        ZoneScope scope(*zone);
        return localTimeFrom(local);
    }
    // 09:00:00+08:00 is 09:00:00 taken as UTC less 28800 seconds, which is 01:00:00 UTC.
    const long long when = static_cast<long long>(utcTimeFrom(local)) - *east;
    // 1970-01-01 05:00:00+08:00 comes to 18000 - 28800 = -10800 and is refused.
    if (when < 0) {
        throw std::invalid_argument(
            "is before 1970-01-01 00:00:00 UTC, where the clock cannot be stopped");
    }
    if (when > static_cast<long long>(std::numeric_limits<std::time_t>::max())) {
        throw std::invalid_argument("is later than this system's clock can count");
    }
    return static_cast<std::time_t>(when);
}

// Uses the process's zone of the moment, so a caller that wants another holds a ZoneScope around
// the call.
std::string zonedTimeText(std::time_t when)
{
    std::tm parts{};
    localtime_r(&when, &parts);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    // Offsets are within a day: hours and minutes of two digits each.
    const long east = parts.tm_gmtoff;
    // An offset of -19800 seconds gives 330 minutes, written as "-05:30"; the sign is taken from
    // east.
    const int minutes = static_cast<int>((east < 0 ? -east : east) / 60 % (24 * 60));
    char offset[16];
    std::snprintf(offset, sizeof offset, "%c%02d:%02d", east < 0 ? '-' : '+', minutes / 60,
                  minutes % 60);
    return std::string(text) + offset;
}

}  // namespace korvahost
