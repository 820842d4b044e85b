/*
 * Builds what a benchmark run needs: devices from a plug-in library loaded once, settings,
 * signal-map files, readings and report settings. The inputs fit together because they take their
 * names from one index through signalKey and signalId, so reading sig3 belongs to id S000000003.
 * SignalMapFolder and QuietLog change process-wide state, the working directory and the buffer of
 * std::cout, and put it back when destroyed, so nested objects must end in reverse order.
 */
#include "bench/bench_site.h"

#include <unistd.h>

#include <limits.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <streambuf>

#include <filesystem>
#include <random>

#include "config/threshold_levels.h"
#include "host/provider.h"

namespace bench {

standin::PluginLibrary& plugin()
{
    static standin::PluginLibrary library(KORVA_F_PLUGIN_PATH);
    return library;
}

Device makeDevice(unsigned dataId)
{
    auto provider = std::dynamic_pointer_cast<SMDSPDeviceProvider>(plugin().getProviders().at(0));
    Device device(provider->create());
    device->dataId_ = dataId;
    return device;
}

Json::Value& jsonData(SMDSPDevice& device)
{
    Json::Value* address = nullptr;
    int outLen = 0;
    QuietLog quiet;
    // The command fills in a pointer, so callers read and write the device's own data and must
    // drop the reference before the device goes.
    if (device.DeviceIoControl(korva_control::kJsonAddress, nullptr, 0, &address, sizeof address,
                               outLen) != 0) {
        throw std::runtime_error("command 803 refused");
    }
    return *address;
}

std::string signalKey(int i)
{
    return "sig" + std::to_string(i);
}

std::string signalId(int i)
{
    char text[16];
    // Zero padding keeps the length at 10 up to 999999999: 42 gives S000000042.
    std::snprintf(text, sizeof text, "S%09d", i);
    return text;
}

Json::Value modeSettings(int mode)
{
    Json::Value settings(Json::objectValue);
    settings["appSetting"]["b_mode"] = std::to_string(mode);
    return settings;
}

// Every signal's four levels, in the order of kThresholdLevels.
struct LevelValues {
    int threshold;
    int recovery;
    int alarmLevel;
};
// The first two rows recover 2 below their threshold, the last two 2 above. Signal 0 reads 20
// unshifted and 35 with a shift of 15, so it crosses 30.
constexpr LevelValues kLevelValues[kThresholdLevelCount] = {
    {30, 28, 2}, {40, 38, 1}, {10, 12, 2}, {5, 7, 1}};

Json::Value thresholdSettings(int n)
{
    Json::Value settings = modeSettings(5);
    // A reference into settings, so the loop fills the returned object; with n of 0 this member
    // stays null.
    Json::Value& members = settings["thresholdSetting"];
    for (int i = 0; i < n; ++i) {
        Json::Value member(Json::objectValue);
        member["SignalName"] = signalKey(i);
        member["ID"] = "ALM" + std::to_string(i);
        for (int level = 0; level < kThresholdLevelCount; ++level) {
            member[kThresholdLevels[level].valueKey] = kLevelValues[level].threshold;
            member[kThresholdLevels[level].recoverKey] = kLevelValues[level].recovery;
            member[kThresholdLevels[level].levelKey] = kLevelValues[level].alarmLevel;
        }
        members["t" + std::to_string(i)] = member;
    }
    return settings;
}

SignalMapFolder::SignalMapFolder(unsigned dataId, int n, bool yaml, int alarms)
{
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) {
        throw std::runtime_error("cannot read the working directory");
    }
    previous_ = cwd;
    std::random_device entropy;
    folder_ =
        (std::filesystem::temp_directory_path() / ("korva-bench-" + std::to_string(entropy())))
            .string();
    std::filesystem::create_directories(folder_ + "/ini");
    std::ofstream file(folder_ + "/ini/" + std::to_string(dataId) + (yaml ? ".yaml" : ".ini"));
    file << (yaml ? "AI:\n" : "[AI]\n");
    for (int i = 0; i < n; ++i) {
        // Signal 3 becomes an indented "sig3: S000000003,Signal 3" in YAML and
        // "sig3=S000000003,Signal 3" in INI.
        file << (yaml ? "  " : "") << signalKey(i) << (yaml ? ": " : "=") << signalId(i)
             << ",Signal " << i << "\n";
    }
    file << (yaml ? "ALARM:\n" : "[ALARM]\n");
    for (int i = 0; i < (alarms < 0 ? n : alarms); ++i) {
        file << (yaml ? "  " : "") << "alarm" << i << (yaml ? ": " : "=") << signalId(i)
             << ",Alarm " << i << "\n";
    }
    if (!file) {
        throw std::runtime_error("cannot write the signal-map file in " + folder_);
    }
    // Closing flushes the buffered text, so a device set up afterwards finds it in the file.
    file.close();
    if (chdir(folder_.c_str()) != 0) {
        throw std::runtime_error("cannot enter " + folder_);
    }
}

SignalMapFolder::~SignalMapFolder()
{
    // Leaves the folder before deleting it, so the process does not stay in a removed directory. A
    // failure is just printed, as a destructor must not throw.
    if (chdir(previous_.c_str()) != 0) {
        std::perror("korva-bench: cannot return to the working directory");
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

void storeReadings(Json::Value& json, int n, float shift)
{
    for (int i = 0; i < n; ++i) {
        // Signal 25 with a shift of 15 gets 20 + 5 + 15 = 40; values repeat every 20 signals.
        json[signalKey(i)] = 20.0f + static_cast<float>(i % 20) + shift;
    }
}

void enableAllReports(SPModbus& device, int n)
{
    for (int i = 0; i < n; ++i) {
        SMDVDevice::BAOSetting setting;
        setting.absEnabled = true;
        setting.absDeadband = 0.5f;
        setting.pctEnabled = true;
        setting.pctDeadband = 5.0f;
        setting.periodEnabled = true;
        setting.periodMinutes = 5.0f;
        // Keyed by signal id, not by reading key; an existing entry is replaced whole.
        device.aoSettings_[signalId(i)] = setting;
    }
}

namespace {

class NullBuffer : public std::streambuf {
protected:
    // not_eof turns even an end-of-file argument into a success value, so the stream does not go
    // into a failed state.
    int overflow(int c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

}  // namespace

QuietLog::QuietLog()
{
    // Shared by all objects: a nested one saves this buffer as its previous one, so output stays
    // silent until the outermost ends.
    static NullBuffer nowhere;
    previous_ = std::cout.rdbuf(&nowhere);
}

QuietLog::~QuietLog()
{
    std::cout.rdbuf(previous_);
}

}  // namespace bench
