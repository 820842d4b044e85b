#include "config/working_mode_setting.h"

#include "config/setting_text.h"
#include "config/settings_keys.h"

namespace {

// Sets the stop alone; text and number keep whatever the caller's reading held before.
void Stopped(WorkingModeReading* reading, WorkingModeReading::Stop stop)
{
    if (reading != nullptr) {
        reading->stop = stop;
    }
}

}  // namespace

std::optional<int> WorkingModeSetting(const Json::Value& settings, WorkingModeReading* reading)
{
    using Stop = WorkingModeReading::Stop;
    const Json::Value& appSetting = settings[settings_key::kAppSetting];
    if (!appSetting.isObject()) {
        Stopped(reading, appSetting.isNull() ? Stop::NoAppSetting : Stop::AppSettingNotObject);
        return std::nullopt;
    }
    const std::optional<std::string> text = PresentText(appSetting[settings_key::kBMode]);
    if (!text) {
        Stopped(reading, Stop::NoMode);
        return std::nullopt;
    }
    if (reading == nullptr) {
        return SettingInt(*text);
    }
    reading->stop = Stop::Mode;
    reading->text = *text;
    return SettingInt(*text, &reading->number);
}
