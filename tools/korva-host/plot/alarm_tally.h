#pragma once
// How each alarm went over a run of rounds, from every event the rounds made (not only those the
// timeline keeps for its table): how often it was raised, how long it stayed raised in all and
// at the longest, and whether it was still raised after the last round. A stretch is timed on
// the rounds' clock when they have one, and counted in rounds always: raised in round r and
// cleared in round c it lasted c - r rounds and the time between them; still raised after the
// last round L, L - r + 1 rounds and the time to L.

#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "tools/korva-host/log/round_events.h"

namespace korvahost {

struct AlarmCount {
    std::int64_t level = 0;  // the alarm level
    std::uint64_t raised = 0;
    std::uint64_t totalRounds = 0;
    std::uint64_t longestRounds = 0;
    double totalSeconds = 0;
    double longestSeconds = 0;
    bool raisedAtEnd = false;
    std::optional<std::time_t> raisedSince;  // of the stretch still open
};

class AlarmTally {
public:
    // An event of the round `ordinal` (counted from 0), at its time if it has one.
    void event(const RoundEvent& event, std::uint64_t ordinal, std::optional<std::time_t> time);

    // By signal and alarm id, with the stretches still open counted to the last round.
    std::map<std::pair<std::string, std::string>, AlarmCount> counts(
        std::uint64_t lastOrdinal, std::optional<std::time_t> lastTime) const;

private:
    struct Open {
        std::uint64_t ordinal = 0;
        std::optional<std::time_t> time;
    };
    static void close(AlarmCount& count, const Open& open, std::uint64_t rounds,
                      std::optional<std::time_t> time);

    std::map<std::pair<std::string, std::string>, AlarmCount> counts_;
    std::map<std::pair<std::string, std::string>, Open> open_;
};

}  // namespace korvahost
