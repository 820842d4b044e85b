#pragma once
// A long recording has more rounds than a drawing has pixels. The rounds drawn are a thinned
// choice that keeps what the eye looks for: per slice of the axis and per signal the round of
// its lowest and of its highest reading (so peaks stay), every round where a level's alarm is
// raised or cleared or an analog report is made (so the line meets its threshold where the
// shading starts), and the first round of every stretch without a reading (so gaps stay gaps).

#include <cstddef>
#include <vector>

#include "tools/korva-host/plot/alarm_timeline.h"

namespace korvahost {

// Up to this many rounds are drawn as they are.
constexpr std::size_t kRoundsDrawnInFull = 4000;

// Indexes into timeline.rounds(), ascending: all of them up to `inFull` rounds, else the
// thinned choice above, from `inFull / 2` slices.
std::vector<std::size_t> roundsToDraw(const AlarmTimeline& timeline,
                                      std::size_t inFull = kRoundsDrawnInFull);

}  // namespace korvahost
