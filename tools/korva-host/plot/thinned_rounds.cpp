/*
 * Picks the indexes of the rounds to draw. A short timeline comes back whole; a longer one is cut
 * into slices of equal length, the last perhaps shorter, and each gives its extremes per key and
 * its edge rounds. The picks are collected unordered and with repeats, then sorted and made
 * unique.
 */
#include "tools/korva-host/plot/thinned_rounds.h"

#include <algorithm>
#include <numeric>

namespace korvahost {

namespace {

// Whether anything a person reads as an event changes at round i: an alarm level raised or
// cleared, a report, the start of a stretch without a reading of some key.
bool isEdge(const std::vector<TimelineRound>& rounds, std::size_t i,
            const std::vector<std::string>& keys)
{
    // Also keeps rounds[i - 1] below within bounds.
    if (i == 0 || i + 1 == rounds.size()) return true;
    const TimelineRound& now = rounds[i];
    const TimelineRound& before = rounds[i - 1];
    if (!now.events.empty() || !now.reported.empty() || now.raised != before.raised) return true;
    for (const std::string& key : keys) {
        const bool had = before.readings.count(key) > 0;
        const bool has = now.readings.count(key) > 0;
        // True where a gap starts and where it ends, so a NaN round stays between the readings
        // around it.
        if (had != has) return true;
    }
    return false;
}

}  // namespace

std::vector<std::size_t> roundsToDraw(const AlarmTimeline& timeline, std::size_t inFull)
{
    const std::vector<TimelineRound>& rounds = timeline.rounds();
    std::vector<std::size_t> drawn;
    if (rounds.size() <= inFull) {
        drawn.resize(rounds.size());
        std::iota(drawn.begin(), drawn.end(), 0);
        return drawn;
    }
    const std::vector<std::string> keys = timeline.signals().evaluatedKeys();
    const std::size_t slices = std::max<std::size_t>(1, inFull / 2);
    // Rounded up, so there are never more than `slices` slices: 10000 rounds with inFull 4000 give
    // 2000 slices of 5.
    const std::size_t perSlice = (rounds.size() + slices - 1) / slices;
    for (std::size_t start = 0; start < rounds.size(); start += perSlice) {
        const std::size_t end = std::min(rounds.size(), start + perSlice);
        for (const std::string& key : keys) {
            // `end` means no reading found yet; of equal readings the earliest round is kept.
            std::size_t lowest = end;
            std::size_t highest = end;
            for (std::size_t i = start; i < end; ++i) {
                const auto reading = rounds[i].readings.find(key);
                if (reading == rounds[i].readings.end()) continue;
                if (lowest == end || reading->second < rounds[lowest].readings.at(key)) lowest = i;
                if (highest == end || reading->second > rounds[highest].readings.at(key)) {
                    highest = i;
                }
            }
            if (lowest != end) drawn.push_back(lowest);
            if (highest != end) drawn.push_back(highest);
        }
        for (std::size_t i = start; i < end; ++i) {
            if (isEdge(rounds, i, keys)) drawn.push_back(i);
        }
    }
    // unique drops only neighbours, and one round may be picked for several keys.
    std::sort(drawn.begin(), drawn.end());
    drawn.erase(std::unique(drawn.begin(), drawn.end()), drawn.end());
    return drawn;
}

}  // namespace korvahost
