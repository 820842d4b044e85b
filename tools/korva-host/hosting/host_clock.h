#pragma once
// The host's clock can be stopped at a fixed local time, so that scripted runs print the same
// times, data blocks and update-time texts on every machine. korva-host interposes the C
// library's time() (tools/korva-host/hosting/time_interposer.cpp), which the plug-in's Boost clock
// and its analog-report period read; a program without that interposer keeps the real clock.

#include <ctime>
#include <optional>
#include <string>

namespace korvahost {

// "YYYY-MM-DD HH:MM:SS" as local time: digits in exactly that form, a day that exists, hours
// 00 to 23, minutes and seconds 00 to 59 (nothing is carried into the next minute or day), a
// time the local clock shows, from 1970-01-01 00:00:00 UTC on (a stopped clock counts seconds
// from there). Throws std::invalid_argument saying what is wrong, in words that follow the
// quoted text: "is not a time ...".
std::time_t localTimeFrom(const std::string& text);

// The same without the bound at 1970, for a time the clock once showed (a round's data time):
// a past-2038 time a 32-bit time_t cannot hold is still refused ("is later than this
// system's clock can count").
std::time_t countedLocalTime(const std::string& text);

// The same text read as UTC, whatever the local zone: it reads no zone setting, so that threads
// may read times while another sets the process's zone (timegm, not mktime).
std::time_t utcTimeFrom(const std::string& text);

// localTimeFrom, or nothing when the text is not such a time.
std::optional<std::time_t> parseLocalTime(const std::string& text);

// Stops the clock at this time (seconds since the Unix epoch).
void fixClock(std::time_t when);

// The stopped time, if the clock has been stopped.
std::optional<std::time_t> fixedClock();

}  // namespace korvahost
