#include "config/working_mode_setting.h"

#include "config/setting_text.h"

std::optional<int> WorkingModeSetting(const Json::Value& settings, WorkingModeReading* reading)
{
    WorkingModeReading unobserved;
    WorkingModeReading& seen = reading ? *reading : unobserved;
    const Json::Value& appSetting = settings["appSetting"];
    if (!appSetting.isObject()) {
        seen.stop = appSetting.isNull() ? WorkingModeReading::Stop::NoAppSetting
                                        : WorkingModeReading::Stop::AppSettingNotObject;
        return std::nullopt;
    }
    const std::optional<std::string> text = PresentText(appSetting["b_mode"]);
    if (!text) {
        seen.stop = WorkingModeReading::Stop::NoMode;
        return std::nullopt;
    }
    seen.stop = WorkingModeReading::Stop::Mode;
    seen.text = *text;
    return SettingInt(*text, reading ? &seen.number : nullptr);
}
