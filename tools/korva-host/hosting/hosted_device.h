#pragma once
// One device of a loaded plug-in, held the way the unit's host holds it: the library loaded
// with dlopen, one provider from get_providers, one device from create(), and the address of
// the device's JSON data, asked for once with command 803 right after creation.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <json/value.h>

#include "host/provider.h"
#include "host/sp_modbus.h"
#include "host/standin/modbus_polling.h"
#include "host/standin/plugin_library.h"
#include "modbus/modbus_settings.h"

namespace korvahost {

class HostedDevice {
public:
    // Throws std::runtime_error (PluginLoadError when the library cannot be loaded) naming
    // what went wrong.
    explicit HostedDevice(const std::string& pluginPath);
    // Another device of the same plug-in, made by `sibling`'s provider with create(), as the
    // unit's host makes one device per configured device of a type.
    HostedDevice(const std::string& pluginPath, const HostedDevice& sibling);
    // Destroys the device, then the provider, then unloads the library.
    ~HostedDevice();
    HostedDevice(const HostedDevice&) = delete;
    HostedDevice& operator=(const HostedDevice&) = delete;

    SPModbus& device() { return *device_; }
    // The device's JSON data, reached through the address command 803 handed out.
    Json::Value& jsonData() { return *jsonData_; }

    // Gives the device its settings with InitSetting, as the unit's host does, in the current
    // folder, and keeps their "modbusSetting" to poll by: a new register map, with nothing
    // learnt of it yet. Returns what InitSetting returned; what it throws is passed on.
    int initSetting(const Json::Value& settings);
    // The register map of the last settings given and what the rounds learnt of it; nullptr
    // when they had no "modbusSetting".
    standin::DevicePolling* polling() { return polling_ ? &*polling_ : nullptr; }
    const modbus::ModbusSettings* modbusSettings() const
    {
        return polling_ ? &polling_->settings : nullptr;
    }

private:
    void createDevice(const std::string& pluginPath);

    standin::PluginLibrary library_;
    std::shared_ptr<SMDSPDeviceProvider> provider_;
    std::unique_ptr<SMDSPDevice> owned_;
    SPModbus* device_ = nullptr;
    Json::Value* jsonData_ = nullptr;
    std::optional<standin::DevicePolling> polling_;
};

// Merges the members of an object into the JSON data, as a poller stores its readings.
void mergeReadings(Json::Value& jsonData, const Json::Value& readings);

// The data id and device type a new device of the plug-in has (the data id as --data-id
// sets it), which name its signal-map files. The plug-in's own lines are kept out of the output.
struct DeviceIdentity {
    std::uint32_t dataId = 0;
    std::string deviceType;
};
DeviceIdentity deviceIdentity(const std::string& pluginPath, std::optional<std::uint32_t> dataId);

}  // namespace korvahost
