#include "config/threshold_level_pass.h"

#include "config/setting_text.h"
#include "config/settings_keys.h"

namespace {

// Rebuilds the map in key order, so that its nodes are allocated one after the other. Round
// completion walks all four maps every round; loaded member by member they are interleaved
// with each other and with what reading the settings left behind, and the walk then spends
// most of its time waiting for memory.
void Compact(ThresholdMap& map, std::mutex& dataMutex)
{
    std::lock_guard<std::mutex> lock(dataMutex);  // rounds update the alarm states meanwhile
    ThresholdMap compact(map.begin(), map.end());
    map.swap(compact);
}

// A text that is present and not empty.
bool UsableText(const Json::Value& member, const char* key, std::string& text)
{
    const std::optional<std::string> given = PresentText(member[key]);
    if (!given || given->empty()) {
        return false;
    }
    text = *given;
    return true;
}

}  // namespace

ThresholdEntry ThresholdLevelEntry(const std::string& idText, const ThresholdLevel& level,
                                   const ThresholdLevelTexts& texts,
                                   ThresholdLevelReadings* readings)
{
    return ThresholdEntry(
        idText + level.code, SettingFloat(texts.value, readings ? &readings->value : nullptr),
        SettingFloat(texts.recover, readings ? &readings->recover : nullptr), false,
        SettingInt(texts.alarmLevel, readings ? &readings->alarmLevel : nullptr));
}

std::optional<ThresholdLevelTexts> ThresholdLevelTextsOf(const Json::Value& member,
                                                         const ThresholdLevel& level,
                                                         ThresholdLevelTextReading* reading)
{
    using Stop = ThresholdLevelTextReading::Stop;
    const char* const keys[] = {level.valueKey, level.recoverKey, level.levelKey};
    // All three must be given before any is read as text.
    int given = 0;
    for (const char* key : keys) {
        if (!member[key].isNull()) {
            ++given;
        } else if (reading != nullptr) {
            reading->missing.push_back(key);
        }
    }
    if (given < 3) {
        if (reading != nullptr) reading->stop = given == 0 ? Stop::NotGiven : Stop::Missing;
        return std::nullopt;
    }
    std::string texts[3];
    for (int i = 0; i < 3; ++i) {
        const Json::Value& value = member[keys[i]];
        if (reading != nullptr && HasNoTextForm(value)) {
            reading->stop = Stop::NoTextForm;
            reading->key = keys[i];
        }
        texts[i] = *PresentText(value);  // throws for an array or object
    }
    for (int i = 0; i < 3; ++i) {
        if (texts[i].empty()) {
            if (reading != nullptr) {
                reading->stop = Stop::Empty;
                reading->key = keys[i];
            }
            return std::nullopt;
        }
    }
    if (reading != nullptr) reading->stop = Stop::Texts;
    return ThresholdLevelTexts{texts[0], texts[1], texts[2]};
}

void LoadThresholdLevel(const Json::Value& member, const std::string& signalName,
                        const std::string& idText, const ThresholdLevel& level, ThresholdMap& map,
                        std::mutex& dataMutex)
{
    const std::optional<ThresholdLevelTexts> texts = ThresholdLevelTextsOf(member, level);
    if (!texts) {
        return;
    }
    const ThresholdEntry entry = ThresholdLevelEntry(idText, level, *texts);
    std::lock_guard<std::mutex> lock(dataMutex);
    map[signalName] = entry;
}

void RunThresholdLevelPass(const Json::Value& settings, const ThresholdLevelMaps& maps)
{
    {
        std::lock_guard<std::mutex> lock(maps.dataMutex);
        for (ThresholdMap* map : maps.levels) {
            map->clear();
        }
    }

    const Json::Value& thresholds = settings[settings_key::kThresholdSetting];
    if (!thresholds.isObject()) {
        return;
    }
    for (const Json::Value& member : thresholds) {
        if (!member.isObject()) {
            continue;
        }
        std::string idText, signalName;
        if (!UsableText(member, settings_key::kId, idText) ||
            !UsableText(member, settings_key::kSignalName, signalName)) {
            continue;
        }
        for (int i = 0; i < kThresholdLevelCount; ++i) {
            LoadThresholdLevel(member, signalName, idText, kThresholdLevels[i], *maps.levels[i],
                               maps.dataMutex);
        }
    }
    for (ThresholdMap* map : maps.levels) {
        Compact(*map, maps.dataMutex);
    }
}
