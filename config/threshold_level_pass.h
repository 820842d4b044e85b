#pragma once
// Working mode 5 at setting time: the four threshold level maps from "thresholdSetting".

#include <mutex>
#include <string>

#include <json/value.h>

#include "config/threshold_entry.h"

struct ThresholdLevelMaps {
    ThresholdMap& up;    // "Up..." keys, level code "001"
    ThresholdMap& up2;   // "Up2..." keys, "002"
    ThresholdMap& low;   // "Low..." keys, "003"
    ThresholdMap& low2;  // "Low2..." keys, "004"
    std::mutex& dataMutex;
};

// Empties the four maps, then loads every member with a non-empty "ID" and "SignalName",
// level by level, keyed by "SignalName". Every entry starts inactive. Logs nothing. A key
// holding an array or object makes the JSON library throw, left to the caller; entries
// stored before stay.
void RunThresholdLevelPass(const Json::Value& settings, const ThresholdLevelMaps& maps);

// Stores one level of one member (inserting or replacing the entry of signalName): alarm id
// idText + levelCode, threshold and recovery value by atof, alarm level by atoi, inactive.
// Does nothing when any of the three keys is missing, null or empty text. Takes dataMutex
// for the store.
void LoadThresholdLevel(const Json::Value& member, const std::string& signalName,
                        const std::string& idText, const char* valueKey, const char* recoverKey,
                        const char* levelKey, const char* levelCode, ThresholdMap& map,
                        std::mutex& dataMutex);
