/*
 * Packs a boost time into the host's ttime record, dropping fractions of a second, and reports the
 * result as text to the observer.
 */
#include "host/ttime.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include "host/standin/report.h"

ttime get_ttime(boost::posix_time::ptime time)
{
    ttime packed{};
    // Special values such as not_a_date_time have no calendar date to take apart, so their fields
    // keep their initial values; the call is still reported.
    if (!time.is_special()) {
        const auto date = time.date();
        const auto clock = time.time_of_day();
        packed.year = static_cast<std::uint16_t>(date.year());
        packed.month = static_cast<std::uint8_t>(date.month().as_number());
        packed.day = static_cast<std::uint8_t>(date.day());
        packed.hour = static_cast<std::uint8_t>(clock.hours());
        packed.minute = static_cast<std::uint8_t>(clock.minutes());
        packed.second = static_cast<std::uint8_t>(clock.seconds());
    }
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", packed.year, packed.month,
                  packed.day, packed.hour, packed.minute, packed.second);
    standin::report(nullptr, "get_ttime", {standin::textArg(text)});
    return packed;
}
