#include "tools/host/host_clock.h"

#include <atomic>
#include <cstdio>

namespace korvahost {

namespace {

// -1 while the clock runs: no fixed time is ever before the epoch.
std::atomic<long long> stoppedAt{-1};

}  // namespace

std::optional<std::time_t> parseLocalTime(const std::string& text)
{
    std::tm parts{};
    char tail = 0;
    if (text.size() != 19 ||
        std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &parts.tm_year, &parts.tm_mon,
                    &parts.tm_mday, &parts.tm_hour, &parts.tm_min, &parts.tm_sec, &tail) != 6) {
        return std::nullopt;
    }
    parts.tm_year -= 1900;
    parts.tm_mon -= 1;
    parts.tm_isdst = -1;
    const std::tm asGiven = parts;
    const std::time_t when = std::mktime(&parts);
    // mktime normalises 2024-02-30 into March; such a text is not a time.
    if (when == static_cast<std::time_t>(-1) || parts.tm_mday != asGiven.tm_mday ||
        parts.tm_mon != asGiven.tm_mon || parts.tm_hour != asGiven.tm_hour) {
        return std::nullopt;
    }
    return when;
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
