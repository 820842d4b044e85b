#pragma once
// The working mode given in the device's settings.

#include <optional>

#include <json/value.h>

// atoi of the text of "appSetting"/"b_mode" (a number or boolean in its JSON text form), or
// nothing when "appSetting" is not an object or "b_mode" is absent or null. A settings value
// that is neither null nor an object makes the JSON library throw, left to the caller.
std::optional<int> WorkingModeSetting(const Json::Value& settings);
