#include "tools/korva-host/plot/axis_ticks.h"

#include <cmath>

namespace korvahost {

namespace {

constexpr double kMinute = 60;
constexpr double kHour = 60 * kMinute;
constexpr double kDay = 24 * kHour;

struct ClockStep {
    double seconds;
    const char* format;
};

// Steps a person counts in; each label shows what changes from one tick to the next. A month
// is taken as 30 days and a year as 365: the ticks drift by a day or so from the first of the
// month, and their labels say the date.
constexpr ClockStep kClockSteps[] = {
    {1, "%H:%M:%S"},
    {2, "%H:%M:%S"},
    {5, "%H:%M:%S"},
    {10, "%H:%M:%S"},
    {15, "%H:%M:%S"},
    {30, "%H:%M:%S"},
    {kMinute, "%H:%M"},
    {2 * kMinute, "%H:%M"},
    {5 * kMinute, "%H:%M"},
    {10 * kMinute, "%H:%M"},
    {15 * kMinute, "%H:%M"},
    {30 * kMinute, "%H:%M"},
    {kHour, "%H:%M"},
    {2 * kHour, "%H:%M"},
    {3 * kHour, "%H:%M"},
    {6 * kHour, "%m-%d %H:%M"},
    {12 * kHour, "%m-%d %H:%M"},
    {kDay, "%Y-%m-%d"},
    {2 * kDay, "%Y-%m-%d"},
    {7 * kDay, "%Y-%m-%d"},
    {14 * kDay, "%Y-%m-%d"},
    {30 * kDay, "%Y-%m-%d"},
    {61 * kDay, "%Y-%m-%d"},
    {91 * kDay, "%Y-%m-%d"},
    {182 * kDay, "%Y-%m-%d"},
    {365 * kDay, "%Y"},
};

// How many ticks step makes on [from, to].
int tickCount(double from, double to, double step)
{
    return static_cast<int>(std::floor(to / step) - std::ceil(from / step)) + 1;
}

}  // namespace

AxisTicks roundTicks(int first, int last)
{
    AxisTicks ticks;
    for (double power = 1;; power *= 10) {
        for (const double factor : {1.0, 2.0, 5.0}) {
            ticks.step = factor * power;
            if (tickCount(first, last, ticks.step) <= kMaxTicks) {
                ticks.first = std::ceil(first / ticks.step) * ticks.step;
                return ticks;
            }
        }
    }
}

AxisTicks timeTicks(double from, double to)
{
    AxisTicks ticks;
    for (const ClockStep& step : kClockSteps) {
        ticks.step = step.seconds;
        ticks.format = step.format;
        if (tickCount(from, to, step.seconds) <= kMaxTicks) break;
    }
    // Past the longest step, whole numbers of years.
    while (tickCount(from, to, ticks.step) > kMaxTicks) ticks.step += 365 * kDay;
    ticks.first = std::ceil(from / ticks.step) * ticks.step;
    return ticks;
}

double localSeconds(std::time_t when)
{
    std::tm local{};
    localtime_r(&when, &local);
    return static_cast<double>(when) + static_cast<double>(local.tm_gmtoff);
}

}  // namespace korvahost
