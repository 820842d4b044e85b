/*
 * Keeps running totals per signal and alarm id in one map and the stretches not yet ended in
 * another. A raise opens a stretch and a clear ends it; counts ends those left over, on a copy, so
 * it can be asked mid-run. Events must come in round order, since the round differences are
 * unsigned.
 */
#include "tools/korva-host/plot/alarm_tally.h"

#include <algorithm>

namespace korvahost {

void AlarmTally::close(AlarmCount& count, const Open& open, std::uint64_t rounds,
                       std::optional<std::time_t> time)
{
    count.totalRounds += rounds;
    count.longestRounds = std::max(count.longestRounds, rounds);
    // With a time missing at either end only the rounds grow.
    if (open.time && time) {
        const double seconds = std::difftime(*time, *open.time);
        count.totalSeconds += seconds;
        count.longestSeconds = std::max(count.longestSeconds, seconds);
    }
}

void AlarmTally::event(const RoundEvent& event, std::uint64_t ordinal,
                       std::optional<std::time_t> time)
{
    if (event.kind != RoundEvent::Kind::AlarmRaised &&
        event.kind != RoundEvent::Kind::AlarmCleared) {
        return;
    }
    const auto key = std::make_pair(event.signal, event.alarmId);
    AlarmCount& count = counts_[key];
    count.level = event.level.value_or(0);
    const auto open = open_.find(key);
    if (event.kind == RoundEvent::Kind::AlarmRaised) {
        ++count.raised;
        open_[key] = Open{ordinal, time};
    } else if (open != open_.end()) {
        close(count, open->second, ordinal - open->second.ordinal, time);
        open_.erase(open);
    }
}

std::map<std::pair<std::string, std::string>, AlarmCount> AlarmTally::counts(
    std::uint64_t lastOrdinal, std::optional<std::time_t> lastTime) const
{
    auto counts = counts_;
    for (const auto& [key, open] : open_) {
        AlarmCount& count = counts[key];
        // The last round itself counts: raised in round 3 with last round 5 gives 3, where a clear
        // in round 5 gives 2.
        close(count, open, lastOrdinal - open.ordinal + 1, lastTime);
        count.raisedAtEnd = true;
        count.raisedSince = open.time;
    }
    return counts;
}

}  // namespace korvahost
