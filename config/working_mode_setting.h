#pragma once
// The working mode given in the device's settings.

#include <optional>
#include <string>

#include <json/value.h>

#include "config/setting_number.h"

// The working modes that mean something to the plug-in; any other number loads and evaluates
// no alarm at all.
enum WorkingMode : int {
    // The signal-map file from ./ini/; each round hands every AI reading to the host's
    // threshold check and analog reports. A new device is in this mode.
    kSignalMapMode = 1,
    // An identity pass over "thresholdSetting" at setting time only.
    kIdentityPassMode = 3,
    // Four threshold levels per signal from "thresholdSetting", evaluated every round.
    kThresholdLevelMode = 5,
};

// Where the reading of the working mode stopped, for a reader that wants to explain it.
struct WorkingModeReading {
    enum class Stop {
        NoAppSetting,         // "appSetting" absent or null: the mode is kept
        AppSettingNotObject,  // "appSetting" of another kind: ignored, the mode is kept
        NoMode,               // "b_mode" absent or null: the mode is kept
        Mode,                 // "b_mode" given: its text, and what atoi made of it
    };
    Stop stop = Stop::NoAppSetting;
    std::string text;
    NumberReading number;
};

// atoi of the text of "appSetting"/"b_mode" (a number or boolean in its JSON text form), or
// nothing when "appSetting" is not an object or "b_mode" is absent or null. A settings value
// that is neither null nor an object, or a "b_mode" that is an array or object, makes the JSON
// library throw, left to the caller.
std::optional<int> WorkingModeSetting(const Json::Value& settings,
                                      WorkingModeReading* reading = nullptr);
