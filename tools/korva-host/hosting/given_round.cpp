#include "tools/korva-host/hosting/given_round.h"

#include <cmath>

namespace korvahost {

standin::RoundOutcome completeRound(HostedDevice& hosted, const Json::Value& readings)
{
    standin::RoundOutcome outcome;
    Json::Value& data = hosted.jsonData();
    for (auto member = readings.begin(); member != readings.end(); ++member) {
        const bool failed = member->isDouble() && !std::isfinite(member->asDouble());
        if (!failed) {
            data[member.name()] = *member;
            // A recording's empty cell is null: no reading of that key in the round.
            if (!member->isNull()) {
                ++outcome.readings;
                outcome.readKeys.push_back(member.name());
            }
            continue;
        }
        // Without a reading of its own, the key must not keep an earlier one.
        if (data.isObject()) data.removeMember(member.name());
        hosted.device().on_error();
        const double value = member->asDouble();
        outcome.failures.push_back(member.name() + ": " +
                                   (std::isnan(value) ? "nan"
                                    : value > 0       ? "inf"
                                                      : "-inf") +
                                   ", not a reading");
    }
    if (outcome.failures.empty()) {
        hosted.device().RoundDone();
        outcome.completed = true;
    }
    return outcome;
}

}  // namespace korvahost
