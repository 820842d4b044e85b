#include "tools/korva-host/plot/alarm_timeline.h"

#include "config/settings_keys.h"
#include "host/sp_modbus.h"
#include "tools/korva-host/settings/device_modbus_settings.h"

namespace korvahost {

AlarmTimeline::AlarmTimeline(standin::HostObserver* next) : next_(next)
{
    standin::setHostObserver(this);
}

AlarmTimeline::AlarmTimeline(standin::HostObserver* next, Routed) : next_(next), installed_(false)
{
}

AlarmTimeline::~AlarmTimeline()
{
    if (installed_) standin::setHostObserver(next_);
}

void AlarmTimeline::settingsGiven(const Json::Value& settings, const SPModbus& device)
{
    const CheckContext context{"settings", ".", device.dataId_, device.deviceType_};
    signals_ = checkSettings(settings, context).signals;
    units_.clear();
    // A map that cannot be polled has no units to give; check says why.
    if (const auto modbus = deviceModbusSettings(settings)) {
        for (const auto& entry : modbus->registers) {
            if (!entry.unit.empty()) units_[entry.key] = entry.unit;
        }
    }
    active_.clear();
    raised_ = std::make_shared<RaisedLevels>();
    eventReader_ = RoundEventReader();
}

std::string AlarmTimeline::unitOf(const std::string& key) const
{
    const auto found = units_.find(key);
    return found == units_.end() ? "" : found->second;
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
            const auto found = active_.find(signal);
            if (found != active_.end() && found->second.erase(level) > 0 && found->second.empty()) {
                active_.erase(found);
            }
        }
    } else if (call.name == "CheckAOReport" && !call.args.empty()) {
        const auto& signalId = std::get<std::string>(call.args[0]);
        for (const auto& [key, ids] : signals_.aiSignals) {
            if (ids.first == signalId) reported_.insert(key);
        }
    }
    if (auto event = eventReader_.read(call)) events_.push_back(std::move(*event));
}

void AlarmTimeline::roundDone(int round, const Json::Value& jsonData,
                              std::optional<std::time_t> time, int millisecond)
{
    TimelineRound done;
    done.round = round;
    done.time = time;
    done.millisecond = millisecond;
    for (const std::string& key : signals_.evaluatedKeys()) {
        const Json::Value* reading =
            jsonData.isObject() ? jsonData.find(key.data(), key.data() + key.size()) : nullptr;
        if (reading != nullptr && reading->isNumeric()) {
            done.readings[key] = reading->asDouble();
        }
    }
    if (*raised_ != active_) raised_ = std::make_shared<RaisedLevels>(active_);
    done.raised = raised_;
    done.reported.swap(reported_);
    done.events.swap(events_);
    rounds_.push_back(std::move(done));
}

void AlarmTimeline::roundFailed(int round, std::optional<std::time_t> time, int millisecond)
{
    TimelineRound failed;
    failed.round = round;
    failed.time = time;
    failed.millisecond = millisecond;
    failed.completed = false;
    failed.raised = raised_;
    rounds_.push_back(std::move(failed));
}

bool AlarmTimeline::onTheClock() const
{
    for (const TimelineRound& round : rounds_) {
        if (!round.time) return false;
    }
    if (rounds_.size() < 2) return false;
    const TimelineRound& first = rounds_.front();
    const TimelineRound& last = rounds_.back();
    return *last.time > *first.time ||
           (*last.time == *first.time && last.millisecond > first.millisecond);
}

}  // namespace korvahost
