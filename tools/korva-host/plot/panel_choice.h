#pragma once
// A drawing holds at most kMostPanels panels, so that it stays a size a person can look at and a
// page can hold whatever the settings evaluate: with more signals, those whose alarms changed
// most (raised, cleared, reported) are drawn, in key order.

#include <cstddef>
#include <vector>

#include "tools/korva-host/plot/alarm_timeline.h"

namespace korvahost {

constexpr std::size_t kMostPanels = 16;

// Indexes into timeline.columns().tracks(), ascending.
std::vector<std::size_t> drawnTracks(const AlarmTimeline& timeline);

}  // namespace korvahost
