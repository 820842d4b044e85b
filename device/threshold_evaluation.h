#pragma once
// Working mode 5: four threshold levels per signal, each with hysteresis.

#include <mutex>
#include <string>
#include <tuple>

#include <json/value.h>

#include "device/number_text.h"
#include "device/number_text_memo.h"
#include "device/reading_index.h"
#include "device/uni_data_device_decl.h"

namespace threshold_level {

// Walk the readings when the map names at least one in this many of them.
constexpr std::size_t kWalkShare = 8;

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

// "当前值30高于阈值:30": the message of a raised alarm, with the reading and the threshold
// (never the recovery value). A cleared level's message is empty.
inline void AppendAlarmMessage(std::string& message, bool upper, const std::string& readingText,
                               const std::string& thresholdText)
{
    message.append("当前值").append(readingText);
    message.append(upper ? "高于阈值:" : "低于阈值:").append(thresholdText);
}

}  // namespace threshold_level

template <typename DataT, typename ProtocolBase, int DataIdArg>
void UniDataDevice<DataT, ProtocolBase, DataIdArg>::EvaluateThresholdLevels()
{
    GenJsonData();  // takes dataMutex_ itself, so it runs before the lock below
    std::lock_guard<std::mutex> lock(dataMutex_);
    // Null data has no readings yet. Any other kind than an object was left by a holder of the
    // data's address; looking members up in it would throw into the host's polling thread.
    if (!jsonData_.isObject()) {
        return;
    }
    // Level maps that name a good share of the readings walk a list of them alongside their
    // own keys; a few signals among many readings are looked up one by one.
    const auto maps = ThresholdMapsInLevelOrder();
    std::size_t largestMap = 0;
    for (const ThresholdMap* map : maps) {
        largestMap = map->size() > largestMap ? map->size() : largestMap;
    }
    if (largestMap * threshold_level::kWalkShare >= jsonData_.size()) {
        readingIndex_.rebuild(jsonData_);
    } else {
        readingIndex_.clear();
    }

    for (int i = 0; i < kThresholdLevelCount; ++i) {
        CheckSignalThresholdMap(*maps[i], kThresholdLevels[i].upper);
    }
}

template <typename DataT, typename ProtocolBase, int DataIdArg>
void UniDataDevice<DataT, ProtocolBase, DataIdArg>::CheckSignalThresholdMap(ThresholdMap& map,
                                                                            bool upper)
{
    if (!jsonData_.isObject()) {
        return;
    }
    // Readings are found without creating members: a signal without a reading leaves no trace.
    const bool walk = readingIndex_.size() == jsonData_.size() && readingIndex_.size() > 0;
    ReadingIndex::Cursor cursor(readingIndex_);
    NumberTextMemo thresholdText;  // thresholds of neighbouring signals are often the same
    thresholdText.resize(1);
    std::string unlisted;
    std::string message;
    for (auto& [signalName, entry] : map) {
        float reading = 0.0f;
        const std::string* readingText = &unlisted;
        if (walk) {
            const ReadingIndex::Reading* listed = cursor.seek(signalName);
            if (listed == nullptr || !listed->numeric) {
                continue;  // no reading, or text, a boolean, an array or an object: state kept
            }
            reading = listed->value;
            readingText = &readingIndex_.text(cursor.position());
        } else {
            const Json::Value* member =
                jsonData_.find(signalName.data(), signalName.data() + signalName.size());
            if (member == nullptr || !member->isNumeric()) {
                continue;
            }
            reading = member->asFloat();
            unlisted = NumberText(reading);
        }
        const float threshold = std::get<kThreshold>(entry);
        bool& active = std::get<kActive>(entry);
        active = threshold_level::NextState(active, upper, reading, threshold,
                                            std::get<kRecoverValue>(entry));

        message.clear();  // its room is reused from entry to entry
        if (active) {
            threshold_level::AppendAlarmMessage(message, upper, *readingText,
                                                thresholdText.text(0, threshold));
        }
        // Every round, changed or not: the host keeps each level's current state.
        this->CheckThresholdBool(std::get<kAlarmLevel>(entry), signalName,
                                 std::get<kAlarmId>(entry), *readingText, message, active, 1);
    }
}
