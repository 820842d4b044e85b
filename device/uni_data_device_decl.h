#pragma once
// UniDataDevice: the plug-in's generic data device over a host protocol base. It owns the data
// block, the working mode, the signal and threshold maps, the JSON data and their lock, and
// completes every polling round. The definitions live in the headers that
// device/uni_data_device.h gathers.

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <json/value.h>

#include "config/signal_map.h"
#include "config/threshold_entry.h"
#include "device/reading_index.h"

struct DeviceProbe;

template <typename DataT, typename ProtocolBase, int DataIdArg>
class UniDataDevice : public ProtocolBase {
public:
    UniDataDevice();
    ~UniDataDevice() override = default;

    using ProtocolBase::LoadFromCache;
    // Takes a cached data block of exactly sizeof(DataT) bytes and completes a round with it.
    int LoadFromCache(const unsigned char* bytes, int length) override;
    void RoundDone() override;
    int InitSetting(const Json::Value& settings) override;

    // Hooks for the concrete device: run once per round, and refresh the JSON data.
    virtual void RunCheckThreshold() {}
    virtual void GenJsonData() {}

protected:
    // Working mode 5: one threshold level map against the current readings. Caller holds
    // dataMutex_.
    void CheckSignalThresholdMap(ThresholdMap& map, bool upper);
    // Working mode 1: offers one reading for an analog change report. Caller holds dataMutex_.
    int CheckAOReport(const std::string& fallbackId, const std::string& signalId, float value);

    DataT data_;
    int b_mode_;
    std::map<std::string, std::string> nmAlarmIdMap_;
    std::map<std::string, std::string> signalNameMap_;
    AlarmSignalIdMap alarmSignalIdMap_;
    ThresholdMap upThresholdMap_;
    ThresholdMap up2ThresholdMap_;
    ThresholdMap lowThresholdMap_;
    ThresholdMap low2ThresholdMap_;
    boost::posix_time::ptime jsonTime_;
    std::mutex dataMutex_;
    Json::Value jsonData_;
    AiSignalMap aiSignalMap_;

private:
    friend struct ::DeviceProbe;

    // The per-signal evaluation of a round, one body per working mode.
    void EvaluateSignalMap();
    void EvaluateThresholdLevels();

    // The working mode 5 evaluation's list of the readings; rebuilt every round, guarded by
    // dataMutex_.
    ReadingIndex readingIndex_;
};

template <typename DataT, typename ProtocolBase, int DataIdArg>
UniDataDevice<DataT, ProtocolBase, DataIdArg>::UniDataDevice() : data_(), b_mode_(1)
{
    std::memset(&data_, 0, sizeof data_);
}
