#include "tools/korva-host/plot/alarm_timeline.h"

#include "host/sp_modbus.h"

namespace korvahost {

AlarmTimeline::AlarmTimeline(standin::HostObserver* next) : next_(next)
{
    standin::setHostObserver(this);
}

AlarmTimeline::~AlarmTimeline()
{
    standin::setHostObserver(next_);
}

void AlarmTimeline::settingsGiven(const Json::Value& settings, const SPModbus& device)
{
    const CheckContext context{"settings", ".", device.dataId_, device.deviceType_};
    signals_ = checkSettings(settings, context).signals;
    active_.clear();
}

std::string AlarmTimeline::levelOf(const std::string& signal, const std::string& alarmId) const
{
    const auto found = signals_.thresholds.find(signal);
    if (found != signals_.thresholds.end()) {
        for (const LevelSetting& level : found->second) {
            if (level.alarmId == alarmId) return level.level;
        }
    }
    return alarmId;
}

// CheckThresholdBool(level, signal, alarm id, reading, message, state, 1): the state after the
// round, for every level with a reading. CheckAOReport(signal id, value): a report.
void AlarmTimeline::onHostCall(const standin::HostCall& call)
{
    if (next_) next_->onHostCall(call);
    if (call.name == "CheckThresholdBool" && call.args.size() > 5) {
        const auto& signal = std::get<std::string>(call.args[1]);
        const std::string level = levelOf(signal, std::get<std::string>(call.args[2]));
        if (std::get<bool>(call.args[5])) {
            active_[signal].insert(level);
        } else {
            active_[signal].erase(level);
        }
    } else if (call.name == "CheckAOReport" && !call.args.empty()) {
        const auto& signalId = std::get<std::string>(call.args[0]);
        for (const auto& [key, ids] : signals_.aiSignals) {
            if (ids.first == signalId) reported_.insert(key);
        }
    }
}

void AlarmTimeline::roundDone(int round, const Json::Value& jsonData)
{
    TimelineRound done;
    done.round = round;
    for (const std::string& key : signals_.evaluatedKeys()) {
        const Json::Value* reading =
            jsonData.isObject() ? jsonData.find(key.data(), key.data() + key.size()) : nullptr;
        if (reading != nullptr && reading->isNumeric()) {
            done.readings[key] = reading->asDouble();
        }
    }
    done.active = active_;
    done.reported.swap(reported_);
    rounds_.push_back(std::move(done));
}

}  // namespace korvahost
