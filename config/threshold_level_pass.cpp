#include "config/threshold_level_pass.h"

#include "config/setting_text.h"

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

void LoadThresholdLevel(const Json::Value& member, const std::string& signalName,
                        const std::string& idText, const ThresholdLevel& level, ThresholdMap& map,
                        std::mutex& dataMutex)
{
    // All three must be given before any is read as text.
    for (const char* key : {level.valueKey, level.recoverKey, level.levelKey}) {
        if (member[key].isNull()) {
            return;
        }
    }
    const ThresholdLevelTexts texts{*PresentText(member[level.valueKey]),
                                    *PresentText(member[level.recoverKey]),
                                    *PresentText(member[level.levelKey])};
    if (texts.value.empty() || texts.recover.empty() || texts.alarmLevel.empty()) {
        return;
    }
    const ThresholdEntry entry = ThresholdLevelEntry(idText, level, texts);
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

    const Json::Value& thresholds = settings["thresholdSetting"];
    if (!thresholds.isObject()) {
        return;
    }
    for (const Json::Value& member : thresholds) {
        if (!member.isObject()) {
            continue;
        }
        std::string idText, signalName;
        if (!UsableText(member, "ID", idText) || !UsableText(member, "SignalName", signalName)) {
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
