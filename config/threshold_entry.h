#pragma once
// One threshold level of one signal, as loaded from "thresholdSetting" and updated every round.

#include <map>
#include <string>
#include <tuple>

// Elements, in order: alarm id, threshold, recovery value, active (alarm raised), alarm level.
using ThresholdEntry = std::tuple<std::string, float, float, bool, int>;

enum ThresholdField {
    kAlarmId = 0,
    kThreshold = 1,
    kRecoverValue = 2,
    kActive = 3,
    kAlarmLevel = 4
};

// Signal name ("SignalName", also the reading's key in the JSON data) to its entry.
using ThresholdMap = std::map<std::string, ThresholdEntry>;
