#pragma once
// A device's settings file, read the one way every command reads it (run, replay, check, test
// and the demo), and the parts of it that the unit's host keeps for the device itself.

#include <optional>
#include <string>

#include <json/value.h>

#include "host/sp_modbus.h"

namespace korvahost {

struct SettingsFile {
    std::string text;  // as read, for what looks at the text itself (keys given twice)
    bool parsed = false;
    Json::Value settings;  // when parsed
    std::string problem;   // when not: why it is not JSON, on one line
};

// Throws std::runtime_error naming the file when it cannot be read, is no regular file or is
// larger than kMaxSettingsFileBytes. A file with a NUL byte, or with text after the settings
// object, is not parsed, and the problem names the place.
SettingsFile loadSettingsFile(const std::string& path);

// The settings file as JSON; throws std::runtime_error naming it when it cannot be read or is
// not JSON.
Json::Value readSettingsFile(const std::string& path);

// The host-side parts of the settings that the unit's host keeps for a device ("aoSettings"),
// and the data id the host gives it (--data-id, a site's "dataId"), if any.
void applyHostSettings(SPModbus& device, const Json::Value& settings,
                       std::optional<unsigned> dataId);

}  // namespace korvahost
