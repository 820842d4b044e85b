#pragma once
// One signal's readings over one column of the drawing, summed up as they come: the first, the
// lowest, the highest and the last reading, each with its round (its ordinal, counted from 0)
// and its clock place, and the round of the first round without a reading. Drawn in the order of
// their places, those points keep the peaks, the line's way in and out of the column and its gaps,
// however many rounds the column holds. Two neighbouring columns merge into one when the drawing's
// columns widen.

#include <cmath>
#include <cstdint>
#include <limits>

namespace korvahost {

// A reading, its round and its place on the clock (seconds after the first round's); no
// reading while the value is NaN.
struct ReadingPoint {
    float x = 0;
    float value = std::numeric_limits<float>::quiet_NaN();
    std::uint32_t ordinal = 0;
    bool given() const { return !std::isnan(value); }
};

struct ColumnReadings {
    ReadingPoint first;
    ReadingPoint lowest;
    ReadingPoint highest;
    ReadingPoint last;
    // The first round without a reading, as a point whose value is NaN; its ordinal is kNoGap
    // while every round had one.
    static constexpr std::uint32_t kNoGap = std::numeric_limits<std::uint32_t>::max();
    ReadingPoint gap{0, std::numeric_limits<float>::quiet_NaN(), kNoGap};

    void add(const ReadingPoint& point)
    {
        const float value = point.value;
        if (!first.given()) first = point;
        if (!lowest.given() || value < lowest.value) lowest = point;
        if (!highest.given() || value > highest.value) highest = point;
        last = point;
    }
    void missing(const ReadingPoint& point)
    {
        if (!hasGap()) gap = point;
    }
    bool hasGap() const { return gap.ordinal != kNoGap; }

    // The column `before` followed by `after`, as one.
    static ColumnReadings merged(const ColumnReadings& before, const ColumnReadings& after)
    {
        ColumnReadings both = before;
        if (!both.first.given()) both.first = after.first;
        if (after.lowest.given() &&
            (!both.lowest.given() || after.lowest.value < both.lowest.value)) {
            both.lowest = after.lowest;
        }
        if (after.highest.given() &&
            (!both.highest.given() || after.highest.value > both.highest.value)) {
            both.highest = after.highest;
        }
        if (after.last.given()) both.last = after.last;
        if (!both.hasGap()) both.gap = after.gap;
        return both;
    }
};

}  // namespace korvahost
