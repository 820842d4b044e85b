/*
 * Reads "modbusSetting" either parsed, with a refusal turned from an exception into an empty
 * result, or as the raw JSON.
 */
#include "tools/korva-host/settings/device_modbus_settings.h"

namespace korvahost {

std::optional<modbus::ModbusSettings> deviceModbusSettings(const Json::Value& settings,
                                                           std::string* refusal)
{
    try {
        return modbus::modbusSettingsIn(settings);
    } catch (const modbus::ModbusSettingsError& e) {
        if (refusal != nullptr) *refusal = e.what();
        return std::nullopt;
    }
}

const Json::Value& modbusSettingAsWritten(const Json::Value& settings)
{
    // Static, because the function returns a reference that must outlive the call.
    static const Json::Value none;
    return settings.isObject() ? settings["modbusSetting"] : none;
}

}  // namespace korvahost
