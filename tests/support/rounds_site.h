#pragma once
// A small site for runs of many rounds: a device's signal-map file and threshold settings, and
// readings that change every round. The concurrency stress and soak tests share it.

#include <array>
#include <cstddef>
#include <cstdio>
#include <map>
#include <string>

#include <json/value.h>

#include "host/smd_vdevice.h"

namespace testsupport::site {

// Working mode 1: three AI entries, the last of which never gets a reading.
inline const char* const kSignalMapFile =
    "AI:\n"
    "  spare: SIGCCCCCCCC3,Spare\n"
    "  temp1: SIGAAAAAAAA1,Temp one\n"
    "  temp2: SIGBBBBBBBB2,Temp two\n"
    "ALARM:\n"
    "  door: ALMDOOR01,Door\n";

// Working mode 5: both signals with all four levels.
#define KORVA_SITE_LEVELS                                            \
    R"("UpValue": 30, "UpReconverValue": 28, "UpAlarmLevel": 1,)"    \
    R"("Up2Value": 40, "Up2ReconverValue": 38, "Up2AlarmLevel": 2,)" \
    R"("LowValue": 10, "LowReconverValue": 12, "LowAlarmLevel": 3,)" \
    R"("Low2Value": 0, "Low2ReconverValue": 2, "Low2AlarmLevel": 4)"
inline const char* const kLevelSettings =
    R"({"appSetting": {"b_mode": 5}, "thresholdSetting": {)"
    R"("t1": {"SignalName": "temp1", "ID": "ALMA", )" KORVA_SITE_LEVELS
    "},"
    R"("t2": {"SignalName": "temp2", "ID": "ALMB", )" KORVA_SITE_LEVELS "}}}";
#undef KORVA_SITE_LEVELS

// Readings that cross every level both ways and stop in every hysteresis band.
inline constexpr std::array<float, 30> kReadings = {25, 29, 30, 29, 28.5, 28, 27, 35, 40,  39,
                                                    38, 37, 29, 12, 11,   10, 11, 12, 13,  2,
                                                    1,  0,  1,  2,  3,    20, 41, -1, 9.5, 31};

struct Signal {
    const char* key;      // in the JSON data; "SignalName" in working mode 5
    const char* id;       // AI signal id, working mode 1
    const char* derived;  // its derived id
    const char* name;     // AI signal name
    const char* alarmId;  // "ID", working mode 5
    float absDeadband;    // change report setting, working mode 1
    bool ownSetting;      // the setting is under the signal id, else under the derived id
};

inline constexpr std::array<Signal, 2> kSignals = {{
    {"temp1", "SIGAAAAAAAA1", "SIG6AAAA1AA1", "Temp one", "ALMA", 5.0f, true},
    {"temp2", "SIGBBBBBBBB2", "SIG6BBBB1BB2", "Temp two", "ALMB", 3.0f, false},
}};

struct Level {
    const char* code;
    bool upper;
    float threshold;
    float recoverValue;
    int alarmLevel;
};

// In the order the device evaluates them.
inline constexpr std::array<Level, 4> kLevels = {{
    {"001", true, 30, 28, 1},
    {"002", true, 40, 38, 2},
    {"003", false, 10, 12, 3},
    {"004", false, 0, 2, 4},
}};

inline float ReadingOf(std::size_t signal, long round)
{
    const long step = signal == 0 ? 1 : 7;  // 7 and 30 are coprime: every reading comes round
    return kReadings[static_cast<std::size_t>((round * step + 3 * static_cast<long>(signal)) %
                                              static_cast<long>(kReadings.size()))];
}

inline std::string NumberText(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

// The host's change report settings for working mode 1; the second signal has its setting
// only under its derived id, which the device copies.
inline void PresetReportSettings(std::map<std::string, SMDVDevice::BAOSetting>& settings)
{
    for (const Signal& signal : kSignals) {
        SMDVDevice::BAOSetting setting;
        setting.absEnabled = true;
        setting.absDeadband = signal.absDeadband;
        settings[signal.ownSetting ? signal.id : signal.derived] = setting;
    }
}

// The round's readings, written as the holder of the JSON data's address writes them.
inline void WriteReadings(Json::Value& data, long round)
{
    for (std::size_t s = 0; s < kSignals.size(); ++s) {
        data[kSignals[s].key] = ReadingOf(s, round);
    }
}

}  // namespace testsupport::site
