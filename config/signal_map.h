#pragma once
// The AI and ALARM maps read from a device's signal-map file.

#include <map>
#include <string>
#include <utility>

// Reading key (in the JSON data) to (signal id, signal name).
using AiSignalMap = std::map<std::string, std::pair<std::string, std::string>>;

// Alarm key to alarm signal id.
using AlarmSignalIdMap = std::map<std::string, std::string>;
