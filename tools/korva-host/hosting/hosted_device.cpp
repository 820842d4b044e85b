#include "tools/korva-host/hosting/hosted_device.h"

#include <cstring>
#include <optional>
#include <stdexcept>
#include <utility>

#include "device/control_codes.h"
#include "tools/korva-host/hosting/plugin_output.h"
#include "tools/korva-host/settings/device_modbus_settings.h"

namespace korvahost {

namespace {

// The device hands out the address of its JSON data as a pointer at the start of the buffer.
Json::Value* askJsonDataAddress(SPModbus& device)
{
    unsigned char out[sizeof(Json::Value*)] = {};
    int outLen = 0;
    const int result = device.DeviceIoControl(korva_control::kJsonAddress, nullptr, 0, out,
                                              static_cast<int>(sizeof out), outLen);
    if (result != 0 || outLen != static_cast<int>(sizeof out)) {
        throw std::runtime_error("the device did not hand out its JSON data (command " +
                                 std::to_string(korva_control::kJsonAddress) + " returned " +
                                 std::to_string(result) + ", length " + std::to_string(outLen) +
                                 ")");
    }
    // Command 803 hands out the pointer itself.
    Json::Value* address = nullptr;
    std::memcpy(&address, out, sizeof address);  // NOLINT(bugprone-sizeof-expression)
    if (address == nullptr) {
        throw std::runtime_error("the device handed out a null address for its JSON data");
    }
    return address;
}

}  // namespace

HostedDevice::HostedDevice(const std::string& pluginPath) : library_(pluginPath)
{
    const auto providers = library_.getProviders();
    if (providers.empty()) {
        throw std::runtime_error("plug-in " + pluginPath + " returned no provider");
    }
    provider_ = std::dynamic_pointer_cast<SMDSPDeviceProvider>(providers.front());
    if (!provider_) {
        throw std::runtime_error("plug-in " + pluginPath +
                                 ": its provider does not make serial devices");
    }
    createDevice(pluginPath);
}

HostedDevice::HostedDevice(const std::string& pluginPath, const HostedDevice& sibling)
    : library_(pluginPath), provider_(sibling.provider_)
{
    createDevice(pluginPath);
}

void HostedDevice::createDevice(const std::string& pluginPath)
{
    owned_.reset(provider_->create());
    device_ = dynamic_cast<SPModbus*>(owned_.get());
    if (device_ == nullptr) {
        throw std::runtime_error("plug-in " + pluginPath + ": its device is not a Modbus device");
    }
    jsonData_ = askJsonDataAddress(*device_);
}

HostedDevice::~HostedDevice()
{
    owned_.reset();
    provider_.reset();
}

int HostedDevice::initSetting(const Json::Value& settings)
{
    const int result = device().InitSetting(settings);
    polling_.reset();
    if (std::optional<modbus::ModbusSettings> modbus = deviceModbusSettings(settings)) {
        polling_.emplace(std::move(*modbus));
    }
    return result;
}

void mergeReadings(Json::Value& jsonData, const Json::Value& readings)
{
    for (auto member = readings.begin(); member != readings.end(); ++member) {
        jsonData[member.name()] = *member;
    }
}

DeviceIdentity deviceIdentity(const std::string& pluginPath, std::optional<std::uint32_t> dataId)
{
    PluginOutput quiet;  // the device logs its 803 answer
    HostedDevice hosted(pluginPath);
    return {dataId.value_or(hosted.device().dataId_), hosted.device().deviceType_};
}

}  // namespace korvahost
