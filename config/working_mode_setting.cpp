#include "config/working_mode_setting.h"

#include <cstdlib>

std::optional<int> WorkingModeSetting(const Json::Value& settings)
{
    const Json::Value& appSetting = settings["appSetting"];
    if (!appSetting.isObject()) {
        return std::nullopt;
    }
    const Json::Value& mode = appSetting["b_mode"];
    if (mode.isNull()) {
        return std::nullopt;
    }
    return std::atoi(mode.asString().c_str());
}
