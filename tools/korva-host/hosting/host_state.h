#pragma once
// Host-side state that a script or a settings file sets: what the unit's host would hold for a
// device (data id, alarm levels, analog-report settings, ...) and the results its own
// operations give.

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include <json/value.h>

#include "host/smd_vdevice.h"

namespace korvahost {

// A host state value of the wrong kind; the message names the key.
class HostStateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Applies the members of a "host" step: "dataId", "deviceType", "alarmLevels",
// "alarmValues", "batchResult", "ruleValues", "aoSettings", "lastDataTime", "hostResult".
// Maps are replaced as a whole. Everything is checked before anything is set.
void applyHostState(SMDVDevice& device, const Json::Value& state);

// {signal id: {the eight BAOSetting fields by name}}; fields left out keep their defaults.
std::map<std::string, SMDVDevice::BAOSetting> readAoSettings(const Json::Value& settings);

// The same form, as compact JSON text.
std::string aoSettingsText(const std::map<std::string, SMDVDevice::BAOSetting>& settings);

}  // namespace korvahost
