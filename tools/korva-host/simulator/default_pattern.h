#pragma once
// What a register of a simulated device reads when the site file gives it no source: a pattern
// of kPatternRounds rounds that crosses every alarm level of its key, up and down, so that a
// site run on the desk raises and clears each alarm its settings define.
//
// - A key with threshold levels (working mode 5): a sine around the middle of its thresholds and
//   recovery values, reaching a quarter of their span beyond the highest and the lowest of them.
//   A key with one level only, whose threshold is its recovery value, swings by a fifth of it
//   (at least 1) around it.
// - A coil, a discrete input or a bit of a register: true in rounds 9 to 12 of every 20.
// - Any other key: a sine between 40 and 60.

#include <vector>

#include "tools/korva-host/simulator/reading_profile.h"

namespace simulated {

constexpr int kPatternRounds = 20;

// levels: the thresholds and recovery values the key's alarm levels have (none: empty).
ReadingProfile defaultPattern(const std::vector<double>& levels, bool bit);

}  // namespace simulated
