/*
 * Turns the kept columns into rows of text and shaded stretches. timelineData() takes its panels
 * from drawnTracks(); for each, panelRows() walks the track's columns in order and columnRows()
 * puts a column's few points in round order without repeats. shadedSpans() measures its smallest
 * width against axisRange(). The clock flag decides whether x is seconds or round numbers, so the
 * calls for one drawing have to agree on it.
 */
#include "tools/korva-host/plot/timeline_data.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "host/standin/host_call.h"
#include "tools/korva-host/plot/panel_choice.h"

namespace korvahost {

namespace {

constexpr float kNone = std::numeric_limits<float>::quiet_NaN();

// The points of one column in the order of their rounds; a point kept twice (the first
// reading is the lowest) is drawn once.
void columnRows(const AlarmTimeline& timeline, const SignalTrack& track, std::size_t column,
                bool clock, std::vector<PlotRow>& rows)
{
    const ColumnReadings& readings = track.columns[column];
    struct Point {
        const ReadingPoint* point;
        bool report;
    };
    std::vector<Point> points;
    for (const ReadingPoint* point :
         {&readings.first, &readings.lowest, &readings.highest, &readings.last}) {
        if (point->given()) points.push_back({point, false});
    }
    if (!track.reports.empty() && track.reports[column].given()) {
        // Added after the readings, so that the stable sort leaves a report behind a reading of
        // the same round, whose row it then joins.
        points.push_back({&track.reports[column], true});
    }
    if (readings.hasGap()) points.push_back({&readings.gap, false});
    std::stable_sort(points.begin(), points.end(), [](const Point& a, const Point& b) {
        return a.point->ordinal < b.point->ordinal;
    });
    const ReadingPoint* previous = nullptr;
    for (const Point& point : points) {
        const float report = point.report ? point.point->value : kNone;
        if (previous != nullptr && previous->ordinal == point.point->ordinal) {
            // The row of this round exists already, so only its report column is filled in.
            if (point.report) rows.back().report = report;
            continue;
        }
        previous = point.point;
        // A report from a round with no kept reading gets a row of its own, its value standing in
        // both columns, so the line passes through the mark.
        rows.push_back(
            {timeline.columns().axisX(*point.point, column, clock), point.point->value, report});
    }
}

std::string numberText(float value)
{
    return std::isnan(value) ? "NaN" : standin::shortestFloatText(value);
}

}  // namespace

std::vector<PlotRow> panelRows(const AlarmTimeline& timeline, std::size_t track, bool clock)
{
    const SignalTrack& kept = timeline.columns().tracks()[track];
    std::vector<PlotRow> rows;
    for (std::size_t column = 0; column < kept.columns.size(); ++column) {
        columnRows(timeline, kept, column, clock, rows);
    }
    return rows;
}

std::pair<double, double> axisRange(const AlarmTimeline& timeline, bool clock)
{
    const auto& columns = timeline.columns().columns();
    if (!clock) {
        // Without rounds the axis is that of a single round 1, from 0.5 to 1.5.
        const int first = columns.empty() ? 1 : columns.front().firstRound;
        const int last = columns.empty() ? 1 : columns.back().lastRound;
        return {first - 0.5, last + 0.5};
    }
    const double from = timeline.columns().firstClockX();
    const double to = timeline.columns().lastClockX();
    const double pad = (to - from) / 100;
    return {from - pad, to + pad};
}

std::vector<std::pair<double, double>> shadedSpans(const AlarmTimeline& timeline, std::size_t track,
                                                   std::size_t level, bool clock)
{
    const auto [axisFrom, axisTo] = axisRange(timeline, clock);
    // For rounds 1 to 1000 the axis is 1000 wide, which makes the narrowest shading 4 rounds.
    const double narrowest = (axisTo - axisFrom) * kNarrowestShading;
    const TimelineColumns& columns = timeline.columns();
    std::vector<std::pair<double, double>> spans;
    for (const RaisedSpan& raised : columns.tracks()[track].levels[level].second.spans()) {
        auto [from, to] = columns.spanOnAxis(raised, clock);
        // Only the end moves, so the shading still starts where the alarm was raised.
        to = std::max(to, from + narrowest);
        // With a narrowest width of 4, stretches 10 to 11 and 13 to 15 grow to 10 to 14 and 13 to
        // 17, overlap, and become one from 10 to 17.
        if (!spans.empty() && from <= spans.back().second) {
            spans.back().second = std::max(spans.back().second, to);
        } else {
            spans.emplace_back(from, to);
        }
    }
    return spans;
}

std::string timelineData(const AlarmTimeline& timeline)
{
    const bool clock = timeline.onTheClock();
    std::string data;
    bool firstBlock = true;
    for (const std::size_t track : drawnTracks(timeline)) {
        // The block before has ended its last line already, so these two line ends make exactly
        // two blank lines.
        if (!firstBlock) data += "\n\n";
        firstBlock = false;
        std::vector<PlotRow> rows = panelRows(timeline, track, clock);
        // gnuplot refuses a block without a line: one that draws nothing stands for it.
        if (rows.empty()) rows.push_back({axisRange(timeline, clock).first, kNone, kNone});
        for (const PlotRow& row : rows) {
            data += standin::shortestDoubleText(row.x);
            data += ' ';
            data += numberText(row.reading);
            data += ' ';
            data += numberText(row.report);
            data += '\n';
        }
    }
    return data;
}

}  // namespace korvahost
