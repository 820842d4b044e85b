// Members no reader reads, at the top level, in "appSetting" and in each member of
// "thresholdSetting": the plug-in passes over them without a word, so a misspelt key reads as a
// setting that is not there. The known keys are config/settings_keys.h. Inside "modbusSetting"
// and "aoSettings" korva-host refuses an unknown member itself (modbus_settings_check.cpp,
// ao_settings_check.cpp).

#include <initializer_list>

#include "config/settings_keys.h"
#include "tools/korva-host/settings_check/nearest_key.h"
#include "tools/korva-host/settings_check/settings_check_parts.h"

namespace korvahost::check {

namespace {

void checkMembers(const Json::Value& object, std::initializer_list<const char*> parent,
                  const std::string& place, const char* reader, Checker& checker)
{
    if (!object.isObject()) return;
    const std::set<std::string> known = SettingKeysUnder(parent);
    for (const std::string& name : object.getMemberNames()) {
        if (known.count(name) == 0) {
            checker.warn(place, "\"" + name + "\": not a key " + reader + " reads" +
                                    didYouMean(name, known));
        }
    }
}

}  // namespace

void checkUnknownKeys(const Json::Value& settings, Checker& checker)
{
    if (!settings.isObject()) return;
    checkMembers(settings, {}, checker.inSettings(""), "the plug-in or korva-host", checker);
    checkMembers(settings[settings_key::kAppSetting], {settings_key::kAppSetting},
                 checker.inSettings(settings_key::kAppSetting), "the plug-in", checker);
    const Json::Value& thresholds = settings[settings_key::kThresholdSetting];
    if (!thresholds.isObject()) return;
    for (auto it = thresholds.begin(); it != thresholds.end(); ++it) {
        checkMembers(*it, {settings_key::kThresholdSetting, settings_key::kAnyName},
                     checker.inSettings(settings_key::kThresholdSetting, it.name()), "the plug-in",
                     checker);
    }
}

}  // namespace korvahost::check
