#pragma once
// --plot: the alarm timeline drawn by gnuplot, one panel per evaluated signal: its readings
// on the clock (or round by round when the rounds have no times), with a gap where a reading
// is missing, each threshold level's threshold and recovery lines, the rounds where that
// level's alarm is raised shaded in its colour (never narrower than a few pixels, so
// that one raised round in months of them shows), and analog reports marked. What is drawn is
// what the timeline kept per column (tools/korva-host/plot/timeline_data.h), and at most
// kMostPanels panels (tools/korva-host/plot/panel_choice.h), so the drawing's size and the time
// gnuplot takes do not grow with the rounds. korva-host writes a data file and a gnuplot script
// into a scratch folder, runs gnuplot there on them and copies the drawing to its place.

#include <ostream>
#include <string>

#include "tools/korva-host/plot/alarm_timeline.h"
#include "tools/korva-host/plot/timeline_data.h"

namespace korvahost {

// Throws std::runtime_error saying how to install gnuplot when it is not on PATH; called
// before a run, so that a missing gnuplot is known before the rounds, not after them.
void requireGnuplot();
// Whether gnuplot is on PATH.
bool haveGnuplot();

// The script gnuplot is given, run in a folder that holds the data as timeline.dat
// (timelineData). It draws timeline.svg or timeline.png there. No text of the settings or the
// readings is a command in it (tools/korva-host/plot/gnuplot_script.h).
std::string timelineScript(const AlarmTimeline& timeline, bool svg);

// "the 16 of 1832 signals whose alarms changed most"
std::string drawnSignalsText(std::size_t drawn, std::size_t signals);

// Draws the timeline into outputPath (.svg or .png) and says so on `told`: "timeline drawn:
// PATH", with which signals are drawn when not all are. Throws std::runtime_error when there is
// nothing to draw or gnuplot fails.
void drawTimeline(const AlarmTimeline& timeline, const std::string& outputPath, std::ostream& told);

// The timeline drawn as an SVG document, for a page to hold. Throws as drawTimeline.
std::string timelineSvg(const AlarmTimeline& timeline);

}  // namespace korvahost
