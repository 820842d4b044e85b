/*
 * Builds a fixed pulse for bits and, for other keys, a sine from the extremes of their levels.
 */
#include "tools/korva-host/simulator/default_pattern.h"

#include <algorithm>
#include <cmath>

namespace simulated {

ReadingProfile defaultPattern(const std::vector<double>& levels, bool bit)
{
    ReadingProfile pattern;
    pattern.rounds = kPatternRounds;
    if (bit) {
        pattern.kind = ReadingProfile::Kind::Pulse;
        pattern.from = 9;
        pattern.to = 12;
        return pattern;
    }
    pattern.kind = ReadingProfile::Kind::Sine;
    if (levels.empty()) {
        pattern.first = 50;
        pattern.second = 10;
        return pattern;
    }
    const auto [low, high] = std::minmax_element(levels.begin(), levels.end());
    double span = *high - *low;
    if (span == 0) span = std::max(std::fabs(*high) / 5, 1.0);
    pattern.first = (*low + *high) / 2;
    // Levels 20 and 30 give a centre of 25 and a swing of 7.5: from 17.5 to 32.5, past both.
    pattern.second = span / 2 + span / 4;
    return pattern;
}

}  // namespace simulated
