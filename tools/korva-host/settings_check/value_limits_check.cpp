// Numbers that must fit what reads them. A register's "scale" and "offset" make korva-host's
// reading (raw value × scale + offset), which the plug-in takes as a single-precision float:
// a reading past the float range is a failed read. The host-side "aoSettings" are the floats of
// the analog-report settings: a value past the float range is stored as an infinity, and a
// negative absolute deadband or period makes its criterion fire on every reading.

#include <cmath>
#include <optional>
#include <string>

#include <json/value.h>

#include "config/settings_keys.h"
#include "host/standin/host_call.h"
#include "modbus/entry_layout.h"
#include "modbus/modbus_settings.h"
#include "tools/korva-host/settings/device_modbus_settings.h"
#include "tools/korva-host/settings_check/settings_check_parts.h"

namespace korvahost::check {

namespace {

// Whether a number from the settings becomes a finite single-precision float.
bool fitsFloat(double value)
{
    return std::isfinite(value) && std::isfinite(static_cast<float>(value));
}

std::string numberText(double value)
{
    return std::isfinite(value) ? standin::shortestDoubleText(value) : (value > 0 ? "inf" : "-inf");
}

void checkRegisterNumbers(const modbus::ModbusSettings& modbus, Checker& checker)
{
    const char* const failed =
        "korva-host takes each such reading as a failed read of this "
        "register: that round is not completed and the key is left out "
        "of the JSON data";
    for (std::size_t i = 0; i < modbus.registers.size(); ++i) {
        const modbus::RegisterEntry& entry = modbus.registers[i];
        const std::string where =
            SettingPathText({settings_key::kModbusSetting, settings_key::kRegisters}) + "[" +
            std::to_string(i) + "] (\"" + entry.key + "\")";
        bool fits = true;
        if (!fitsFloat(entry.offset)) {
            fits = false;
            checker.error(
                checker.inSettings(where + "." + settings_key::kOffset),
                numberText(entry.offset) +
                    " is beyond a single-precision float, and so is every reading: " + failed);
        }
        if (!fitsFloat(entry.scale)) {
            fits = false;
            checker.error(checker.inSettings(where + "." + settings_key::kScale),
                          numberText(entry.scale) +
                              " is beyond a single-precision float, and so is the reading of "
                              "every raw value but 0: " +
                              failed);
        }
        const std::optional<modbus::RawRange> range = modbus::rawRange(entry.type);
        if (!fits || !range || entry.isBit()) {
            continue;
        }
        const double ends[] = {range->lowest * entry.scale + entry.offset,
                               range->highest * entry.scale + entry.offset};
        for (const double reading : ends) {
            if (!fitsFloat(reading)) {
                checker.warn(checker.inSettings(where + "." + settings_key::kScale),
                             "with offset " + numberText(entry.offset) +
                                 ", the register's raw values read as far as " +
                                 numberText(reading) +
                                 ", beyond a single-precision float: " + failed);
                break;
            }
        }
    }
}

// What an "aoSettings" number outside its sense makes of the report criterion.
struct ReportNumber {
    const char* name;
    const char* beyondFloat;  // stored as an infinity
    const char* negative;     // nullptr: any sign means something
};
const ReportNumber kReportNumbers[] = {
    {settings_key::kAbsDeadband, "the absolute deadband never fires",
     "a negative absolute deadband fires on every reading, an unchanged one too: every round is "
     "reported"},
    {settings_key::kPctDeadband, "the percentage deadband never fires",
     "the plug-in takes the band between its two bounds, so a negative percentage deadband "
     "works as its size: write it without the sign"},
    {settings_key::kPeriodMinutes, "the period never fires",
     "a negative period fires on every reading: every round is reported"},
    {settings_key::kLastValue, "every reading differs from it: the first one is always reported",
     nullptr},
};

void checkReportNumbers(const Json::Value& aoSettings, Checker& checker)
{
    for (const std::string& id : aoSettings.getMemberNames()) {
        const Json::Value& fields = aoSettings[id];
        if (!fields.isObject()) {
            continue;
        }
        for (const ReportNumber& number : kReportNumbers) {
            const Json::Value& value = fields[number.name];
            if (!value.isNumeric()) {
                continue;
            }
            const std::string place =
                checker.inSettings(settings_key::kAoSettings, id + "." + number.name);
            const double given = value.asDouble();
            if (!fitsFloat(given)) {
                checker.error(place, numberText(given) +
                                         " is beyond a single-precision float: korva-host "
                                         "stores it as an infinity, and " +
                                         number.beyondFloat);
            } else if (std::string(number.name) == settings_key::kPeriodMinutes &&
                       !fitsFloat(given * 60)) {
                // The plug-in compares the period in seconds, 60 times the minutes as a float.
                checker.error(place, numberText(given) +
                                         " minutes are beyond a single-precision float in "
                                         "seconds: the plug-in's period never fires");
            } else if (number.negative != nullptr && given < 0) {
                checker.error(place, numberText(given) + ": " + number.negative);
            }
        }
    }
}

}  // namespace

void checkValueLimits(const Json::Value& settings, Checker& checker)
{
    if (!settings.isObject()) {
        return;
    }
    // A register map that is refused has none to check: checkModbusSettings says why.
    if (const auto modbus = deviceModbusSettings(settings)) {
        checkRegisterNumbers(*modbus, checker);
    }
    if (settings[settings_key::kAoSettings].isObject()) {
        checkReportNumbers(settings[settings_key::kAoSettings], checker);
    }
}

}  // namespace korvahost::check
