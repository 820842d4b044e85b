#pragma once
// The settings check that korva-host check prints, and that replay, test and --plot read
// settings through: reads a device's settings the way the plug-in's InitSetting will (same
// libraries, same conversions, same order) without loading them into a device, and says what
// the plug-in will do with them and what it will skip, misread or fail on.
//
// What a setting means is the plug-in's own rule in config/ (the level table, the text of a
// value, the C conversions, the file search and the readers), which check runs from its own
// copy; check adds only its judgement: severities, places and what to do.
// tests/settings_check_test.cpp holds each rule against what the loaded plug-in actually does
// with the same fixture.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <json/value.h>

#include "config/working_mode_setting.h"
#include "tools/korva-host/settings_check/check_finding.h"

namespace korvahost {

// One threshold level as working mode 5 will evaluate it.
struct LevelSetting {
    std::string level;  // "Up", "Up2", "Low", "Low2"
    bool upper = true;
    std::string alarmId;
    float threshold = 0;
    float recovery = 0;
    int alarmLevel = 0;
    std::string member;  // the "thresholdSetting" member that gave it
};

// What rounds will evaluate, as the settings say: the plot draws these.
struct EvaluatedSignals {
    int mode = kSignalMapMode;
    // Working mode 5: signal name to its levels, in the order upper, second upper, lower,
    // second lower (a level not loaded is missing).
    std::map<std::string, std::vector<LevelSetting>> thresholds;
    // Working mode 1: reading key to (signal id, signal name), and alarm key to its signal id.
    std::map<std::string, std::pair<std::string, std::string>> aiSignals;
    std::map<std::string, std::string> alarmSignals;
    // The signal-map file the search chooses, under the working folder ("ini/42.ini"); empty
    // when none is.
    std::string signalMapFile;
    // The keys "modbusSetting" reads into the JSON data; empty without usable registers.
    std::vector<std::string> registerKeys;
    // Those of them read as true or false: coils, discrete inputs and bits of a register.
    std::set<std::string> bitKeys;
    bool registersKnown = false;

    // The reading keys rounds look at, in order.
    std::vector<std::string> evaluatedKeys() const;
};

struct CheckContext {
    std::string settingsName;   // the settings file as named in places
    std::string workdir = ".";  // where the host runs: "./ini/" is searched under it
    std::uint32_t dataId = 0;
    std::string deviceType;
};

struct SettingsCheck {
    Findings findings;
    EvaluatedSignals signals;
};

SettingsCheck checkSettings(const Json::Value& settings, const CheckContext& context);

// The settings file read as the host reads it, then checkSettings. A file that is not JSON (or
// nested deeper than the JSON reader goes) is an error finding, each key given twice in one
// object a warning. Throws std::runtime_error when the file cannot be read at all.
SettingsCheck checkSettingsFile(const std::string& path, const CheckContext& context);

}  // namespace korvahost
