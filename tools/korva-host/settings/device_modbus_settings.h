#pragma once
// A device's "modbusSetting", read for korva-host the one way: as the host reads it at
// InitSetting (modbus::modbusSettingsIn). run polls by what it gives; check, the site check,
// report and the plot read it here too.

#include <optional>
#include <string>

#include <json/value.h>

#include "modbus/modbus_settings.h"

namespace korvahost {

// The register map of the settings' "modbusSetting". Nothing when they have none, or one the
// host refuses; then `refusal`, if given, is set to the host's message (ModbusSettingsError:
// "modbusSetting registers[2] ("x"): what").
std::optional<modbus::ModbusSettings> deviceModbusSettings(const Json::Value& settings,
                                                           std::string* refusal = nullptr);

// "modbusSetting" as written (null when there is none), for a check that asks which members
// the settings give rather than what they mean.
const Json::Value& modbusSettingAsWritten(const Json::Value& settings);

}  // namespace korvahost
