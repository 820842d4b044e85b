#include "tools/korva-host/hosting/host_clock.h"

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

namespace korvahost {

namespace {

// -1 while the clock runs: no fixed time is ever before the epoch.
std::atomic<long long> stoppedAt{-1};

}  // namespace

namespace {

// The parts of "YYYY-MM-DD HH:MM:SS", checked as countedLocalTime says.
std::tm timeParts(const std::string& text)
{
    static const char kForm[] = "DDDD-DD-DD DD:DD:DD";
    bool shaped = text.size() == sizeof kForm - 1;
    for (std::size_t i = 0; shaped && i < text.size(); ++i) {
        shaped = kForm[i] == 'D' ? std::isdigit(static_cast<unsigned char>(text[i])) != 0
                                 : text[i] == kForm[i];
    }
    if (!shaped) throw std::invalid_argument("is not a time \"YYYY-MM-DD HH:MM:SS\"");
    const auto field = [&text](std::size_t at, std::size_t digits) {
        return std::stoi(text.substr(at, digits));
    };
    const int year = field(0, 4);
    const int month = field(5, 2);
    const int day = field(8, 2);
    std::tm parts{};
    parts.tm_hour = field(11, 2);
    parts.tm_min = field(14, 2);
    parts.tm_sec = field(17, 2);
    if (month < 1 || month > 12) {
        throw std::invalid_argument("is not a time: months go from 01 to 12");
    }
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (day < 1 || day > kDays[month - 1] + (month == 2 && leap ? 1 : 0)) {
        throw std::invalid_argument("is not a time: " + text.substr(0, 7) + " has no day " +
                                    text.substr(8, 2));
    }
    if (parts.tm_hour > 23) throw std::invalid_argument("is not a time: hours go from 00 to 23");
    if (parts.tm_min > 59) throw std::invalid_argument("is not a time: minutes go from 00 to 59");
    if (parts.tm_sec > 59) throw std::invalid_argument("is not a time: seconds go from 00 to 59");
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_isdst = -1;
    return parts;
}

}  // namespace

std::time_t countedLocalTime(const std::string& text)
{
    std::tm parts = timeParts(text);
    const std::tm asGiven = parts;
    const std::time_t when = std::mktime(&parts);
    // -1 is both mktime's failure and 1969-12-31 23:59:59 UTC; either way it is refused.
    if (when == static_cast<std::time_t>(-1) && asGiven.tm_year > 70) {
        throw std::invalid_argument("is later than this system's clock can count");
    }
    // A time that the change to summer time skips is moved by mktime.
    if (parts.tm_hour != asGiven.tm_hour || parts.tm_min != asGiven.tm_min ||
        parts.tm_mday != asGiven.tm_mday) {
        throw std::invalid_argument("is not a time the local clock shows (summer time skips it)");
    }
    return when;
}

std::time_t utcTimeFrom(const std::string& text)
{
    std::tm parts = timeParts(text);
    const std::time_t when = timegm(&parts);
    if (when == static_cast<std::time_t>(-1) && parts.tm_year > 70) {
        throw std::invalid_argument("is later than this system's clock can count");
    }
    if (when < 0) {
        throw std::invalid_argument(
            "is before 1970-01-01 00:00:00 UTC, where the clock cannot be stopped");
    }
    return when;
}

std::time_t localTimeFrom(const std::string& text)
{
    // A recording's time is read when its row is checked and again when its clock step is
    // taken; mktime looks at the zone's file each time. The last one read is kept, with the
    // zone it was read in.
    thread_local std::string lastText;
    thread_local std::string lastZone;
    thread_local std::time_t lastWhen = 0;
    const char* zone = std::getenv("TZ");
    const std::string_view zoneNow = zone ? zone : "";
    if (!lastText.empty() && text == lastText && zoneNow == lastZone) return lastWhen;
    const std::time_t when = countedLocalTime(text);
    if (when < 0) {
        throw std::invalid_argument(
            "is before 1970-01-01 00:00:00 UTC, where the clock cannot be stopped");
    }
    lastText = text;
    lastZone = zoneNow;
    lastWhen = when;
    return when;
}

std::optional<std::time_t> parseLocalTime(const std::string& text)
{
    try {
        return localTimeFrom(text);
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
}

void fixClock(std::time_t when)
{
    stoppedAt = static_cast<long long>(when);
}

std::optional<std::time_t> fixedClock()
{
    const long long when = stoppedAt;
    if (when < 0) {
        return std::nullopt;
    }
    return static_cast<std::time_t>(when);
}

}  // namespace korvahost
