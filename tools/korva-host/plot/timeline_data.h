#pragma once
// The alarm timeline as the numbers gnuplot draws: per panel the points of its line, in the
// order of their places (a column's first, lowest, highest and last reading, its analog report,
// a NaN where a stretch without a reading breaks the line), the stretches shaded for each of
// its threshold levels, and the stretch of the x-axis drawn. There are never more points than
// four and a report per kept column, so the drawing's size does not grow with the rounds.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "tools/korva-host/plot/alarm_timeline.h"

namespace korvahost {

// One point of a panel: its place on the x-axis, the reading, and the reading again where an
// analog report was made; NaN for none.
struct PlotRow {
    double x = 0;
    float reading = 0;
    float report = 0;
};

std::vector<PlotRow> panelRows(const AlarmTimeline& timeline, std::size_t track, bool clock);

// The stretch of the x-axis drawn: the rounds' numbers with half a round either side, or their
// clock times with a hundredth of the span either side.
std::pair<double, double> axisRange(const AlarmTimeline& timeline, bool clock);

// The stretches shaded for one threshold level of a panel: each at least kNarrowestShading of
// the axis wide from where it starts, and those that then overlap joined, so that the shading
// of a level that is raised again and again has one lightness, not a darker one where it stacks.
constexpr double kNarrowestShading = 0.004;
std::vector<std::pair<double, double>> shadedSpans(const AlarmTimeline& timeline, std::size_t track,
                                                   std::size_t level, bool clock);

// The data file: per drawn panel (tools/korva-host/plot/panel_choice.h) a block of lines "x
// reading report", the blocks apart by two blank lines, as gnuplot's `index` counts them. The
// keys are not written, not even as a comment: a key is any text.
std::string timelineData(const AlarmTimeline& timeline);

}  // namespace korvahost
