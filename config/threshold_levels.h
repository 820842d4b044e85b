#pragma once
// The four threshold levels of a "thresholdSetting" member: their keys, the code appended to
// the member's "ID" for the level's alarm id, and the way rounds compare a reading with them.
// The keys are constants of config/settings_keys.h, the list of every settings key.

#include "config/settings_keys.h"

// Upper levels raise at or above the threshold and clear at or below the recovery value; lower
// levels the other way round.
struct ThresholdLevel {
    const char* name;  // "Up", "Up2", "Low", "Low2": the keys' common stem
    const char* valueKey;
    const char* recoverKey;
    const char* levelKey;
    const char* code;
    bool upper;
};

// In the order the level pass loads them and rounds evaluate them. Internal linkage on purpose:
// every program that compiles this has its own copy, so no definition of it can take the place
// of the plug-in's when the plug-in is loaded into a program that exports its symbols.
constexpr ThresholdLevel kThresholdLevels[] = {
    {"Up", settings_key::kUpValue, settings_key::kUpReconverValue, settings_key::kUpAlarmLevel,
     "001", true},
    {"Up2", settings_key::kUp2Value, settings_key::kUp2ReconverValue, settings_key::kUp2AlarmLevel,
     "002", true},
    {"Low", settings_key::kLowValue, settings_key::kLowReconverValue, settings_key::kLowAlarmLevel,
     "003", false},
    {"Low2", settings_key::kLow2Value, settings_key::kLow2ReconverValue,
     settings_key::kLow2AlarmLevel, "004", false},
};

constexpr int kThresholdLevelCount = sizeof kThresholdLevels / sizeof kThresholdLevels[0];
