#pragma once
// The four threshold levels of a "thresholdSetting" member: their keys, the code appended to
// the member's "ID" for the level's alarm id, and the way rounds compare a reading with them.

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
    {"Up", "UpValue", "UpReconverValue", "UpAlarmLevel", "001", true},
    {"Up2", "Up2Value", "Up2ReconverValue", "Up2AlarmLevel", "002", true},
    {"Low", "LowValue", "LowReconverValue", "LowAlarmLevel", "003", false},
    {"Low2", "Low2Value", "Low2ReconverValue", "Low2AlarmLevel", "004", false},
};

constexpr int kThresholdLevelCount = sizeof kThresholdLevels / sizeof kThresholdLevels[0];
