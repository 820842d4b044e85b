#include "config/threshold_level_pass.h"

#include <cstdlib>

namespace {

// The text of a key, or nothing when the key is missing or null.
bool KeyText(const Json::Value& member, const char* key, std::string& text)
{
    const Json::Value& value = member[key];
    if (value.isNull()) {
        return false;
    }
    text = value.asString();
    return true;
}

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

}  // namespace

void LoadThresholdLevel(const Json::Value& member, const std::string& signalName,
                        const std::string& idText, const char* valueKey, const char* recoverKey,
                        const char* levelKey, const char* levelCode, ThresholdMap& map,
                        std::mutex& dataMutex)
{
    // All three must be given before any is read as text.
    for (const char* key : {valueKey, recoverKey, levelKey}) {
        if (member[key].isNull()) {
            return;
        }
    }
    const std::string valueText = member[valueKey].asString();
    const std::string recoverText = member[recoverKey].asString();
    const std::string levelText = member[levelKey].asString();
    if (valueText.empty() || recoverText.empty() || levelText.empty()) {
        return;
    }

    const ThresholdEntry entry(idText + levelCode, static_cast<float>(std::atof(valueText.c_str())),
                               static_cast<float>(std::atof(recoverText.c_str())), false,
                               std::atoi(levelText.c_str()));
    std::lock_guard<std::mutex> lock(dataMutex);
    map[signalName] = entry;
}

void RunThresholdLevelPass(const Json::Value& settings, const ThresholdLevelMaps& maps)
{
    {
        std::lock_guard<std::mutex> lock(maps.dataMutex);
        maps.up.clear();
        maps.up2.clear();
        maps.low.clear();
        maps.low2.clear();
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
        if (!KeyText(member, "ID", idText) || idText.empty() ||
            !KeyText(member, "SignalName", signalName) || signalName.empty()) {
            continue;
        }
        LoadThresholdLevel(member, signalName, idText, "UpValue", "UpReconverValue", "UpAlarmLevel",
                           "001", maps.up, maps.dataMutex);
        LoadThresholdLevel(member, signalName, idText, "Up2Value", "Up2ReconverValue",
                           "Up2AlarmLevel", "002", maps.up2, maps.dataMutex);
        LoadThresholdLevel(member, signalName, idText, "LowValue", "LowReconverValue",
                           "LowAlarmLevel", "003", maps.low, maps.dataMutex);
        LoadThresholdLevel(member, signalName, idText, "Low2Value", "Low2ReconverValue",
                           "Low2AlarmLevel", "004", maps.low2, maps.dataMutex);
    }
    for (ThresholdMap* map : {&maps.up, &maps.up2, &maps.low, &maps.low2}) {
        Compact(*map, maps.dataMutex);
    }
}
