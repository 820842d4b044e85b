#pragma once
// Working mode 5: four threshold levels per signal, each with hysteresis.

#include <mutex>
#include <string>
#include <tuple>

#include <json/value.h>

#include "device/number_text.h"
#include "device/uni_data_device_decl.h"

namespace threshold_level {

// The level's alarm state after one reading. A raised alarm only clears at the recovery value
// and a cleared one is only raised at the threshold, so a reading between the two keeps the
// state; only one of the two tests runs, so an alarm cleared now is not raised again at once.
// A not-a-number reading passes neither test and keeps the state.
inline bool NextState(bool active, bool upper, float reading, float threshold, float recoverValue)
{
    if (!active) {
        return upper ? reading >= threshold : reading <= threshold;
    }
    const bool recovered = upper ? reading <= recoverValue : reading >= recoverValue;
    return !recovered;
}

// "当前值30高于阈值:30": the reading and the threshold (never the recovery value), while the
// alarm is raised; empty otherwise.
inline std::string AlarmMessage(bool active, bool upper, const std::string& readingText,
                                float threshold)
{
    if (!active) {
        return std::string();
    }
    return "当前值" + readingText + (upper ? "高于阈值:" : "低于阈值:") + NumberText(threshold);
}

}  // namespace threshold_level

template <typename DataT, typename ProtocolBase, int DataIdArg>
void UniDataDevice<DataT, ProtocolBase, DataIdArg>::EvaluateThresholdLevels()
{
    GenJsonData();  // takes dataMutex_ itself, so it runs before the lock below
    std::lock_guard<std::mutex> lock(dataMutex_);
    CheckSignalThresholdMap(upThresholdMap_, true);
    CheckSignalThresholdMap(up2ThresholdMap_, true);
    CheckSignalThresholdMap(lowThresholdMap_, false);
    CheckSignalThresholdMap(low2ThresholdMap_, false);
}

template <typename DataT, typename ProtocolBase, int DataIdArg>
void UniDataDevice<DataT, ProtocolBase, DataIdArg>::CheckSignalThresholdMap(ThresholdMap& map,
                                                                            bool upper)
{
    // Null data has no readings yet. Any other kind than an object was left by a holder of the
    // data's address; looking members up in it would throw into the host's polling thread.
    if (!jsonData_.isObject()) {
        return;
    }
    for (auto& [signalName, entry] : map) {
        // Looked up without creating: a signal without a reading leaves no trace in the data.
        const Json::Value* member =
            jsonData_.find(signalName.data(), signalName.data() + signalName.size());
        if (member == nullptr || !member->isNumeric()) {
            continue;  // no reading, or text, a boolean, an array or an object: state kept
        }
        const float reading = member->asFloat();
        const float threshold = std::get<kThreshold>(entry);
        bool& active = std::get<kActive>(entry);
        active = threshold_level::NextState(active, upper, reading, threshold,
                                            std::get<kRecoverValue>(entry));

        const std::string readingText = NumberText(reading);
        // Every round, changed or not: the host keeps each level's current state.
        this->CheckThresholdBool(
            std::get<kAlarmLevel>(entry), signalName, std::get<kAlarmId>(entry), readingText,
            threshold_level::AlarmMessage(active, upper, readingText, threshold), active, 1);
    }
}
