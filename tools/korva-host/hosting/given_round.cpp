#include "tools/korva-host/hosting/given_round.h"

#include <cmath>
#include <string_view>

namespace korvahost {

namespace {

// Where the readings go in the device's JSON data. Both the readings and the data are in the
// order of their names, so each reading's member is found by walking the data beside them, not
// by a search from the top for each; a key the data does not hold yet is added.
class DataCursor {
public:
    explicit DataCursor(Json::Value& data) : data_(data), walking_(data.isObject())
    {
        if (walking_) {
            at_ = data_.begin();
            end_ = data_.end();
        }
    }

    // Data that is not an object yet (null, before the first round) becomes one as demand
    // adds the first member; anything else makes demand throw, as the host's data refuses it.
    Json::Value& member(const char* name, const char* nameEnd)
    {
        if (!walking_) return *data_.demand(name, nameEnd);
        for (; at_ != end_; ++at_) {
            const char* memberEnd = nullptr;
            const char* memberName = at_.memberName(&memberEnd);
            // Members of a JSON object come in the byte order of their names.
            const int order =
                std::string_view(memberName, static_cast<std::size_t>(memberEnd - memberName))
                    .compare(std::string_view(name, static_cast<std::size_t>(nameEnd - name)));
            if (order == 0) return *at_;
            if (order > 0) break;
        }
        return *data_.demand(name, nameEnd);
    }

    // The key is taken out of the data: the walk goes past it first.
    void remove(const std::string& name)
    {
        if (!data_.isObject()) return;
        if (walking_ && at_ != end_ && at_.name() == name) ++at_;
        data_.removeMember(name);
    }

private:
    Json::Value& data_;
    bool walking_;
    Json::Value::iterator at_;
    Json::Value::iterator end_;
};

}  // namespace

standin::RoundOutcome completeRound(HostedDevice& hosted, const Json::Value& readings)
{
    standin::RoundOutcome outcome;
    DataCursor data(hosted.jsonData());
    const auto end = readings.end();
    for (auto member = readings.begin(); member != end; ++member) {
        const bool failed = member->isDouble() && !std::isfinite(member->asDouble());
        if (!failed) {
            const char* nameEnd = nullptr;
            const char* name = member.memberName(&nameEnd);
            data.member(name, nameEnd) = *member;
            // A recording's empty cell is null: no reading of that key in the round.
            if (!member->isNull()) {
                ++outcome.readings;
                outcome.readKeys.emplace_back(name, nameEnd);
            }
            continue;
        }
        // Without a reading of its own, the key must not keep an earlier one.
        data.remove(member.name());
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
