#pragma once
// Working mode 1: per-signal threshold checks and analog change reports over the AI map.

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>
#include <string_view>

#include <json/value.h>

#include "device/uni_data_device_decl.h"
#include "host/smd_vdevice.h"

namespace analog_report {

// The id the host's threshold check knows a signal by: the fourth character becomes "6" and
// the ninth "1". An id too short for that is used unchanged. Written into `derived`, whose room
// is reused from entry to entry and round to round.
inline void WriteDerivedSignalId(const std::string& signalId, std::string& derived)
{
    derived.assign(signalId);
    if (derived.size() >= 9) {
        derived[3] = '6';
        derived[8] = '1';
    }
}

inline std::string DerivedSignalId(const std::string& signalId)
{
    std::string derived;
    WriteDerivedSignalId(signalId, derived);
    return derived;
}

// Each bound is stored in a float first, so the comparison is made in single precision
// whatever the platform evaluates intermediates in.
inline bool OutsideAbsoluteDeadband(float value, float lastValue, float deadband)
{
    const float upper = lastValue + deadband;
    const float lower = lastValue - deadband;
    return value > upper || value < lower;
}

// The band is a percentage of the last value, between the smaller and the larger of the two
// bounds. When the last value and the deadband differ in sign, the product with
// (100 + deadband) is the smaller one; taken as the upper bound it would invert the band, and
// every reading, the unchanged one included, would be reported.
inline bool OutsidePercentDeadband(float value, float lastValue, float deadbandPercent)
{
    const float plusBound = lastValue * (100.0f + deadbandPercent) / 100.0f;
    const float minusBound = lastValue * (100.0f - deadbandPercent) / 100.0f;
    const float upper = std::max(plusBound, minusBound);
    const float lower = std::min(plusBound, minusBound);
    return value > upper || value < lower;
}

// Whole seconds are compared exactly, in double precision: as single-precision floats,
// present-day times fall on 128-second steps, and a short period would fire far too late.
inline bool PeriodElapsed(std::time_t now, std::uint32_t lastReportTime, float periodMinutes)
{
    const float periodSeconds = periodMinutes * 60.0f;
    return static_cast<double>(now) >
           static_cast<double>(lastReportTime) + static_cast<double>(periodSeconds);
}

// Any one enabled criterion that fires makes a report due.
inline bool ReportDue(const SMDVDevice::BAOSetting& setting, float value)
{
    if (setting.absEnabled &&
        OutsideAbsoluteDeadband(value, setting.lastValue, setting.absDeadband)) {
        return true;
    }
    if (setting.pctEnabled &&
        OutsidePercentDeadband(value, setting.lastValue, setting.pctDeadband)) {
        return true;
    }
    return setting.periodEnabled &&
           PeriodElapsed(std::time(nullptr), setting.lastReportTime, setting.periodMinutes);
}

// Walk the readings when the AI map names at least one in this many of them.
constexpr std::size_t kWalkShare = 8;

// The reading under each AI entry's key, found with the creating form of member access: a key
// without a member is added as a null one (and null data becomes an object). The data and the AI
// map are both in the order of their keys, so while the map names a good share of the data's
// members the readings are found by walking the data beside the map; a few entries among many
// members are looked up one by one.
class AiReadings {
public:
    AiReadings(Json::Value& data, std::size_t entries)
        : data_(data), walking_(data.isObject() && entries * kWalkShare >= data.size())
    {
        if (walking_) {
            at_ = data_.begin();
            end_ = data_.end();
        }
    }

    const Json::Value& reading(const std::string& key)
    {
        if (!walking_) return data_[key];
        for (; at_ != end_; ++at_) {
            const char* nameEnd = nullptr;
            const char* name = at_.memberName(&nameEnd);
            const int order =
                std::string_view(name, static_cast<std::size_t>(nameEnd - name)).compare(key);
            if (order == 0) return *at_;
            if (order > 0) break;
        }
        return data_[key];  // a new member before at_, which stays where it is
    }

private:
    Json::Value& data_;
    bool walking_;
    Json::Value::iterator at_;
    Json::Value::iterator end_;
};

}  // namespace analog_report

template <typename DataT, typename ProtocolBase, int DataIdArg>
void UniDataDevice<DataT, ProtocolBase, DataIdArg>::EvaluateSignalMap()
{
    GenJsonData();  // takes dataMutex_ itself, so it runs before the lock below
    std::lock_guard<std::mutex> lock(dataMutex_);
    // A holder of the data's address may have left it as something other than an object;
    // member access would then throw into the host's polling thread.
    if (!jsonData_.isNull() && !jsonData_.isObject()) {
        return;
    }
    // The host may change its report settings between rounds: they are found anew each round.
    reportSettings_.resolve(aiSignalMap_, this->aoSettings_);
    analog_report::AiReadings readings(jsonData_, aiSignalMap_.size());
    std::size_t place = 0;
    // The entry's id and name are passed as the map holds them, the derived id from one buffer.
    for (const auto& [key, ids] : aiSignalMap_) {
        const std::string& signalId = ids.first;
        const Json::Value& reading = readings.reading(key);
        SMDVDevice::BAOSetting* const setting = reportSettings_.settingAt(place++);
        // Numbers are readings, and so are booleans, as 1 and 0 (a door contact); a text, an
        // array or an object cannot be compared.
        if (!reading.isNumeric() && !reading.isBool()) {
            continue;
        }
        analog_report::WriteDerivedSignalId(signalId, derivedId_);
        const float value = reading.asFloat();
        this->CheckThreshold(derivedId_, ids.second, value, 1);
        if (setting != nullptr) {
            ReportIfDue(*setting, signalId, value);
        } else {
            CheckAOReport(derivedId_, signalId, value);
        }
    }
}

template <typename DataT, typename ProtocolBase, int DataIdArg>
int UniDataDevice<DataT, ProtocolBase, DataIdArg>::CheckAOReport(const std::string& fallbackId,
                                                                 const std::string& signalId,
                                                                 float value)
{
    auto& settings = this->aoSettings_;
    auto found = settings.find(signalId);
    if (found == settings.end()) {
        const auto fallback = settings.find(fallbackId);
        if (fallback == settings.end()) {
            return 0;
        }
        // The signal gets its own copy, last value and time included; from now on it keeps its
        // own memory of reports and the fallback entry is never touched.
        found = settings.emplace(signalId, fallback->second).first;
    }
    return ReportIfDue(found->second, signalId, value);
}

template <typename DataT, typename ProtocolBase, int DataIdArg>
int UniDataDevice<DataT, ProtocolBase, DataIdArg>::ReportIfDue(SMDVDevice::BAOSetting& setting,
                                                               const std::string& signalId,
                                                               float value)
{
    if (!analog_report::ReportDue(setting, value)) {
        return 0;
    }
    // Both deadbands and the period are measured from the last report, not the last reading.
    setting.lastValue = value;
    setting.lastReportTime = static_cast<std::uint32_t>(std::time(nullptr));
    ProtocolBase::CheckAOReport(signalId, value);
    return 1;
}
