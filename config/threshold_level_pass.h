#pragma once
// Working mode 5 at setting time: the four threshold level maps from "thresholdSetting".

#include <array>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <json/value.h>

#include "config/setting_number.h"
#include "config/threshold_entry.h"
#include "config/threshold_levels.h"

struct ThresholdLevelMaps {
    // One map per row of kThresholdLevels, in its order: up, up2, low, low2.
    std::array<ThresholdMap*, kThresholdLevelCount> levels;
    std::mutex& dataMutex;
};

// Empties the four maps, then loads every member with a non-empty "ID" and "SignalName",
// level by level, keyed by "SignalName". Every entry starts inactive. Logs nothing. A key
// holding an array or object makes the JSON library throw, left to the caller; entries
// stored before stay.
void RunThresholdLevelPass(const Json::Value& settings, const ThresholdLevelMaps& maps);

// Stores one level of one member (inserting or replacing the entry of signalName). Does nothing
// when any of the level's three keys is missing, null or empty text. Takes dataMutex for the
// store.
void LoadThresholdLevel(const Json::Value& member, const std::string& signalName,
                        const std::string& idText, const ThresholdLevel& level, ThresholdMap& map,
                        std::mutex& dataMutex);

// The texts of a level's value, recover and alarm-level keys.
struct ThresholdLevelTexts {
    std::string value;
    std::string recover;
    std::string alarmLevel;
};

// Where reading a level's texts stopped, for a reader that wants to explain it.
struct ThresholdLevelTextReading {
    enum class Stop {
        NotGiven,    // none of the three keys given: the member has no such level
        Missing,     // some of the keys missing or null: the level is skipped
        NoTextForm,  // key holds an array or object: reading its text throws
        Empty,       // key is empty text: the level is skipped
        Texts,       // all three texts, the level is loaded
    };
    Stop stop = Stop::NotGiven;
    std::vector<const char*> missing;  // Missing: the keys not given, in the level's order
    const char* key = nullptr;         // NoTextForm, Empty: the first such key
};

// The three texts of a level as the level pass reads them, or nothing where it skips the level.
// All three must be given before any is read as text; a key holding an array or object makes
// the JSON library throw, left to the caller (reading, if given, names the key first).
std::optional<ThresholdLevelTexts> ThresholdLevelTextsOf(
    const Json::Value& member, const ThresholdLevel& level,
    ThresholdLevelTextReading* reading = nullptr);

// What the conversions made of each text, for a reader that wants to explain them.
struct ThresholdLevelReadings {
    NumberReading value;
    NumberReading recover;
    NumberReading alarmLevel;
};

// The entry a loaded level gets: alarm id idText + the level's code, threshold and recovery
// value by atof narrowed to float, inactive, alarm level by atoi.
ThresholdEntry ThresholdLevelEntry(const std::string& idText, const ThresholdLevel& level,
                                   const ThresholdLevelTexts& texts,
                                   ThresholdLevelReadings* readings = nullptr);
