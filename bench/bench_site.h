#pragma once
// Devices of the loaded plug-in set up with N signals for measuring, and the inputs they need.

#include <memory>
#include <string>

#include <json/value.h>

#include "device/control_codes.h"
#include "host/sp_modbus.h"
#include "host/standin/plugin_library.h"

namespace bench {

// The plug-in, loaded once for the whole run.
standin::PluginLibrary& plugin();

struct DeviceDeleter {
    void operator()(SMDSPDevice* device) const { delete device; }
};
using Device = std::unique_ptr<SMDSPDevice, DeviceDeleter>;

// A fresh device of the plug-in, with its data id set.
Device makeDevice(unsigned dataId);

// The device's JSON data, through the address command 803 hands out.
Json::Value& jsonData(SMDSPDevice& device);

// The key of signal i: its reading's key, its "SignalName" and its AI key.
std::string signalKey(int i);
// A 10-character signal id for signal i (long enough for the derived id).
std::string signalId(int i);

// Settings for working mode `mode`; with thresholds, a "thresholdSetting" of n members, each
// with all four levels.
Json::Value modeSettings(int mode);
Json::Value thresholdSettings(int n);

// Writes a signal-map file of n AI entries and alarms ALARM entries (n when negative) as
// ./ini/<dataId>.yaml or .ini in a fresh temporary folder, and makes that folder the working
// directory until the returned object is destroyed.
class SignalMapFolder {
public:
    SignalMapFolder(unsigned dataId, int n, bool yaml, int alarms = -1);
    ~SignalMapFolder();
    SignalMapFolder(const SignalMapFolder&) = delete;
    SignalMapFolder& operator=(const SignalMapFolder&) = delete;

private:
    std::string folder_;
    std::string previous_;
};

// Stores n numeric readings, offset by `shift`, under the signal keys.
void storeReadings(Json::Value& json, int n, float shift);

// Report settings with all three criteria on, for n signal ids.
void enableAllReports(SPModbus& device, int n);

// Sends the plug-in's log lines (one per round, one per listed signal) nowhere while alive, so
// the figures are the plug-in's own work, not the terminal's.
class QuietLog {
public:
    QuietLog();
    ~QuietLog();
    QuietLog(const QuietLog&) = delete;
    QuietLog& operator=(const QuietLog&) = delete;

private:
    std::streambuf* previous_;
};

}  // namespace bench
