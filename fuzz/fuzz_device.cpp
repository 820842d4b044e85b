/*
 * Gives the fuzz targets one loaded plug-in and checked ways to drive its devices. SetUpProcess
 * comes first; a target can then make a device with NewDevice, apply settings to it and read its
 * data back through DeviceIoControl. Errors that bad settings may raise come back as false, while
 * a broken expectation goes to Fault and ends the process. The library and the host's results are
 * shared by the whole process, so they carry over from one input to the next.
 */
#include "fuzz/fuzz_device.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ios>
#include <stdexcept>

#include <json/value.h>
#include <yaml-cpp/exceptions.h>
#include <boost/property_tree/exceptions.hpp>

#include "host/standin/host_observer.h"
#include "host/standin/plugin_library.h"
#include "modbus/modbus_settings.h"
#include "tests/support/discarded_stdout.h"
#include "tests/support/scratch_working_dir.h"

namespace korvafuzz {

namespace {

standin::PluginLibrary& Plugin()
{
    static standin::PluginLibrary library(KORVA_F_PLUGIN_PATH);
    return library;
}

}  // namespace

void SetUpProcess()
{
    // Loaded before the working directory changes, so that a relative plug-in path would still be
    // found.
    Plugin();
    static testsupport::ScratchWorkingDir dir;
    static testsupport::DiscardedStdout quiet;
    // 42 is neither the 0 nor the -1 that JsonData and ReadJsonText look for, so a command left to
    // the host cannot pass for one the plug-in answered.
    standin::hostResults().deviceIoControl = kHostResult;
}

void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // A bare name such as "settings.json" has an empty parent path and needs no folder;
    // "ini/5156.yaml" gives "ini".
    if (!folder.empty()) std::filesystem::create_directories(folder);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) {
        Fault("cannot write " + path);
    }
}

void DeviceDeleter::operator()(SPModbus* device) const
{
    delete device;
}

Device NewDevice()
{
    auto providers = Plugin().getProviders();
    auto provider = std::dynamic_pointer_cast<SMDSPDeviceProvider>(providers.at(0));
    // The cast gives null for a null result as well as for a device of another type, so one check
    // covers both.
    auto* device = dynamic_cast<SPModbus*>(provider->create());
    if (device == nullptr) {
        Fault("create() made no Modbus device");
    }
    device->dataId_ = kDataId;
    return Device(device);
}

Json::Value ModeSettings(int mode)
{
    Json::Value settings;
    settings["appSetting"]["b_mode"] = mode;
    return settings;
}

bool ApplySettings(SPModbus& device, const Json::Value& settings)
{
    int result;
    try {
        result = device.InitSetting(settings);
    } catch (const Json::Exception&) {
        return false;
    } catch (const YAML::Exception&) {
        return false;
    } catch (const boost::property_tree::ptree_error&) {
        return false;
    } catch (const modbus::ModbusSettingsError&) {
        return false;  // the host's own part of the settings, refused by the host itself
    }
    if (result != standin::hostResults().initSetting) {
        Fault("InitSetting did not pass the host's result on");
    }
    return true;
}

Json::Value& JsonData(SPModbus& device)
{
    Json::Value* address = nullptr;
    int outLen = 0;
    if (device.DeviceIoControl(korva_control::kJsonAddress, nullptr, 0, &address, sizeof address,
                               outLen) != 0 ||
        address == nullptr) {
        Fault("803 handed out no address");
    }
    return *address;
}

std::string ReadJsonText(SPModbus& device)
{
    int needed = -1;
    if (device.DeviceIoControl(korva_control::kJsonText, nullptr, 0, nullptr, 0, needed) != -1 ||
        needed <= 0) {
        Fault("801 without room did not refuse with the length it needs");
    }
    // Sized without slack, so that a sanitizer can catch a copy even one byte too long.
    std::vector<char> out(static_cast<std::size_t>(needed));
    int outLen = -1;
    if (device.DeviceIoControl(korva_control::kJsonText, nullptr, 0, out.data(), needed, outLen) !=
            0 ||
        outLen != needed) {
        Fault("801 with the room it asked for did not fit");
    }
    return std::string(out.data(), out.size());
}

void CheckValueQueryRefuses(SPModbus& device)
{
    try {
        device.Get_Value(1, "x");
    } catch (const std::out_of_range&) {
        return;
    }
    Fault("Get_Value returned a value");
}

void Fault(const std::string& what)
{
    // Goes to standard error because SetUpProcess discards standard output.
    std::fprintf(stderr, "korva fuzz: %s\n", what.c_str());
    std::abort();
}

}  // namespace korvafuzz
