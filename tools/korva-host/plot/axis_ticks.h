#pragma once
// Tick marks for the timeline's x-axis that stay readable at any length: a few round numbers of
// rounds (1, 2, 5 times a power of ten), or a few clock times at a step a person counts in
// (seconds, minutes, hours, days, weeks, months) with labels that show what changes at that
// step.

#include <ctime>
#include <string>

namespace korvahost {

// At most this many ticks on an axis: labels of up to 16 characters stay apart in a panel.
constexpr int kMaxTicks = 8;

struct AxisTicks {
    double first = 0;  // the first tick at or after the axis start
    double step = 1;
    std::string format;  // gnuplot's time format of the labels; "" for round numbers
};

// Rounds first..last.
AxisTicks roundTicks(int first, int last);

// Clock times from..to, in local seconds (seconds since 1970-01-01 00:00:00 of the local wall
// clock, which is what gnuplot's time axis counts), so that days start at local midnight.
AxisTicks timeTicks(double from, double to);

// Seconds since the epoch as local seconds.
double localSeconds(std::time_t when);

}  // namespace korvahost
