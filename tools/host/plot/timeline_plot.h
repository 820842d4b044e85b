#pragma once
// --plot: the alarm timeline drawn by gnuplot, one panel per evaluated signal: its readings
// round by round, each threshold level's threshold and recovery lines, the rounds where that
// level's alarm is raised shaded in its colour, and analog reports marked. korva-host writes
// a data file and a gnuplot script into a scratch folder and runs gnuplot on them.

#include <string>

#include "tools/host/plot/alarm_timeline.h"

namespace korvahost {

// Throws std::runtime_error saying how to install gnuplot when it is not on PATH; called
// before a run, so that a missing gnuplot is known before the rounds, not after them.
void requireGnuplot();

// The script gnuplot is given: dataPath holds one line per round (round, then per panel the
// reading and the reading again where an analog report was made, "?" for none).
std::string timelineScript(const AlarmTimeline& timeline, const std::string& dataPath,
                           const std::string& outputPath);
std::string timelineData(const AlarmTimeline& timeline);

// Draws the timeline into outputPath (.svg or .png). Throws std::runtime_error when there is
// nothing to draw or gnuplot fails.
void drawTimeline(const AlarmTimeline& timeline, const std::string& outputPath);

}  // namespace korvahost
