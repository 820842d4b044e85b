#include "tools/korva-host/polling/device_setup.h"

#include <map>
#include <stdexcept>

#include "config/settings_keys.h"
#include "modbus/register_reads.h"
#include "tools/korva-host/hosting/in_folder.h"
#include "tools/korva-host/settings/settings_file.h"

namespace korvahost {

namespace {

std::string settingsNamed(const GivenSettings& given)
{
    return (given.name.empty() ? "" : given.name + ": ") + "settings " + given.settingsPath;
}

std::runtime_error settingsError(const GivenSettings& given, const std::string& what)
{
    return std::runtime_error(settingsNamed(given) + ": " + what);
}

// The unit of each register key that has one; of a key given twice, the first entry's.
std::map<std::string, std::string> registerUnits(const modbus::ModbusSettings& modbus)
{
    std::map<std::string, std::string> units;
    for (const modbus::RegisterEntry& entry : modbus.registers) {
        if (!entry.unit.empty()) units.emplace(entry.key, entry.unit);
    }
    return units;
}

}  // namespace

const modbus::ModbusSettings& giveSettings(HostedDevice& hosted, const Json::Value& settings,
                                           const GivenSettings& given,
                                           const std::function<void()>& beforeInit)
{
    SPModbus& device = hosted.device();
    try {
        applyHostSettings(device, settings, given.dataId);
        // The plug-in searches ./ini/ of the folder it runs in.
        InFolder inWorkdir(given.workdir);
        if (beforeInit) beforeInit();
        hosted.initSetting(settings);
    } catch (const std::exception& e) {
        throw settingsError(given, e.what());
    }
    const modbus::ModbusSettings* modbus = hosted.modbusSettings();
    if (modbus == nullptr) {
        throw std::runtime_error(settingsNamed(given) + " have no " +
                                 QuotedKey(settings_key::kModbusSetting) + ": nothing to poll");
    }
    return *modbus;
}

const modbus::ModbusSettings& giveSettings(
    HostedDevice& hosted, const GivenSettings& given,
    const std::function<void(const Json::Value&)>& beforeInit)
{
    Json::Value settings;
    try {
        settings = readSettingsFile(given.settingsPath);
    } catch (const std::exception& e) {
        throw settingsError(given, e.what());
    }
    return giveSettings(hosted, settings, given, [&] {
        if (beforeInit) beforeInit(settings);
    });
}

ShownReadings::ShownReadings(RunPresenter& presenter, HostedDevice& hosted,
                             const modbus::ModbusSettings& modbus, const std::string& recordDir,
                             const std::string& name)
    : presenter_(presenter)
{
    presenter_.readingsFrom(hosted.jsonData(), registerKeys(modbus));
    presenter_.readingUnits(registerUnits(modbus));
    if (!recordDir.empty()) {
        recorder_.emplace(recordingPath(recordDir, name), registerKeys(modbus));
        recorded_.emplace(presenter_, *recorder_, hosted.jsonData());
    }
}

std::string plannedRequests(const modbus::ModbusSettings& modbus)
{
    return std::to_string(modbus.registers.size()) + " registers in " +
           std::to_string(modbus::planReads(modbus.registers, modbus.maxGap).size()) + " requests";
}

void showWirePlan(RunPresenter& presenter, const modbus::ModbusSettings& modbus,
                  const modbus::LineOptions& line)
{
    if (line.tcp.empty()) {
        presenter.wirePlanned(
            modbus::wireTimeMs(modbus::planReads(modbus.registers, modbus.maxGap), line.format()));
    }
}

}  // namespace korvahost
