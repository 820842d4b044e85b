#include "tools/korva-host/hosting/host_state.h"

#include <cstdint>
#include <ctime>
#include <limits>

#include <boost/date_time/posix_time/posix_time.hpp>

#include "config/settings_keys.h"
#include "host/standin/host_observer.h"
#include "tools/korva-host/hosting/host_clock.h"
#include "tools/korva-host/text/json_text.h"

namespace korvahost {

namespace {

using Setting = SMDVDevice::BAOSetting;

// The eight fields of an analog-report setting, by the names scripts and output use.
struct FlagField {
    const char* name;
    bool Setting::*member;
};
struct NumberField {
    const char* name;
    float Setting::*member;
};
const FlagField kFlagFields[] = {{settings_key::kAbsEnabled, &Setting::absEnabled},
                                 {settings_key::kPctEnabled, &Setting::pctEnabled},
                                 {settings_key::kPeriodEnabled, &Setting::periodEnabled}};
const NumberField kNumberFields[] = {{settings_key::kAbsDeadband, &Setting::absDeadband},
                                     {settings_key::kPctDeadband, &Setting::pctDeadband},
                                     {settings_key::kPeriodMinutes, &Setting::periodMinutes},
                                     {settings_key::kLastValue, &Setting::lastValue}};

[[noreturn]] void refuse(const std::string& key, const std::string& what)
{
    throw HostStateError("\"" + key + "\" " + what);
}

Setting readAoSetting(const std::string& id, const Json::Value& fields)
{
    if (!fields.isObject()) {
        refuse(settings_key::kAoSettings, "entry " + id + " is not an object");
    }
    Setting setting;
    for (const auto& name : fields.getMemberNames()) {
        const Json::Value& value = fields[name];
        bool known = false;
        for (const auto& field : kFlagFields) {
            if (name == field.name) {
                if (!value.isBool()) {
                    refuse(settings_key::kAoSettings,
                           "entry " + id + ": " + name + " is not true or false");
                }
                setting.*field.member = value.asBool();
                known = true;
            }
        }
        for (const auto& field : kNumberFields) {
            if (name == field.name) {
                if (!value.isNumeric()) {
                    refuse(settings_key::kAoSettings,
                           "entry " + id + ": " + name + " is not a number");
                }
                setting.*field.member = value.asFloat();
                known = true;
            }
        }
        if (name == settings_key::kLastReportTime) {
            if (!value.isUInt()) {
                refuse(settings_key::kAoSettings,
                       "entry " + id + ": " + name + " is not an unsigned integer");
            }
            // The plug-in compares it with the clock: one a 32-bit time_t cannot reach would
            // hold the period back for ever.
            if (static_cast<std::uint64_t>(value.asUInt()) >
                static_cast<std::uint64_t>(std::numeric_limits<std::time_t>::max())) {
                refuse(settings_key::kAoSettings,
                       "entry " + id + ": " + name + " " + std::to_string(value.asUInt()) +
                           " is later than this system's clock can count");
            }
            setting.lastReportTime = value.asUInt();
            known = true;
        }
        if (!known) {
            refuse(settings_key::kAoSettings, "entry " + id + " has an unknown field " + name);
        }
    }
    return setting;
}

template <typename T, typename Check, typename Get>
std::map<std::string, T> readMap(const Json::Value& value, const std::string& key, Check check,
                                 Get get, const std::string& kind)
{
    if (!value.isObject()) {
        refuse(key, "is not an object");
    }
    std::map<std::string, T> result;
    for (const auto& name : value.getMemberNames()) {
        if (!check(value[name])) {
            refuse(key, "entry " + name + " is not " + kind);
        }
        result[name] = get(value[name]);
    }
    return result;
}

boost::posix_time::ptime readLocalTime(const Json::Value& value)
{
    // The form and the range as the clock reads them: on a 32-bit time_t (the unit's) a time
    // past 2038-01-19 03:14:07 UTC is one the clock never shows, so the data would never age.
    const std::string text = value.isString() ? value.asString() : "";
    try {
        countedLocalTime(text);
    } catch (const std::invalid_argument& e) {
        refuse("lastDataTime", e.what());
    }
    return boost::posix_time::time_from_string(text);
}

// Everything a "host" step sets, read and checked before any of it is applied.
struct HostState {
    std::optional<std::uint32_t> dataId;
    std::optional<std::string> deviceType;
    std::optional<std::map<std::string, int>> alarmLevels;
    std::optional<std::map<std::string, float>> alarmValues;
    std::optional<bool> batchResult;
    std::optional<unsigned> ruleValues;
    std::optional<std::map<std::string, Setting>> aoSettings;
    std::optional<boost::posix_time::ptime> lastDataTime;
    std::optional<int> hostResult;
};

HostState readHostState(const Json::Value& state)
{
    if (!state.isObject()) {
        throw HostStateError("the host state is not an object");
    }
    HostState read;
    for (const auto& key : state.getMemberNames()) {
        const Json::Value& value = state[key];
        if (key == "dataId") {
            if (!value.isUInt()) refuse(key, "is not an unsigned integer");
            read.dataId = value.asUInt();
        } else if (key == "deviceType") {
            if (!value.isString()) refuse(key, "is not a text");
            read.deviceType = value.asString();
        } else if (key == "alarmLevels") {
            read.alarmLevels = readMap<int>(
                value, key, [](const Json::Value& v) { return v.isInt(); },
                [](const Json::Value& v) { return v.asInt(); }, "an integer");
        } else if (key == "alarmValues") {
            read.alarmValues = readMap<float>(
                value, key, [](const Json::Value& v) { return v.isNumeric(); },
                [](const Json::Value& v) { return v.asFloat(); }, "a number");
        } else if (key == "batchResult") {
            if (!value.isBool()) refuse(key, "is not true or false");
            read.batchResult = value.asBool();
        } else if (key == "ruleValues") {
            if (!value.isUInt() || value.asUInt() > 100000) refuse(key, "is not a count");
            read.ruleValues = value.asUInt();
        } else if (key == "aoSettings") {
            read.aoSettings = readAoSettings(value);
        } else if (key == "lastDataTime") {
            read.lastDataTime = readLocalTime(value);
        } else if (key == "hostResult") {
            if (!value.isInt()) refuse(key, "is not an integer");
            read.hostResult = value.asInt();
        } else {
            refuse(key, "is not host state this host knows");
        }
    }
    return read;
}

}  // namespace

void applyHostState(SMDVDevice& device, const Json::Value& state)
{
    const HostState read = readHostState(state);
    if (read.dataId) device.dataId_ = *read.dataId;
    if (read.deviceType) device.deviceType_ = *read.deviceType;
    if (read.alarmLevels) device.alarmLevels_ = *read.alarmLevels;
    if (read.alarmValues) device.alarmValues_ = *read.alarmValues;
    if (read.batchResult) standin::hostResults().batchCheck = *read.batchResult;
    if (read.ruleValues) {
        device.ruleValues_.assign(*read.ruleValues, rule_value{});
        for (unsigned i = 0; i < *read.ruleValues; ++i) {
            device.ruleValues_[i].id = "rule" + std::to_string(i + 1);
        }
    }
    if (read.aoSettings) device.aoSettings_ = *read.aoSettings;
    if (read.lastDataTime) device.lastDataTime_ = *read.lastDataTime;
    if (read.hostResult) standin::hostResults().deviceIoControl = *read.hostResult;
}

std::map<std::string, Setting> readAoSettings(const Json::Value& settings)
{
    if (!settings.isObject()) {
        refuse(settings_key::kAoSettings, "is not an object");
    }
    std::map<std::string, Setting> result;
    for (const auto& id : settings.getMemberNames()) {
        result[id] = readAoSetting(id, settings[id]);
    }
    return result;
}

std::string aoSettingsText(const std::map<std::string, Setting>& settings)
{
    const auto flag = [](const char* name, bool value) {
        return jsonString(name) + ":" + (value ? "true" : "false");
    };
    const auto number = [](const char* name, const std::string& value) {
        return jsonString(name) + ":" + value;
    };
    std::string text = "{";
    for (const auto& [id, setting] : settings) {
        text += (text.size() > 1 ? "," : "") + jsonString(id) + ":{";
        text += flag(settings_key::kAbsEnabled, setting.absEnabled);
        text += "," + number(settings_key::kAbsDeadband, jsonFloat(setting.absDeadband));
        text += "," + flag(settings_key::kPctEnabled, setting.pctEnabled);
        text += "," + number(settings_key::kPctDeadband, jsonFloat(setting.pctDeadband));
        text += "," + flag(settings_key::kPeriodEnabled, setting.periodEnabled);
        text += "," + number(settings_key::kPeriodMinutes, jsonFloat(setting.periodMinutes));
        text += "," + number(settings_key::kLastReportTime, std::to_string(setting.lastReportTime));
        text += "," + number(settings_key::kLastValue, jsonFloat(setting.lastValue)) + "}";
    }
    return text + "}";
}

}  // namespace korvahost
